#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

struct sqlite3;

// The registry: one SQLite file per repository (.quindle/index.db) holding every indexed skill
// with its topics, tags, scopes and test scenarios. Its schema and statements are a file format
// that other processes read, so they are fixed texts with bound parameters.
namespace quindle::registry {

// The record in which every lookup returns a skill and the refresh hands one to the insert.
struct Skill {
  int64_t id = 0;  // assigned by the database; ignored on insert
  std::string path;
  std::string content;
  std::string name;  // empty strings are stored as NULL and read back as ""
  std::string description;
  std::string package_name;
  std::string package_version;
  std::string visibility;   // "repo", "public", "private"
  std::string source_type;  // "repo", "dependency"
  std::vector<std::string> topics;
  std::vector<std::string> tags;
  std::vector<std::string> scopes;

  bool operator==(const Skill&) const = default;
};

struct PackageSummary {
  std::string name;
  std::string version;  // "" when the registry holds none
  int64_t public_count = 0;
  int64_t private_count = 0;

  bool operator==(const PackageSummary&) const = default;
};

// How often each topic, tag and package occurs over the whole registry: what a vocabulary
// lists, counted by the database instead of over loaded skills.
struct NameCount {
  std::string name;
  int64_t count = 0;

  bool operator==(const NameCount&) const = default;
};
struct PackageCount {
  std::string name;
  std::string version;  // of the package's first skill by path
  int64_t count = 0;

  bool operator==(const PackageCount&) const = default;
};
struct VocabularyCounts {
  std::vector<NameCount> topics;  // by name in byte order; a topic listed twice counts twice
  std::vector<NameCount> tags;
  std::vector<PackageCount> packages;  // skills without a package are not counted here
  int64_t total_skills = 0;
};

class Registry;
class Stmt;

// A write transaction on a registry handle: ROLLBACK on destruction unless Commit() succeeded,
// so an early return can never leave half-written rows.
class Transaction {
 public:
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();
  Result<void> Commit();
  Result<void> Rollback();
  Registry& registry() { return *registry_; }

 private:
  friend class Registry;
  explicit Transaction(Registry& registry) : registry_(&registry) {}
  Registry* registry_;
  bool open_ = true;
};

// Holds a read transaction for one whole operation, so a reader sees either the content
// before a concurrent refresh or the content after it, never a mix. Re-entrant: nested
// snapshots on the same handle share the outermost one; inside a write transaction it is a
// no-op.
class ReadSnapshot {
 public:
  ReadSnapshot(ReadSnapshot&& other) noexcept;
  ReadSnapshot& operator=(ReadSnapshot&&) = delete;
  ~ReadSnapshot();

 private:
  friend class Registry;
  explicit ReadSnapshot(Registry* registry) : registry_(registry) {}
  Registry* registry_;  // null when this snapshot did not begin a transaction
};

// While alive, the handle reads its file through the page cache alone instead of a memory
// map. For work that reads most of the file once (a refresh, a signature, the catalogue's
// listings): mapped pages would only add the whole file to the process's resident memory,
// while lookups that come back to the same pages are faster mapped. Nests; the outermost one
// restores the handle's setting.
class UnmappedReads {
 public:
  explicit UnmappedReads(Registry& registry);
  UnmappedReads(const UnmappedReads&) = delete;
  UnmappedReads& operator=(const UnmappedReads&) = delete;
  ~UnmappedReads();

 private:
  Registry& registry_;
  int64_t mmap_size_ = -1;  // the setting to restore; -1 when unknown or nested
};

class Registry {
 public:
  // Opens (creating the directory and file when needed), sets the pragmas, runs the schema
  // script and migrates older files to the current schema version. A file that cannot be
  // opened or is no database fails with the database's bare reason ("file is not a
  // database"), which callers put after their own "opening registry: ".
  static Result<Registry> Open(const std::string& path);

  Registry(Registry&&) noexcept;
  Registry& operator=(Registry&&) noexcept;
  ~Registry();  // closes, ignoring errors

  Result<void> Close();
  const std::string& Path() const { return path_; }

  // Starts a write transaction (BEGIN) that every statement of this handle then runs in until
  // it is committed or rolled back. The handle must not move while it is open.
  Result<Transaction> Begin();
  // Starts a read snapshot for one whole operation (see ReadSnapshot). Every lookup takes one
  // itself; a caller needs its own only around several lookups that must agree.
  Result<ReadSnapshot> Snapshot();

  // Listings and filters. Every skill-returning lookup fills topics, tags and scopes.
  Result<std::vector<Skill>> AllSkills();
  Result<std::string> GetSkillContent(const std::string& path);  // "" when there is none
  Result<std::vector<Skill>> QueryByTopic(const std::vector<std::string>& topics);
  Result<std::vector<Skill>> QueryByTags(const std::vector<std::string>& tags);
  Result<std::vector<Skill>> QueryByPackage(const std::string& name);
  // The skills that pass every filter given (the package when not "", every topic, every tag);
  // none when no filter is given. The query engine narrows them by path.
  Result<std::vector<Skill>> Query(const std::string& package_name,
                                   const std::vector<std::string>& topics,
                                   const std::vector<std::string>& tags);
  Result<std::vector<Skill>> QueryBySearch(const std::string& search);
  Result<std::vector<std::string>> AllTopics();
  Result<std::vector<std::string>> AllTags();
  Result<std::vector<std::string>> AllScopes();
  Result<std::vector<PackageSummary>> AllPackages();
  Result<int64_t> SkillCount();
  // A number that moves whenever another connection commits to the file ("PRAGMA
  // data_version"), so a long-lived reader can tell that a refresh replaced the content.
  // Writes through this handle do not move it.
  Result<int64_t> DataVersion();
  // The counts of every topic, tag and package, equal to tallying the lists of AllSkills in
  // path order, read in one snapshot without loading a single skill.
  Result<VocabularyCounts> CountVocabulary();
  Result<int64_t> CountMissingNameOrDescription();

  // Path-scoped lookup: the skills whose scopes cover a repository-relative path, by path.
  Result<std::vector<Skill>> QueryByPath(const std::string& path);
  Result<std::vector<Skill>> UniversalSkills();

  // 64 lower-case hex digits of SHA-256 over the registry's content, independent of row ids,
  // insertion order and indexing times.
  Result<std::string> Signature();

  // The open connection, for the layers of this library that run statements.
  sqlite3* db() const { return db_; }

 private:
  friend class Transaction;
  friend class ReadSnapshot;
  friend class Stmt;
  friend struct HandleState;
  Registry(sqlite3* db, std::string path);
  void CloseQuietly();

  sqlite3* db_ = nullptr;
  std::string path_;
  bool snapshot_open_ = false;  // the outermost ReadSnapshot holds a read transaction
  bool in_write_ = false;       // a Transaction is open
  struct StatementCache;
  std::unique_ptr<StatementCache> cache_;
  struct LookupCache;  // per-handle results of earlier lookups that are still valid
  std::unique_ptr<LookupCache> lookup_cache_;
};

}  // namespace quindle::registry
