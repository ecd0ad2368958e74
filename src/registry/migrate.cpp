#include "registry/migrate.hpp"

#include <set>
#include <string>
#include <string_view>

#include "registry/search_index.hpp"
#include "registry/stmt.hpp"

namespace quindle::registry {

const char kSchemaScript[] =
    "CREATE TABLE IF NOT EXISTS skills (\n"
    "\tid            INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "\tpath          TEXT NOT NULL UNIQUE,\n"
    "\tcontent       TEXT NOT NULL,\n"
    "\tname          TEXT,\n"
    "\tdescription   TEXT,\n"
    "\tpackage_name  TEXT,\n"
    "\tpackage_ver   TEXT,\n"
    "\tvisibility    TEXT NOT NULL,\n"
    "\tsource_type   TEXT NOT NULL,\n"
    "\tindexed_at    TEXT NOT NULL\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS skill_topics (\n"
    "\tskill_id      INTEGER NOT NULL REFERENCES skills(id) ON DELETE CASCADE,\n"
    "\ttopic         TEXT NOT NULL\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS skill_tags (\n"
    "\tskill_id      INTEGER NOT NULL REFERENCES skills(id) ON DELETE CASCADE,\n"
    "\ttag           TEXT NOT NULL\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS skill_scopes (\n"
    "\tskill_id      INTEGER NOT NULL REFERENCES skills(id) ON DELETE CASCADE,\n"
    "\tscope         TEXT    NOT NULL,\n"
    "\tpath_prefix   TEXT    NOT NULL DEFAULT '',\n"
    "\tpattern_type  TEXT    NOT NULL DEFAULT 'glob'\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS skill_tests (\n"
    "\tid            INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "\tskill_id      INTEGER NOT NULL REFERENCES skills(id) ON DELETE CASCADE,\n"
    "\tname          TEXT NOT NULL,\n"
    "\tprompt        TEXT NOT NULL,\n"
    "\textra_skills  TEXT,\n"
    "\tcriteria      TEXT NOT NULL\n"
    ");\n"
    "CREATE INDEX IF NOT EXISTS idx_skill_topics ON skill_topics(topic);\n"
    "CREATE INDEX IF NOT EXISTS idx_skill_tags ON skill_tags(tag);\n"
    "CREATE INDEX IF NOT EXISTS idx_skill_scopes ON skill_scopes(scope);\n"
    "CREATE INDEX IF NOT EXISTS idx_skill_tests ON skill_tests(skill_id);\n";

namespace {

Result<int64_t> ReadUserVersion(Registry& registry) {
  return QueryInt(registry, "PRAGMA user_version");
}

// The column names of one of our own tables (the name is a constant, never user input).
Result<std::set<std::string>> ColumnNames(Registry& registry, std::string_view table) {
  auto stmt = Stmt::Prepare(registry, "PRAGMA table_info(" + std::string(table) + ")");
  if (!stmt) return Forward(stmt);
  std::set<std::string> names;
  while (true) {
    auto row = stmt->Step();
    if (!row) return Forward(row);
    if (!*row) return names;
    names.insert(stmt->Text(1));
  }
}

// Adds `column` to `table` with `ddl` unless the table has it already.
Result<void> AddColumnIfMissing(Registry& registry, const std::set<std::string>& have,
                                std::string_view column, std::string_view ddl) {
  if (have.contains(std::string(column))) return {};
  if (auto added = Exec(registry, ddl); !added) {
    return Wrapped(added, "adding " + std::string(column) + " column");
  }
  return {};
}

// Steps 3 to 8 of the migration, run with the immediate lock held. Returns false when another
// process finished the migration first, so the caller only has to roll back.
Result<bool> MigrateLocked(Registry& registry) {
  // Re-read the version under the lock: another process may have migrated the file between
  // our first read and our BEGIN IMMEDIATE.
  auto version = ReadUserVersion(registry);
  if (!version) return Wrapped(version, "re-reading schema version");
  if (*version >= kSchemaVersion) return false;

  auto scope_columns = ColumnNames(registry, "skill_scopes");
  if (!scope_columns) return Forward(scope_columns);
  if (auto r = AddColumnIfMissing(
          registry, *scope_columns, "path_prefix",
          "ALTER TABLE skill_scopes ADD COLUMN path_prefix TEXT NOT NULL DEFAULT ''");
      !r) {
    return Forward(r);
  }
  if (auto r = AddColumnIfMissing(
          registry, *scope_columns, "pattern_type",
          "ALTER TABLE skill_scopes ADD COLUMN pattern_type TEXT NOT NULL DEFAULT 'glob'");
      !r) {
    return Forward(r);
  }
  if (auto r =
          Exec(registry,
               "CREATE INDEX IF NOT EXISTS idx_skill_scopes_prefix ON skill_scopes(path_prefix)");
      !r) {
    return Wrapped(r, "creating prefix index");
  }

  auto skill_columns = ColumnNames(registry, "skills");
  if (!skill_columns) return Forward(skill_columns);
  if (auto r = AddColumnIfMissing(registry, *skill_columns, "name",
                                  "ALTER TABLE skills ADD COLUMN name TEXT");
      !r) {
    return Forward(r);
  }
  if (auto r = AddColumnIfMissing(registry, *skill_columns, "description",
                                  "ALTER TABLE skills ADD COLUMN description TEXT");
      !r) {
    return Forward(r);
  }

  // A file written before the search index existed gets one built from its rows.
  if (auto r = RebuildSearchIndexIn(registry); !r) return Wrapped(r, "building search index");

  if (auto r = Exec(registry, "PRAGMA user_version = " + std::to_string(kSchemaVersion)); !r) {
    return Wrapped(r, "setting schema version");
  }
  if (auto r = Exec(registry, "COMMIT"); !r) return Wrapped(r, "committing migration");
  return true;
}

}  // namespace

Result<void> MigrateSchema(Registry& registry) {
  auto version = ReadUserVersion(registry);
  if (!version) return Wrapped(version, "reading schema version");
  if (*version >= kSchemaVersion) return {};

  // The statements below run on the handle itself; they form one transaction because the
  // handle has exactly one connection.
  if (auto begun = Exec(registry, "BEGIN IMMEDIATE"); !begun) {
    return Wrapped(begun, "beginning migration transaction");
  }
  auto migrated = MigrateLocked(registry);
  if (!migrated || !*migrated) (void)Exec(registry, "ROLLBACK");
  if (!migrated) return Forward(migrated);
  return {};
}

}  // namespace quindle::registry
