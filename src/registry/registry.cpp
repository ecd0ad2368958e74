#include "registry/registry.hpp"

#include <sqlite3.h>

#include <utility>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "registry/lookup_cache.hpp"
#include "registry/migrate.hpp"
#include "registry/search_index.hpp"
#include "registry/statement_cache.hpp"
#include "registry/stmt.hpp"

namespace quindle::registry {

Registry::Registry(sqlite3* db, std::string path)
    : db_(db),
      path_(std::move(path)),
      cache_(std::make_unique<StatementCache>()),
      lookup_cache_(std::make_unique<LookupCache>()) {}

Registry::Registry(Registry&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      path_(std::move(other.path_)),
      snapshot_open_(std::exchange(other.snapshot_open_, false)),
      in_write_(std::exchange(other.in_write_, false)),
      cache_(std::move(other.cache_)),
      lookup_cache_(std::move(other.lookup_cache_)) {}

Registry& Registry::operator=(Registry&& other) noexcept {
  if (this == &other) return *this;
  CloseQuietly();
  db_ = std::exchange(other.db_, nullptr);
  path_ = std::move(other.path_);
  snapshot_open_ = std::exchange(other.snapshot_open_, false);
  in_write_ = std::exchange(other.in_write_, false);
  cache_ = std::move(other.cache_);
  lookup_cache_ = std::move(other.lookup_cache_);
  return *this;
}

Registry::~Registry() {
  CloseQuietly();
}

void Registry::CloseQuietly() {
  if (cache_) cache_->FinalizeAll();
  if (db_ != nullptr) sqlite3_close_v2(db_);
  db_ = nullptr;
}

Result<Registry> Registry::Open(const std::string& path) {
  if (auto made = fs::MkdirAll(path::Dir(path)); !made) {
    return Wrapped(made, "creating registry directory");
  }
  // SQLite keeps memory statistics behind a process-wide lock taken on every allocation;
  // nothing here reads them. This works only before SQLite is first used, hence once here.
  static const bool kConfigured = [] {
    return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
  }();
  (void)kConfigured;
  sqlite3* db = nullptr;
  // A handle is only ever used by one thread at a time, so SQLite need not lock around each
  // call; a refresh makes hundreds of thousands of them.
  int rc = sqlite3_open_v2(
      path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    // The bare reason, as for the pragmas below: every caller says "opening registry" itself.
    return Fail(message);
  }
  Registry registry(db, path);
  // These settings belong to the connection, so every handle makes them itself.
  for (const char* pragma :
       {"PRAGMA busy_timeout = 5000", "PRAGMA foreign_keys = ON", "PRAGMA journal_mode = WAL"}) {
    if (auto set = Exec(registry, pragma); !set) return Forward(set);
  }
  // Read the file through a memory map: a query that scans the skills table (a package
  // filter, the search, a listing) then costs no system call per page. Only a speed-up, so
  // a platform without memory maps simply keeps reading.
  (void)Exec(registry, "PRAGMA mmap_size = 268435456");
  if (auto created = ExecScript(registry, kSchemaScript); !created) {
    return Wrapped(created, "creating schema");
  }
  if (auto created = ExecScript(registry, kSearchSchemaScript); !created) {
    return Wrapped(created, "creating search index");
  }
  if (auto migrated = MigrateSchema(registry); !migrated) {
    return Wrapped(migrated, "migrating schema");
  }
  return registry;
}

Result<void> Registry::UseAsScratch() {
  for (const char* pragma : {"PRAGMA journal_mode = MEMORY", "PRAGMA synchronous = OFF"}) {
    if (auto set = Exec(*this, pragma); !set) return Forward(set);
  }
  return {};
}

Result<void> Registry::Close() {
  if (db_ == nullptr) return {};
  cache_->FinalizeAll();
  if (sqlite3_close(db_) != SQLITE_OK) return Fail(sqlite3_errmsg(db_));
  db_ = nullptr;
  return {};
}

Result<Transaction> Registry::Begin() {
  if (auto begun = Exec(*this, "BEGIN"); !begun) return Forward(begun);
  in_write_ = true;
  return Transaction(*this);
}

Transaction::Transaction(Transaction&& other) noexcept
    : registry_(other.registry_), open_(std::exchange(other.open_, false)) {}

Transaction::~Transaction() {
  (void)Rollback();
}

Result<void> Transaction::Commit() {
  if (!open_) return Fail("transaction has already been committed or rolled back");
  // A failed COMMIT (say, a busy database) leaves the transaction open; the destructor or an
  // explicit Rollback() ends it.
  if (auto done = Exec(*registry_, "COMMIT"); !done) return Forward(done);
  open_ = false;
  registry_->in_write_ = false;
  return {};
}

Result<void> Transaction::Rollback() {
  if (!open_) return {};
  open_ = false;
  registry_->in_write_ = false;
  // SQLite may already have rolled back on its own after an error; the handle is then in
  // autocommit mode and there is nothing left to undo.
  if (registry_->db_ == nullptr || sqlite3_get_autocommit(registry_->db_)) return {};
  return Exec(*registry_, "ROLLBACK");
}

Result<ReadSnapshot> Registry::Snapshot() {
  if (db_ == nullptr) return Fail("registry is closed");
  // Nested inside another snapshot or a write transaction, the surrounding transaction
  // already gives one consistent view.
  if (snapshot_open_ || in_write_ || !sqlite3_get_autocommit(db_)) return ReadSnapshot(nullptr);
  if (auto begun = Exec(*this, "BEGIN"); !begun) return Forward(begun);
  // A deferred transaction takes its view at the first read, so read now: the snapshot is
  // then the registry as it is when Snapshot() returns.
  if (auto read = QueryInt(*this, "PRAGMA user_version"); !read) {
    (void)Exec(*this, "ROLLBACK");
    return Forward(read);
  }
  snapshot_open_ = true;
  return ReadSnapshot(this);
}

ReadSnapshot::ReadSnapshot(ReadSnapshot&& other) noexcept
    : registry_(std::exchange(other.registry_, nullptr)) {}

ReadSnapshot::~ReadSnapshot() {
  if (registry_ == nullptr) return;
  registry_->snapshot_open_ = false;
  if (registry_->db_ == nullptr || sqlite3_get_autocommit(registry_->db_)) return;
  if (!Exec(*registry_, "COMMIT")) (void)Exec(*registry_, "ROLLBACK");
}

}  // namespace quindle::registry
