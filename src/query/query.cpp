/*
 * Answers a set of filters over the skill registry with one of three responses: a page of matches,
 * a no-match answer that offers a vocabulary to choose from, or the vocabulary alone when no
 * filter is given. Engine::Execute makes the path relative to the repository, picks the narrowest
 * registry lookup, then filters, orders and pages what it returns. Texts are moved along this
 * path, so totals have to be read before a list is handed on. The ToJson overloads and
 * ContentString render the outcome as JSON or as plain text. The engine only points at the
 * registry, which must outlive it.
 */
#include "query/query.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/scope.hpp"
#include "registry/counts.hpp"
#include "registry/queries.hpp"
#include "registry/scope_lookup.hpp"
#include "registry/search.hpp"

namespace quindle::query {

using registry::Skill;

// Format, limit and offset are not filters: a query with nothing but a limit gets the vocabulary.
bool Params::HasFilters() const {
  return !path.empty() || !package.empty() || !search.empty() || !topics.empty() || !tags.empty();
}

namespace {

// An empty value leaves the key out, so a reader of the JSON cannot tell unset from empty.
void PutString(json::Json& j, const char* key, const std::string& value) {
  if (!value.empty()) j[key] = value;
}

void PutList(json::Json& j, const char* key, const std::vector<std::string>& values) {
  if (!values.empty()) j[key] = values;
}

// Expects `rel` in the form RepoRelativePath returns. The remaining skills keep their order.
std::vector<Skill> FilterByPath(std::vector<Skill> skills, std::string_view rel) {
  std::erase_if(skills, [&](const Skill& s) { return !ScopesMatchPath(s.scopes, rel); });
  return skills;
}

// Takes the skill apart: a large answer then moves its texts instead of copying them.
Match ToMatch(Skill&& s, bool with_content) {
  Match r;
  r.path = std::move(s.path);
  r.name = std::move(s.name);
  r.description = std::move(s.description);
  r.package_name = std::move(s.package_name);
  r.package_version = std::move(s.package_version);
  r.visibility = std::move(s.visibility);
  r.source_type = std::move(s.source_type);
  r.topics = std::move(s.topics);
  r.tags = std::move(s.tags);
  r.scopes = std::move(s.scopes);
  // A summary leaves content empty, which is also what makes ToJson drop the key and ContentString
  // skip the match.
  if (with_content) r.content = std::move(s.content);
  return r;
}

}  // namespace

// Path, visibility and source type are written even when empty; the other keys appear only with a
// value.
json::Json ToJson(const Match& r) {
  json::Json j = json::Json::object();
  j["path"] = r.path;
  PutString(j, "name", r.name);
  PutString(j, "description", r.description);
  PutString(j, "package", r.package_name);
  PutString(j, "version", r.package_version);
  j["visibility"] = r.visibility;
  j["source_type"] = r.source_type;
  PutList(j, "topics", r.topics);
  PutList(j, "tags", r.tags);
  PutList(j, "scopes", r.scopes);
  PutString(j, "content", r.content);
  return j;
}

// Lists keep the order they come in. With no skills at all the result is just total_skills with 0.
json::Json ToJson(const Vocabulary& v) {
  json::Json j = json::Json::object();
  auto entries = [](const std::vector<TopicEntry>& list) {
    json::Json a = json::Json::array();
    for (const TopicEntry& e : list) {
      json::Json item = json::Json::object();
      item["name"] = e.name;
      item["count"] = e.count;
      a.push_back(std::move(item));
    }
    return a;
  };
  if (!v.topics.empty()) j["topics"] = entries(v.topics);
  if (!v.tags.empty()) j["tags"] = entries(v.tags);
  if (!v.packages.empty()) {
    json::Json a = json::Json::array();
    for (const PackageEntry& p : v.packages) {
      json::Json item = json::Json::object();
      item["name"] = p.name;
      PutString(item, "version", p.version);
      item["count"] = p.count;
      a.push_back(std::move(item));
    }
    j["packages"] = std::move(a);
  }
  j["total_skills"] = v.total_skills;
  return j;
}

json::Json ToJson(const QueryEcho& q) {
  json::Json j = json::Json::object();
  PutString(j, "path", q.path);
  PutList(j, "topics", q.topics);
  PutList(j, "tags", q.tags);
  PutString(j, "package", q.package);
  PutString(j, "search", q.search);
  return j;
}

json::Json ToJson(const Response& r) {
  json::Json j = json::Json::object();
  j["type"] = r.type;
  if (!r.results.empty()) {
    json::Json a = json::Json::array();
    for (const Match& item : r.results) a.push_back(ToJson(item));
    j["results"] = std::move(a);
  }
  // A page past the end is still of this type: it has a total and an offset but neither "results"
  // nor "next_offset".
  if (r.type == kResults) {
    j["total"] = r.total;
    j["offset"] = r.offset;
    if (int64_t next = r.NextOffset(); next > 0) j["next_offset"] = next;
  }
  if (r.vocabulary) j["vocabulary"] = ToJson(*r.vocabulary);
  if (r.query) j["query"] = ToJson(*r.query);
  PutString(j, "note", r.note);
  return j;
}

// Stores the address of the registry and takes no ownership.
Engine::Engine(registry::Registry& registry, std::string repo_root)
    : registry_(&registry), repo_root_(std::move(repo_root)) {}

Engine Engine::New(registry::Registry& registry, std::string repo_root) {
  return Engine(registry, std::move(repo_root));
}

// An explicit format is returned unchecked, and Execute includes texts only for kContent, so
// another value acts like a summary. Without one, a search gives summaries, even when combined
// with a path, and other queries give full texts.
std::string ChosenFormat(const Params& params) {
  if (!params.format.empty()) return params.format;
  return std::string(params.search.empty() ? kContent : kSummary);
}

namespace {

// The part of a list that the page asks for.
template <typename T>
std::vector<T> Page(std::vector<T> all, const Params& params) {
  const auto size = static_cast<int64_t>(all.size());
  // Clamping keeps both iterators in range. With 25 items, offset 20 and limit 10 give begin 20
  // and end 25; offset 40 gives 25 and 25, an empty page. A limit of 0 or less means all the rest.
  const int64_t begin = std::min(std::max<int64_t>(params.offset, 0), size);
  const int64_t end = params.limit > 0 ? std::min(size, begin + params.limit) : size;
  std::vector<T> page(std::make_move_iterator(all.begin() + begin),
                      std::make_move_iterator(all.begin() + end));
  return page;
}

// Keeps the order of `ranked` (best first) for the skills of `skills`.
std::vector<Skill> InRankOrder(std::vector<Skill> skills, const std::vector<int64_t>& ranked) {
  // Maps each id to its position, so that sorting needs no search through `ranked`. For ranked ids
  // 7, 3, 9 and skills 3, 5, 7 the result is 7, 3.
  std::unordered_map<int64_t, size_t> rank;
  for (size_t i = 0; i < ranked.size(); ++i) rank.emplace(ranked[i], i);
  // Must come before the sort: there, rank[] would insert an unknown id with position 0 and put
  // that skill among the best.
  std::erase_if(skills, [&](const Skill& s) { return !rank.contains(s.id); });
  std::stable_sort(skills.begin(), skills.end(),
                   [&](const Skill& a, const Skill& b) { return rank[a.id] < rank[b.id]; });
  return skills;
}

// The most specific scopes first; equal ones keep the list's order (by path).
void BySpecificity(std::vector<Skill>& skills, std::string_view rel) {
  // Pairs of specificity and original index, where a lower specificity is the narrower scope. Keys
  // (2,0), (0,1), (2,2) sort to indexes 1, 0, 2. Computing them up front matches each skill's
  // scopes once instead of on every comparison.
  std::vector<std::pair<int, size_t>> keys;
  keys.reserve(skills.size());
  for (size_t i = 0; i < skills.size(); ++i) {
    keys.emplace_back(PathSpecificity(skills[i].scopes, rel), i);
  }
  std::stable_sort(keys.begin(), keys.end());
  std::vector<Skill> sorted;
  sorted.reserve(skills.size());
  // Each index occurs once in `keys`, so no skill is moved from twice.
  for (const auto& key : keys) sorted.push_back(std::move(skills[key.second]));
  skills = std::move(sorted);
}

}  // namespace

// 0 can stand for "no further page" because a following page starts after at least one result.
// With total 25, offset 10 and ten results it is 20; offset 20 and five results reach 25, so it is
// 0.
int64_t Response::NextOffset() const {
  const int64_t next = offset + static_cast<int64_t>(results.size());
  return next < total ? next : 0;
}

quindle::Result<Response> Engine::Execute(Params params) const {
  if (!params.HasFilters()) return VocabularyResponse();
  // Held in a local until the call returns, so it spans the separate registry reads below, such as
  // the ranking and the skill lookup.
  auto snapshot = registry_->Snapshot();
  if (!snapshot) return Forward(snapshot);

  std::string rel;
  if (!params.path.empty()) {
    RelativePath r = RepoRelativePath(params.path, repo_root_);
    if (r.outside) {
      // Both the echoed query and the note then show the path as the caller wrote it.
      if (!params.path_as_given.empty()) params.path = params.path_as_given;
      auto resp = NoMatchResponse(params);
      if (resp) resp->note = "path is outside this repository: " + params.path;
      return resp;
    }
    rel = r.path;
  }

  // `rel` is still empty if the path named the repository root, so a search with path "." counts
  // as a search alone.
  const bool by_meta = !params.topics.empty() || !params.tags.empty() || !params.package.empty();
  std::vector<Skill> matched;
  int64_t total = 0;
  if (!params.search.empty() && !by_meta && rel.empty()) {
    // Search alone: rank the ids and load only the page.
    auto ranked = registry::SearchRanked(*registry_, params.search);
    if (!ranked) return Forward(ranked);
    // Read before the next line moves the ranking away.
    total = static_cast<int64_t>(ranked->size());
    auto page = registry::SkillsInOrder(*registry_, Page(std::move(*ranked), params));
    if (!page) return Forward(page);
    matched = std::move(*page);
  } else {
    std::vector<Skill> all;
    if (by_meta) {
      auto list = registry::Query(*registry_, params.package, params.topics, params.tags);
      if (!list) return Forward(list);
      // The registry query covers package, topics and tags only; the path is applied here.
      all = rel.empty() ? std::move(*list) : FilterByPath(std::move(*list), rel);
    } else if (params.search.empty()) {
      // With no search and no metadata filter, HasFilters guarantees a path, so an empty `rel` can
      // only mean the repository root.
      auto list = rel.empty() ? registry::UniversalSkills(*registry_)
                              : registry::QueryByPath(*registry_, rel);
      if (!list) return Forward(list);
      all = std::move(*list);
    } else {
      // `rel` is not empty here, since a search without path or metadata took the branch above.
      auto list = registry::QueryByPath(*registry_, rel);
      if (!list) return Forward(list);
      all = std::move(*list);
    }
    if (!params.search.empty()) {
      // The search narrows the filtered set and orders it by relevance.
      auto ranked = registry::SearchRanked(*registry_, params.search);
      if (!ranked) return Forward(ranked);
      // Relevance replaces specificity as the order. A query by metadata alone gets neither and
      // keeps the registry's order.
      all = InRankOrder(std::move(all), *ranked);
    } else if (!rel.empty()) {
      BySpecificity(all, rel);
    }
    // Counts the whole filtered set, not the page, and so has to precede the move into Page.
    total = static_cast<int64_t>(all.size());
    matched = Page(std::move(all), params);
  }

  // Tests the total, not the page: an offset beyond the last match is an empty page, not a failed
  // query.
  if (total == 0) {
    Params echo = params;
    // The no-match lookup needs the normalized path, so "./src//a.ts" is also echoed as
    // "src/a.ts".
    echo.path = rel;
    return NoMatchResponse(echo);
  }
  const bool with_content = ChosenFormat(params) == kContent;
  Response resp;
  resp.type = kResults;
  resp.total = total;
  // The same clamp as in Page, so the reported offset is where the page really begins; NextOffset
  // depends on that.
  resp.offset = std::min(std::max<int64_t>(params.offset, 0), total);
  resp.results.reserve(matched.size());
  for (Skill& s : matched) resp.results.push_back(ToMatch(std::move(s), with_content));
  return resp;
}

// The vocabulary of every skill. The database counts it, which gives what BuildVocabulary
// gives over AllSkills without loading thousands of records.
quindle::Result<Vocabulary> Engine::FullVocabulary() const {
  auto counts = registry::CountVocabulary(*registry_);
  if (!counts) return Forward(counts);
  Vocabulary v;
  for (registry::NameCount& t : counts->topics) v.topics.push_back({std::move(t.name), t.count});
  for (registry::NameCount& t : counts->tags) v.tags.push_back({std::move(t.name), t.count});
  for (registry::PackageCount& p : counts->packages) {
    v.packages.push_back({std::move(p.name), std::move(p.version), p.count});
  }
  v.total_skills = counts->total_skills;
  return v;
}

quindle::Result<Response> Engine::VocabularyResponse() const {
  auto all = FullVocabulary();
  if (!all) return Forward(all);
  Response resp;
  resp.type = kVocabulary;
  resp.vocabulary = std::move(*all);
  return resp;
}

// If some skills cover the path, the other filters were what failed, so the vocabulary is narrowed
// to those skills and lists values that occur there. Without a path, or with one that no skill
// covers, it spans the whole registry.
quindle::Result<Response> Engine::NoMatchResponse(const Params& query) const {
  std::vector<Skill> base;
  if (!query.path.empty()) {
    auto by_path = registry::QueryByPath(*registry_, query.path);
    if (!by_path) return Forward(by_path);
    base = std::move(*by_path);
  }
  Response resp;
  if (base.empty()) {
    auto all = FullVocabulary();
    if (!all) return Forward(all);
    resp.vocabulary = std::move(*all);
  } else {
    resp.vocabulary = BuildVocabulary(base);
  }
  resp.type = kNoMatch;
  resp.query = QueryEcho{query.path, query.topics, query.tags, query.package, query.search};
  return resp;
}

std::string ContentHeader(const Match& match) {
  std::string header = "Skill file: " + match.path + "\n";
  if (!match.name.empty()) header += "Name: " + match.name + "\n";
  // For "skills/pdf/SKILL.md" this adds "Folder: skills/pdf/". Other file names get no folder
  // line.
  if (path::Base(match.path) == "SKILL.md") {
    header += "Folder: " + path::Dir(match.path) +
              "/ (relative paths in this skill are relative to this folder)\n";
  }
  return header + "\n";
}

std::string ContentString(const std::vector<Match>& results) {
  std::string out;
  // Cleared only once a text is written, so skipped matches at the start leave no leading
  // separator.
  bool first = true;
  for (const Match& r : results) {
    if (r.content.empty()) continue;
    if (!first) out += "\n\n---\n\n";
    out += ContentHeader(r);
    out += r.content;
    first = false;
  }
  return out;
}

// Returns a path relative to `root`, or marks it as outside. With root "/repo", "/repo/src/a.ts"
// becomes "src/a.ts", while "/etc/x" and "../x" are outside. An empty path without the mark stands
// for the root itself.
RelativePath RepoRelativePath(std::string_view raw, std::string_view root) {
  const std::string p = path::ToSlash(raw);
  std::string cleaned;
  if (path::IsAbs(p)) {
    // Without a root there is nothing to compare with, so the absolute path is kept as it is.
    if (root.empty()) return {p, false};
    auto rel = path::Rel(path::Clean(root), path::Clean(p));
    if (!rel || path::EscapesUp(*rel)) return {"", true};
    cleaned = path::ToSlash(*rel);
  } else {
    // Relative paths are cleaned so "./src/a.ts" and "src//a.ts" mean "src/a.ts" and "." the
    // root.
    cleaned = path::Clean(p);
    if (path::EscapesUp(cleaned)) return {"", true};
  }
  // Has to precede the directory step, which would turn the root into "./".
  if (cleaned == ".") return {"", false};
  // A directory is looked up as one, with a trailing "/", whether or not the caller wrote it:
  // "packages/web" and "packages/web/" name the same directory.
  if (p.ends_with("/") || (!root.empty() && fs::IsDir(path::Join(std::string(root), cleaned)))) {
    // A slash written by the caller is enough, even if no such directory exists on disk.
    cleaned += "/";
  }
  return {cleaned, false};
}

// One covering scope suffices. A skill without scopes matches no path.
bool ScopesMatchPath(const std::vector<std::string>& scopes, std::string_view raw_path) {
  const std::string p = path::ToSlash(raw_path);
  return std::any_of(scopes.begin(), scopes.end(),
                     [&](const std::string& scope) { return scope::ScopeCoversPath(scope, p); });
}

int PathSpecificity(const std::vector<std::string>& scopes, std::string_view raw_path) {
  const std::string p = path::ToSlash(raw_path);
  int best = scope::kCoversEverything;
  for (const std::string& scope : scopes) {
    if (scope::ScopeCoversPath(scope, p)) {
      best = std::min(best, scope::ScopeSpecificity(scope, p));
    }
  }
  return best;
}

Vocabulary BuildVocabulary(const std::vector<Skill>& skills) {
  std::map<std::string, int64_t> topics;
  std::map<std::string, int64_t> tags;
  std::map<std::string, PackageEntry> packages;
  for (const Skill& s : skills) {
    for (const std::string& t : s.topics) ++topics[t];
    for (const std::string& t : s.tags) ++tags[t];
    // Comes after topics and tags are counted, so skills without a package still contribute those.
    if (s.package_name.empty()) continue;
    // A new entry starts at 0 and the increment below counts its first skill too. The version
    // shown is that of the first skill seen with this package name; later ones only add to the
    // count.
    auto [it, inserted] =
        packages.try_emplace(s.package_name, PackageEntry{s.package_name, s.package_version, 0});
    ++it->second.count;
  }
  Vocabulary v;
  // std::map orders keys by byte comparison, which is the order the lists are shown in.
  for (const auto& [name, count] : topics) v.topics.push_back({name, count});
  for (const auto& [name, count] : tags) v.tags.push_back({name, count});
  for (const auto& [name, entry] : packages) v.packages.push_back(entry);
  v.total_skills = static_cast<int64_t>(skills.size());
  return v;
}

}  // namespace quindle::query
