// Writing the registry's content: clearing, inserting skills and test scenarios, and the scope
// classification that the path lookup relies on.

#include "registry/refresh.hpp"

#include <algorithm>
#include <ctime>
#include <map>
#include <string>

#include "base/text.hpp"
#include "linker/linker.hpp"
#include "registry/stmt.hpp"
#include "scanner/scanner.hpp"
#include "validator/validator.hpp"

namespace quindle::registry {

namespace {

constexpr char kClearScript[] =
    "\n\t\tDELETE FROM skill_tests;\n\t\tDELETE FROM skill_scopes;\n\t\tDELETE FROM skill_tags;"
    "\n\t\tDELETE FROM skill_topics;\n\t\tDELETE FROM skills;\n\t";

constexpr std::string_view kUpsertSkill =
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

// The current time in UTC as RFC 3339 with whole seconds: "2024-05-01T12:00:00Z".
std::string IndexedAt() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char buf[32];
  size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return std::string(buf, n);
}

Result<int64_t> UpsertSkill(Registry& registry, const Skill& skill) {
  auto stmt = Stmt::Prepare(registry, kUpsertSkill);
  if (!stmt) return Forward(stmt);
  stmt->Bind(skill.path)
      .Bind(skill.content)
      .BindNullable(skill.name)
      .BindNullable(skill.description)
      .BindNullable(skill.package_name)
      .BindNullable(skill.package_version)
      .Bind(skill.visibility)
      .Bind(skill.source_type)
      .Bind(IndexedAt());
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
    for (std::string_view sql : {"DELETE FROM skill_topics WHERE skill_id = ?",
                                 "DELETE FROM skill_tags WHERE skill_id = ?",
                                 "DELETE FROM skill_scopes WHERE skill_id = ?"}) {
      const Arg args[] = {*id};
      if (auto done = Exec(registry, sql, args); !done) return Forward(done);
    }
  }
  if (auto done = InsertValues(registry, "INSERT INTO skill_topics (skill_id, topic) VALUES (?, ?)",
                               *id, skill.topics);
      !done) {
    return Forward(done);
  }
  if (auto done = InsertValues(registry, "INSERT INTO skill_tags (skill_id, tag) VALUES (?, ?)",
                               *id, skill.tags);
      !done) {
    return Forward(done);
  }
  for (const std::string& scope : skill.scopes) {
    ScopeClass cls = ClassifyScope(scope);
    const Arg args[] = {*id, std::string_view(scope), std::string_view(cls.path_prefix),
                        std::string_view(cls.pattern_type)};
    if (auto done = Exec(registry,
                         "INSERT INTO skill_scopes (skill_id, scope, path_prefix, pattern_type) "
                         "VALUES (?, ?, ?, ?)",
                         args);
        !done) {
      return Forward(done);
    }
  }
  return *id;
}

// The characters that make a scope a pattern rather than a literal path. Brackets and braces
// count: a scope such as "packages/{web,api}/**" must be matched as a glob, not looked up as
// the literal text.
bool HasPatternChar(std::string_view s) {
  return s.find_first_of("*?[{") != std::string_view::npos;
}

}  // namespace

Result<void> ClearTx(Transaction& tx) {
  return ExecScript(tx.registry(), kClearScript);
}

Result<int64_t> InsertSkillTx(Transaction& tx, const Skill& skill) {
  return InsertSkill(tx.registry(), skill);
}

Result<void> InsertTestScenarioTx(Transaction& tx, int64_t skill_id,
                                  const validator::TestScenario& scenario) {
  auto stmt = Stmt::Prepare(tx.registry(),
                            "INSERT INTO skill_tests (skill_id, name, prompt, extra_skills, "
                            "criteria) VALUES (?, ?, ?, ?, ?)");
  if (!stmt) return Forward(stmt);
  stmt->Bind(skill_id)
      .Bind(scenario.name)
      .Bind(scenario.prompt)
      .BindNullable(text::Join(scenario.extra_skills, ","))
      .Bind(text::Join(scenario.criteria, "\n"));
  return stmt->Run();
}

