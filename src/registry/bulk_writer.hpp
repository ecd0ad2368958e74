#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/scope.hpp"
#include "registry/refresh.hpp"
#include "registry/registry.hpp"
#include "skilltest/test_file.hpp"

struct sqlite3_stmt;

// The refresh's writer: the same rows, statements and errors as InsertSkillTx and
// InsertTestScenarioTx, with each statement prepared once for the whole refresh and every value
// bound without a copy. Not part of the public interface.
namespace quindle::registry {

inline constexpr std::string_view kUpsertSkillSql =
    "INSERT INTO skills (path, content, name, description, package_name, package_ver, "
    "visibility, source_type, indexed_at)\n"
    "\t\t VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
    "\t\t ON CONFLICT(path) DO UPDATE SET\n"
    "\t\t\tcontent=excluded.content,\n"
    "\t\t\tname=excluded.name,\n"
    "\t\t\tdescription=excluded.description,\n"
    "\t\t\tpackage_name=excluded.package_name,\n"
    "\t\t\tpackage_ver=excluded.package_ver,\n"
    "\t\t\tvisibility=excluded.visibility,\n"
    "\t\t\tsource_type=excluded.source_type,\n"
    "\t\t\tindexed_at=excluded.indexed_at\n"
    "\t\t RETURNING id";
// The same row without the upsert, for a path this refresh has not stored yet: no conflict
// clause and no RETURNING, which costs SQLite an extra table per statement.
inline constexpr std::string_view kInsertSkillSql =
    "INSERT INTO skills (path, content, name, description, package_name, package_ver, "
    "visibility, source_type, indexed_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
inline constexpr std::string_view kInsertTopicSql =
    "INSERT INTO skill_topics (skill_id, topic) VALUES (?, ?)";
inline constexpr std::string_view kInsertTagSql =
    "INSERT INTO skill_tags (skill_id, tag) VALUES (?, ?)";
inline constexpr std::string_view kInsertScopeSql =
    "INSERT INTO skill_scopes (skill_id, scope, path_prefix, pattern_type) VALUES (?, ?, ?, ?)";
inline constexpr std::string_view kInsertTestSql =
    "INSERT INTO skill_tests (skill_id, name, prompt, extra_skills, criteria) VALUES (?, ?, ?, "
    "?, ?)";
inline constexpr std::string_view kDeleteChildSql[] = {
    "DELETE FROM skill_topics WHERE skill_id = ?", "DELETE FROM skill_tags WHERE skill_id = ?",
    "DELETE FROM skill_scopes WHERE skill_id = ?"};

// The current time in UTC as RFC 3339 with whole seconds: "2024-05-01T12:00:00Z".
std::string FormatIndexedAt(std::time_t when);

// A scope with its classification, worked out once for all the skills that share it.
struct ClassifiedScope {
  std::string scope;
  scope::Class cls;
};

// One skill's row and child rows, by reference.
struct SkillRow {
  std::string_view path;
  std::string_view content;
  std::string_view name;
  std::string_view description;
  std::string_view package_name;
  std::string_view package_version;
  std::string_view visibility;
  std::string_view source_type;
  std::span<const std::string> topics;
  std::span<const std::string> tags;
  std::span<const ClassifiedScope> scopes;
};

class BulkWriter {
 public:
  // Writes through `registry`, whose refresh transaction must be open and stay open while the
  // writer lives.
  explicit BulkWriter(Registry& registry);
  BulkWriter(const BulkWriter&) = delete;
  BulkWriter& operator=(const BulkWriter&) = delete;
  ~BulkWriter();

  static constexpr size_t kStatementCount = 9;

  // Inserts the skill, or replaces the one stored under the same path (its row and id stay,
  // its child rows are replaced); returns the row id. Fails with "inserting skill
  // <path>: <reason>" when the skill row cannot be written, with the bare database error when a
  // child row cannot.
  Result<int64_t> InsertSkill(const SkillRow& row);
  // Fails with the bare database error.
  Result<void> InsertTestScenario(int64_t skill_id, const skilltest::TestScenario& scenario);

 private:
  enum Which {
    kInsert,
    kUpsert,
    kTopic,
    kTag,
    kScope,
    kTest,
    kDeleteTopics,
    kDeleteTags,
    kDeleteScopes,
  };

  Result<sqlite3_stmt*> Statement(Which which);
  // Binds the nine columns of the skill row; false when a value cannot be bound.
  bool BindSkill(sqlite3_stmt* stmt, const SkillRow& row);
  // The row id of a new row, or nullopt when the path is stored already; the error of any
  // other failure.
  Result<std::optional<int64_t>> InsertNew(const SkillRow& row);
  Result<int64_t> Upsert(const SkillRow& row);
  // Runs a bound statement to its end and resets it; the database error on failure.
  Result<void> Run(sqlite3_stmt* stmt);
  Result<void> InsertValues(Which which, int64_t id, std::span<const std::string> values);
  Result<void> InsertChildren(int64_t id, const SkillRow& row);
  const std::string& IndexedAt();

  Registry& registry_;
  sqlite3_stmt* statements_[kStatementCount] = {};
  std::time_t indexed_second_ = -1;
  std::string indexed_at_;
};

}  // namespace quindle::registry
