/*
 * Runs SQLite statements for one registry handle and reuses their compiled form. Stmt::Prepare
 * leases a cached statement or compiles one, the Bind calls fill its parameters from left to
 * right, Step or Run executes it, and the destructor gives the lease back. The query helpers near
 * the end are this same sequence with a loop over the rows. A cached Stmt points into the cache's
 * entry, so it has to be destroyed before the cache is.
 */
#include "registry/stmt.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <unordered_map>

#include "registry/statement_cache.hpp"

namespace quindle::registry {

namespace {

// SQLite keeps only the latest message per connection, so call this before any other call on the
// same handle. A null handle stands for a closed registry.
Error DbError(sqlite3* db) {
  return Error{db ? sqlite3_errmsg(db) : "registry is closed"};
}

}  // namespace

Registry::StatementCache::~StatementCache() {
  FinalizeAll();
}

// Finalizes leased entries as well, so no Stmt from this cache may still be in use.
void Registry::StatementCache::FinalizeAll() {
  for (auto& [sql, entry] : entries) sqlite3_finalize(entry.stmt);
  entries.clear();
}

// Keeps the cache bounded: statements built for lists of values differ in their number of
// "?" and would otherwise pile up in a long-running server.
void Registry::StatementCache::MakeRoom() {
  // Each pass drops the free entry with the smallest last_used. With 128 entries whose free ones
  // were used at 5 and 9, the one at 5 goes and 127 remain, which leaves one place.
  while (entries.size() >= kCapacity) {
    auto oldest = entries.end();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      // A live Stmt holds this entry's statement and the address of its flag, so erasing it would
      // leave both dangling.
      if (it->second.in_use) continue;
      if (oldest == entries.end() || it->second.last_used < oldest->second.last_used) oldest = it;
    }
    // Every entry is leased: the cache stays full and Prepare falls back to an uncached statement.
    if (oldest == entries.end()) return;
    sqlite3_finalize(oldest->second.stmt);
    entries.erase(oldest);
  }
}

Result<Stmt> Stmt::Prepare(Registry& registry, std::string_view sql) {
  sqlite3* db = registry.db_;
  if (db == nullptr) return std::unexpected(DbError(nullptr));
  auto& cache = *registry.cache_;
  // Counts calls, not time; a larger last_used means a more recent lease.
  ++cache.clock;
  if (auto it = cache.entries.find(sql); it != cache.entries.end() && !it->second.in_use) {
    it->second.in_use = true;
    it->second.last_used = cache.clock;
    return Stmt(db, it->second.stmt, &it->second.in_use);
  }
  // A statement already leased (the same text used while its rows are still being read) gets
  // a private copy that is finalized after use.
  bool cacheable = !cache.entries.contains(sql);
  // Making room before the insert means the new entry can never be the one evicted.
  if (cacheable) cache.MakeRoom();
  cacheable = cacheable && cache.entries.size() < Registry::StatementCache::kCapacity;
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()),
                              cacheable ? SQLITE_PREPARE_PERSISTENT : 0, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite leaves stmt null when preparing fails, so this does nothing and the error message
    // survives for DbError.
    sqlite3_finalize(stmt);
    return std::unexpected(DbError(db));
  }
  // Text holding only blanks or a comment prepares without error but yields no statement.
  if (stmt == nullptr) return Fail("empty statement");
  if (!cacheable) return Stmt(db, stmt, nullptr);
  auto [it, inserted] = cache.entries.emplace(
      std::string(sql), Registry::StatementCache::Entry{stmt, true, cache.clock});
  // Growth of an unordered_map does not move its elements, so the flag's address holds until the
  // entry is erased, and MakeRoom skips leased entries.
  return Stmt(db, stmt, &it->second.in_use);
}

Stmt::Stmt(Stmt&& other) noexcept
    : db_(other.db_),
      stmt_(other.stmt_),
      in_use_(other.in_use_),
      next_param_(other.next_param_),
      bind_rc_(other.bind_rc_),
      bind_error_(std::move(other.bind_error_)) {
  // With stmt_ null the moved-from object's destructor returns at once; otherwise the same lease
  // would be released twice.
  other.stmt_ = nullptr;
  other.in_use_ = nullptr;
}

Stmt::~Stmt() {
  if (stmt_ == nullptr) return;
  if (in_use_ == nullptr) {
    sqlite3_finalize(stmt_);
    return;
  }
  // A reset keeps the bound values, so they are cleared separately; otherwise the next user of
  // this text could inherit old parameters.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  *in_use_ = false;
}

Stmt& Stmt::Bind(int64_t value) {
  // The index advances even on failure, and only the first error is kept. A second value bound to
  // a statement with one "?" uses index 2, which SQLite rejects as out of range.
  int rc = sqlite3_bind_int64(stmt_, next_param_++, value);
  if (rc != SQLITE_OK && bind_rc_ == SQLITE_OK) {
    bind_rc_ = rc;
    bind_error_ = sqlite3_errmsg(db_);
  }
  return *this;
}