ScopeClass ClassifyScope(std::string_view scope) {
  std::string s = text::ReplaceAll(scope, "\\", "/");
  if (s == "**") return {"universal", ""};
  if (!HasPatternChar(s)) return {"exact", s};
  if (s.ends_with("/**")) {
    std::string_view dir = std::string_view(s).substr(0, s.size() - 3);
    if (!HasPatternChar(dir)) return {"prefix", std::string(dir) + "/"};
  }
  size_t first = s.find_first_of("*?[{");
  size_t slash = s.rfind('/', first);
  return {"glob", slash == std::string::npos ? "" : s.substr(0, slash + 1)};
}

std::string FormatErrors(const std::vector<Error>& errors) {
  std::string out;
  for (const Error& e : errors) out += "  • " + e.message + "\n";
  return out;
}

namespace {

Skill ToSkill(const linker::LinkedSkill& l) {
  Skill s;
  s.path = l.rel_path;
  s.content = l.body;
  s.name = l.frontmatter.name;
  s.description = l.frontmatter.description;
  s.package_name = l.package_name;
  s.package_version = l.package_version;
  s.visibility = l.visibility;
  s.source_type = l.source_type;
  s.topics = l.frontmatter.topics;
  s.tags = l.frontmatter.tags;
  s.scopes = l.scopes;
  return s;
}

}  // namespace

Result<RefreshResult> Refresh(Registry& registry, const config::Config& config,
                              const std::string& repo_root, bool include_dev, bool dry_run) {
  auto scan = scanner::Scanner::New(repo_root, config, include_dev).Scan();
  if (!scan) return Wrapped(scan, "scan failed");
  RefreshResult result;
  result.errors = scan->errors;
  const std::vector<linker::LinkedSkill> linked = linker::Linker::New(repo_root, config).Link(*scan);

  // Test files by the path of the skill they test, each group in scan order. A file met more
  // than once (a package reached through several boundaries) holds its scenarios once.
  std::map<std::string, std::vector<std::string>> tests;
  for (const auto* files : {&scan->repo_skills, &scan->dep_skills}) {
    for (const scanner::SkillFile& f : *files) {
      if (!f.is_test) continue;
      std::vector<std::string>& group = tests[f.test_for];
      if (std::find(group.begin(), group.end(), f.abs_path) == group.end()) {
        group.push_back(f.abs_path);
      }
    }
  }

  if (dry_run) {
    for (const linker::LinkedSkill& l : linked) {
      if (!l.is_test) ++result.skills_added;
    }
    for (const auto& [test_for, files] : tests) {
      for (const std::string& file : files) {
        if (auto parsed = validator::ParseTestFile(file)) {
          result.tests_added += static_cast<int64_t>(parsed->file.scenarios.size());
        }
      }
    }
    return result;
  }

  auto tx = registry.Begin();
  if (!tx) return Wrapped(tx, "starting refresh transaction");
  // From here on an early return rolls the transaction back: the old content stays.
  if (auto r = ClearTx(*tx); !r) return Wrapped(r, "clearing registry");
  std::map<std::string, int64_t> ids;
  for (const linker::LinkedSkill& l : linked) {
    if (l.is_test) continue;
    auto id = InsertSkillTx(*tx, ToSkill(l));
    if (!id) {
      return Wrapped(id, "inserting skill " + l.rel_path + " (refresh rolled back, registry unchanged)");
    }
    ids[l.rel_path] = *id;
    ++result.skills_added;
  }
  for (const auto& [test_for, files] : tests) {
    auto id = ids.find(test_for);
    if (id == ids.end()) continue;
    for (const std::string& file : files) {
      auto parsed = validator::ParseTestFile(file);
      if (!parsed) {
        result.errors.push_back(parsed.error().Wrap("parsing test " + file));
        continue;
      }
      for (const validator::TestScenario& scenario : parsed->file.scenarios) {
        if (auto r = InsertTestScenarioTx(*tx, id->second, scenario); !r) {
          return Wrapped(r, "inserting test scenario for " + test_for +
                                " (refresh rolled back, registry unchanged)");
        }
        ++result.tests_added;
      }
    }
  }
  if (auto r = tx->Commit(); !r) return Wrapped(r, "committing refresh");
  return result;
}

}  // namespace quindle::registry
