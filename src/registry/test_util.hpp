#pragma once

// Helpers shared by the registry's unit tests: a registry in a temporary directory, the
// fixture skills of tests/support, and raw SQL for arranging or inspecting a file.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "registry/registry.hpp"
#include "tests/support/registry_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace quindle::registry::testutil {

using testing::DepSkill;
using testing::FillRegistry;
using testing::MakeSkill;
using testing::SkillText;

// Opens (creating) the registry file `name` in `dir`; fails the test when it cannot.
inline Registry OpenIn(const testing::TempDir& dir, std::string_view name = "index.db") {
  auto r = Registry::Open(dir.Path(name));
  if (!r) throw std::runtime_error("opening test registry: " + r.error().message);
  return std::move(*r);
}

// Runs raw SQL on a handle, failing the test on error.
inline void Sql(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (message ? message : "");
  sqlite3_free(message);
}

// The rows of a query as text, columns joined with "|" and NULL written as "NULL".
inline std::vector<std::string> Rows(sqlite3* db, const std::string& sql) {
  std::vector<std::string> rows;
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK)
      << sql << ": " << sqlite3_errmsg(db);
  while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
    std::string row;
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
      if (c > 0) row += "|";
      const auto* text = sqlite3_column_text(stmt, c);
      row += text ? reinterpret_cast<const char*>(text) : "NULL";
    }
    rows.push_back(row);
  }
  sqlite3_finalize(stmt);
  return rows;
}

// Every word the search index holds, with the row, column and place it was found in: the
// whole content of a contentless index, in a fixed order.
inline std::vector<std::string> SearchIndexWords(sqlite3* db) {
  Sql(db,
      "CREATE VIRTUAL TABLE IF NOT EXISTS temp.search_words USING fts5vocab(main, skill_search, "
      "instance)");
  return Rows(db, "SELECT term, doc, col, offset FROM temp.search_words ORDER BY 1, 2, 3, 4");
}

inline std::vector<std::string> Paths(const std::vector<Skill>& skills) {
  std::vector<std::string> out;
  for (const Skill& s : skills) out.push_back(s.path);
  return out;
}

}  // namespace quindle::registry::testutil