Stmt& Stmt::Bind(std::string_view value) {
  // SQLITE_TRANSIENT copies the text, so a temporary argument may go away before Step().
  int rc = sqlite3_bind_text64(stmt_, next_param_++, value.data(), value.size(), SQLITE_TRANSIENT,
                               SQLITE_UTF8);
  if (rc != SQLITE_OK && bind_rc_ == SQLITE_OK) {
    bind_rc_ = rc;
    bind_error_ = sqlite3_errmsg(db_);
  }
  return *this;
}

Stmt& Stmt::BindNull() {
  int rc = sqlite3_bind_null(stmt_, next_param_++);
  if (rc != SQLITE_OK && bind_rc_ == SQLITE_OK) {
    bind_rc_ = rc;
    bind_error_ = sqlite3_errmsg(db_);
  }
  return *this;
}

Stmt& Stmt::BindNullable(std::string_view value) {
  return value.empty() ? BindNull() : Bind(value);
}

Stmt& Stmt::BindArgs(std::span<const Arg> args) {
  for (const Arg& arg : args) {
    // The type held by the variant picks the overload. Numbering continues after any earlier Bind.
    std::visit([this](const auto& v) { Bind(v); }, arg);
  }
  return *this;
}

Result<bool> Stmt::Step() {
  // A failed bind stops here, so the statement never runs with a parameter left out.
  if (bind_rc_ != SQLITE_OK) return Fail(bind_error_);
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // The message belongs to the failed step; read it before a reset could replace it.
  Error err = DbError(db_);
  sqlite3_reset(stmt_);
  return std::unexpected(err);
}

Result<void> Stmt::Run() {
  while (true) {
    auto row = Step();
    if (!row) return Forward(row);
    if (!*row) return {};
  }
}

int64_t Stmt::Int(int column) const {
  return sqlite3_column_int64(stmt_, column);
}

std::string Stmt::Text(int column) const {
  // The text is fetched before its size, because the fetch may convert the value and
  // sqlite3_column_bytes then reports the converted length.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (text == nullptr) return {};
  return std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::string_view Stmt::TextView(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (text == nullptr) return {};
  return std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

Result<void> Exec(Registry& registry, std::string_view sql, std::span<const Arg> args) {
  auto stmt = Stmt::Prepare(registry, sql);
  if (!stmt) return Forward(stmt);
  stmt->BindArgs(args);
  return stmt->Run();
}

Result<void> ExecScript(Registry& registry, const char* script) {
  sqlite3* db = registry.db();
  if (db == nullptr) return std::unexpected(DbError(nullptr));
  char* message = nullptr;
  // Statements run one by one until the first error; earlier ones stay in effect unless the script
  // opened a transaction.
  int rc = sqlite3_exec(db, script, nullptr, nullptr, &message);
  if (rc == SQLITE_OK) return {};
  // SQLite may give no message, and the general text for the code is used then. The copy is made
  // before the message is freed.
  std::string text = message ? message : sqlite3_errstr(rc);
  sqlite3_free(message);
  return Fail(std::move(text));
}

Result<std::vector<int64_t>> QueryInts(Registry& registry, std::string_view sql,
                                       std::span<const Arg> args) {
  auto stmt = Stmt::Prepare(registry, sql);
  if (!stmt) return Forward(stmt);
  stmt->BindArgs(args);
  std::vector<int64_t> values;
  while (true) {
    auto row = stmt->Step();
    // An error part way discards the values already collected.
    if (!row) return Forward(row);
    if (!*row) return values;
    values.push_back(stmt->Int(0));
  }
}

Result<std::vector<std::string>> QueryStrings(Registry& registry, std::string_view sql) {
  auto stmt = Stmt::Prepare(registry, sql);
  if (!stmt) return Forward(stmt);
  std::vector<std::string> values;
  while (true) {
    auto row = stmt->Step();
    if (!row) return Forward(row);
    if (!*row) return values;
    values.push_back(stmt->Text(0));
  }
}

Result<int64_t> QueryInt(Registry& registry, std::string_view sql) {
  auto stmt = Stmt::Prepare(registry, sql);
  if (!stmt) return Forward(stmt);
  auto row = stmt->Step();
  if (!row) return Forward(row);
  if (!*row) return Fail("query returned no rows");
  // Reads the first row only, and a NULL there reads as 0; no row at all is an error, so the two
  // can be told apart.
  return stmt->Int(0);
}

// For n = 3 this reserves 6 bytes and uses 5; for n = 0 the result is empty.
std::string Placeholders(size_t n) {
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) out += ',';
    out += '?';
  }
  return out;
}

size_t MaxParams(Registry& registry) {
  if (registry.db() == nullptr) return 1;
  // Passing -1 reads the limit without changing it. The result is at least 1, even for a closed
  // handle.
  int limit = sqlite3_limit(registry.db(), SQLITE_LIMIT_VARIABLE_NUMBER, -1);
  return static_cast<size_t>(std::max(limit, 1));
}

}  // namespace quindle::registry
