// Writing the registry's content one statement at a time: clearing, inserting skills and test
// scenarios, and the scope classification that the path lookup relies on.

#include <ctime>
#include <string>

#include "base/scope.hpp"
#include "base/text.hpp"
#include "registry/bulk_writer.hpp"
#include "registry/refresh.hpp"
#include "registry/stmt.hpp"
#include "skilltest/test_file.hpp"

namespace quindle::registry {

namespace {

constexpr char kClearScript[] =
    "\n\t\tDELETE FROM skill_tests;\n\t\tDELETE FROM skill_scopes;\n\t\tDELETE FROM skill_tags;"
    "\n\t\tDELETE FROM skill_topics;\n\t\tDELETE FROM skills;\n\t";

Result<int64_t> UpsertSkill(Registry& registry, const Skill& skill) {
  auto stmt = Stmt::Prepare(registry, kUpsertSkillSql);
  if (!stmt) return Forward(stmt);
  stmt->Bind(skill.path)
      .Bind(skill.content)
      .BindNullable(skill.name)
      .BindNullable(skill.description)
      .BindNullable(skill.package_name)
      .BindNullable(skill.package_version)
      .Bind(skill.visibility)
      .Bind(skill.source_type)
      .Bind(FormatIndexedAt(std::time(nullptr)));
  // RETURNING makes every change in the first step; the row only carries the id.
  auto row = stmt->Step();
  if (!row) return Forward(row);
  if (!*row) return Fail("no row id returned");
  return stmt->Int(0);
}

// Whether a skill with this path is stored already (served by the unique index on path).
Result<bool> PathExists(Registry& registry, const std::string& path) {
  const Arg args[] = {std::string_view(path)};
  auto found = QueryInts(registry, "SELECT id FROM skills WHERE path = ?", args);
  if (!found) return Forward(found);
  return !found->empty();
}

Result<void> InsertValues(Registry& registry, std::string_view sql, int64_t id,
                          const std::vector<std::string>& values) {
  for (const std::string& value : values) {
    const Arg args[] = {id, std::string_view(value)};
    if (auto done = Exec(registry, sql, args); !done) return done;
  }
  return {};
}

// Inserts or replaces one skill and its child rows on whatever transaction the handle has
// open.
Result<int64_t> InsertSkill(Registry& registry, const Skill& skill) {
  auto existed = PathExists(registry, skill.path);
  if (!existed) return Wrapped(existed, "inserting skill " + skill.path);
  auto id = UpsertSkill(registry, skill);
  if (!id) return Wrapped(id, "inserting skill " + skill.path);
  // A second skill with the same path within one refresh keeps the row (and id) of the first
  // and replaces its children. A new row has no children yet (AUTOINCREMENT never reuses an
  // id), and the child tables have no index on skill_id, so these deletes, each a scan of a
  // whole table, run only when there can be something to delete.
  if (*existed) {
    for (std::string_view sql : kDeleteChildSql) {
      const Arg args[] = {*id};
      if (auto done = Exec(registry, sql, args); !done) return Forward(done);
    }
  }
  if (auto done = InsertValues(registry, kInsertTopicSql, *id, skill.topics); !done) {
    return Forward(done);
  }
  if (auto done = InsertValues(registry, kInsertTagSql, *id, skill.tags); !done) {
    return Forward(done);
  }
  for (const std::string& scope : skill.scopes) {
    scope::Class cls = scope::Classify(scope);
    const Arg args[] = {*id, std::string_view(scope), std::string_view(cls.path_prefix),
                        scope::KindName(cls.kind)};
    if (auto done = Exec(registry, kInsertScopeSql, args); !done) {
      return Forward(done);
    }
  }
  return *id;
}

}  // namespace

Result<void> ClearTx(Transaction& tx) {
  return ExecScript(tx.registry(), kClearScript);
}

Result<int64_t> InsertSkillTx(Transaction& tx, const Skill& skill) {
  return InsertSkill(tx.registry(), skill);
}

Result<void> InsertTestScenarioTx(Transaction& tx, int64_t skill_id,
                                  const skilltest::TestScenario& scenario) {
  auto stmt = Stmt::Prepare(tx.registry(), kInsertTestSql);
  if (!stmt) return Forward(stmt);
  stmt->Bind(skill_id)
      .Bind(scenario.name)
      .Bind(scenario.prompt)
      .BindNullable(text::Join(scenario.extra_skills, ","))
      .Bind(text::Join(scenario.criteria, "\n"));
  return stmt->Run();
}

std::string FormatErrors(const std::vector<Error>& errors) {
  std::string out;
  for (const Error& e : errors) out += "  • " + e.message + "\n";
  return out;
}

}  // namespace quindle::registry
