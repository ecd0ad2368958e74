#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "registry/registry.hpp"

// The query engine: turns the filters of one query into one answer. The query command and the
// MCP tool both go through here, so the two can never disagree.
namespace quindle::query {

struct Params {
  std::string path;  // a file or directory, repository-relative or absolute
  std::vector<std::string> topics;
  std::vector<std::string> tags;
  std::string package;
  std::string search;
  std::string format;  // "content", "summary" or empty
  int64_t limit = 0;   // at most this many results; 0 gives all
  int64_t offset = 0;  // results skipped before the first one given
  // The path as the user wrote it, when `path` is that path resolved by the caller: the note
  // for a path outside the repository quotes it.
  std::string path_as_given;

  bool HasFilters() const;
};

inline constexpr std::string_view kResults = "results";
inline constexpr std::string_view kVocabulary = "vocabulary";
inline constexpr std::string_view kNoMatch = "no_match";
inline constexpr std::string_view kContent = "content";
inline constexpr std::string_view kSummary = "summary";

// One matching skill.
struct Match {
  std::string path;
  std::string name;
  std::string description;
  std::string package_name;
  std::string package_version;
  std::string visibility;
  std::string source_type;
  std::vector<std::string> topics;
  std::vector<std::string> tags;
  std::vector<std::string> scopes;
  std::string content;  // only in the "content" format
};

struct TopicEntry {
  std::string name;
  int64_t count = 0;
};
using TagEntry = TopicEntry;

struct PackageEntry {
  std::string name;
  std::string version;
  int64_t count = 0;
};

struct Vocabulary {
  std::vector<TopicEntry> topics;
  std::vector<TagEntry> tags;
  std::vector<PackageEntry> packages;
  int64_t total_skills = 0;
};

// The query as the engine understood it, echoed in no-match responses.
struct QueryEcho {
  std::string path;
  std::vector<std::string> topics;
  std::vector<std::string> tags;
  std::string package;
  std::string search;
};

struct Response {
  std::string type;  // "results", "vocabulary" or "no_match"
  std::vector<Match> results;
  std::optional<Vocabulary> vocabulary;
  std::optional<QueryEcho> query;
  std::string note;
  // In a results response: how many skills matched in all, and how many of them come before
  // `results` (the offset asked for).
  int64_t total = 0;
  int64_t offset = 0;

  // Where the next page starts; 0 when `results` holds the last of them.
  int64_t NextOffset() const;
};

// The JSON forms: keys in field order, empty optional fields left out.
json::Json ToJson(const Response& r);
json::Json ToJson(const Match& r);
json::Json ToJson(const Vocabulary& v);
json::Json ToJson(const QueryEcho& q);

class Engine {
 public:
  // `repo_root` is the absolute repository root; empty passes absolute paths on unchanged.
  static Engine New(registry::Registry& registry, std::string repo_root);

  // Results, the vocabulary (no filter given) or a no-match answer with the vocabulary as a
  // hint. Fails only with the registry's errors, unchanged. The whole query reads one
  // snapshot of the registry.
  quindle::Result<Response> Execute(Params params) const;

 private:
  Engine(registry::Registry& registry, std::string repo_root);

  quindle::Result<Vocabulary> FullVocabulary() const;
  quindle::Result<Response> VocabularyResponse() const;
  quindle::Result<Response> NoMatchResponse(const Params& query) const;

  registry::Registry* registry_;
  std::string repo_root_;
};

// The lines that say where a skill's text comes from: its path, its name, and for a skill
// folder (SKILL.md) the folder that its relative references resolve against.
std::string ContentHeader(const Match& match);

// The contents of the results that have one, each after its ContentHeader, joined by
// "\n\n---\n\n".
std::string ContentString(const std::vector<Match>& results);

struct RelativePath {
  std::string path;  // "" is the repository root
  bool outside = false;
};
// Makes a query path repository-relative, with "/" separators and cleaned lexically.
RelativePath RepoRelativePath(std::string_view path, std::string_view root);

// Whether any scope covers the path (same rules as the registry's path lookup).
bool ScopesMatchPath(const std::vector<std::string>& scopes, std::string_view path);

// How closely the skill's scopes fit the path, lower first: an exact file, then directories
// and globs from the deepest down, then the scopes that cover everything.
int PathSpecificity(const std::vector<std::string>& scopes, std::string_view path);

Vocabulary BuildVocabulary(const std::vector<registry::Skill>& skills);

// The format the engine answers in: the given one, else "summary" for a search and "content"
// otherwise.
std::string ChosenFormat(const Params& params);

}  // namespace quindle::query
