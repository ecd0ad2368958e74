#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "registry/registry.hpp"

struct sqlite3_stmt;

// The statement layer of the registry library: prepared statements leased from a per-handle
// cache, with "?" parameters bound in order. Not part of the public interface.
namespace quindle::registry {

// One value for a "?" parameter. Text is copied by SQLite when bound.
using Arg = std::variant<int64_t, std::string_view>;

// A prepared statement borrowed from its handle's cache for one use. Binding takes the
// parameters in order; a failed bind is reported by the next Step() or Run(). On destruction
// the statement is reset and returned to the cache, so its rows never keep the connection busy.
class Stmt {
 public:
  // Fails with the database's message when the text does not prepare (or the handle is closed).
  static Result<Stmt> Prepare(Registry& registry, std::string_view sql);

  Stmt(Stmt&& other) noexcept;
  Stmt& operator=(Stmt&&) = delete;
  ~Stmt();

  Stmt& Bind(int64_t value);
  Stmt& Bind(std::string_view value);
  Stmt& BindNull();
  // An empty string becomes NULL: optional columns hold NULL rather than "".
  Stmt& BindNullable(std::string_view value);
  Stmt& BindArgs(std::span<const Arg> args);

  // Advances to the next row: true when a row is ready, false when the statement is done.
  Result<bool> Step();
  // Steps until the statement is done, ignoring any rows.
  Result<void> Run();

  int64_t Int(int column) const;
  std::string Text(int column) const;  // NULL reads as ""
  // The same text without a copy, valid until the next Step.
  std::string_view TextView(int column) const;

 private:
  Stmt(sqlite3* db, sqlite3_stmt* stmt, bool* in_use) : db_(db), stmt_(stmt), in_use_(in_use) {}
  Result<void> Check(int rc);

  sqlite3* db_;
  sqlite3_stmt* stmt_;
  bool* in_use_;  // the cache entry's flag; null when the statement is not cached
  int next_param_ = 1;
  int bind_rc_ = 0;
  std::string bind_error_;
};

// Prepares, binds and runs one statement to completion; the database error comes back
// unchanged.
Result<void> Exec(Registry& registry, std::string_view sql, std::span<const Arg> args = {});

// Runs a script of several statements (no parameters).
Result<void> ExecScript(Registry& registry, const char* script);

// Runs a statement whose first column is an integer and collects it from every row.
Result<std::vector<int64_t>> QueryInts(Registry& registry, std::string_view sql,
                                       std::span<const Arg> args = {});

// Runs a statement whose first column is text and collects it from every row.
Result<std::vector<std::string>> QueryStrings(Registry& registry, std::string_view sql);

// The single integer of a one-row statement.
Result<int64_t> QueryInt(Registry& registry, std::string_view sql);

// "?,?,?" for n parameters.
std::string Placeholders(size_t n);

// How many "?" parameters one statement may hold on this handle.
size_t MaxParams(Registry& registry);

}  // namespace quindle::registry
