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
// that other processes read, so they are fixed texts with bound parameters. This header is the
// handle and its transactions; the lookups are free functions over a handle, each declared
// beside its definition: queries.hpp (listings and filters), scope_lookup.hpp (by path),
// search.hpp (by keyword), counts.hpp (the vocabulary), signature.hpp; the writer in
// writer.hpp.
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

class Registry {
 public:
  // Opens (creating the directory and file when needed), sets the pragmas, runs the schema
  // script and migrates older files to the current schema version. A file that cannot be
  // opened or is no database fails with the database's bare reason ("file is not a
  // database"), which callers put after their own "opening registry: ".
  static Result<Registry> Open(const std::string& path);

  // For a file written once, read once and deleted (the staleness check's fresh registry):
  // writes go straight to the file, without a write-ahead log and without waiting for the disk.
  // A rollback still works; a crash may leave the file unusable, which costs such a file nothing.
  Result<void> UseAsScratch();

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

  // The open connection, for the layers of this library that run statements.
  sqlite3* db() const { return db_; }
  const std::string& path() const { return path_; }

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
