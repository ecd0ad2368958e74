// The refresh reads skill files on several threads and writes each skill as its file arrives;
// nothing it stores or reports may depend on that. A repository with every kind of skill,
// scope, package and problem is refreshed with one reading thread, with several, and by the
// plain sequence the refresh streams (scan everything, link, insert one skill at a time); all
// must agree on every row, on the AGENTS.md section and on the problem list.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "agents/agents.hpp"
#include "agents/catalog_registry.hpp"
#include "linker/link_test_util.hpp"
#include "refresh/refresh.hpp"
#include "registry/registry.hpp"
#include "registry/search.hpp"
#include "registry/search_index.hpp"
#include "registry/signature.hpp"
#include "registry/writer.hpp"
#include "skilltest/test_file.hpp"
#include "tests/support/temp_dir.hpp"

namespace quindle::agents {
namespace {

using quindle::testing::TempDir;

std::string Flat(int i) {
  return "---\nname: \"Skill " + std::to_string(i) + "\"\ndescription: Case " + std::to_string(i) +
         " of the api area.\ntopics: [api, t" + std::to_string(i % 7) +
         "]\ntags: [new]\n---\n\n# Skill " + std::to_string(i) + "\n\nBody.\n";
}

// Frontmatter of every shape: flat blocks, blocks only the YAML decoder reads, none at all,
// and broken ones, spread over enough files to keep several readers busy.
std::string ManySkill(int i) {
  if (i % 70 == 0) return "---\n\n---\nan empty block does not parse\n";
  switch (i % 5) {
    case 0:
      return "No frontmatter at all.\n";
    case 1:
      return "---\nname: Block list\ntopics:\n  - x\n  - y\n---\nBody\n";
    case 2:
      return "---\ndescription: \"escaped \\\"quote\\\"\" # comment\n---\r\nCRLF body\r\n";
    default:
      return Flat(i);
  }
}

std::string TestFile(std::string_view skill, int i) {
  if (i % 50 == 0) return "no heading at all\n";
  if (i % 30 == 0) return "# Tests: other.md\n\n## Validation: Broken\nPrompt: p\n";
  return "# Tests: " + std::string(skill) + "\n\n## Validation: Basic\nPrompt: What about " +
         std::to_string(i) + "?\nSkills: a.md, , b.md\nSuccess criteria:\n  - Answers it\n" +
         "\n## Validation: Second\nPrompt: Again?\nSuccess criteria:\n  - One\n  - Two\n";
}

void WriteRepository(const TempDir& repo) {
  for (int i = 0; i < 600; ++i) {
    const std::string name = "s" + std::to_string(i) + ".md";
    repo.Write("skills/many/" + name, ManySkill(i));
    // Paired with skills that have a block: a walk passes over those without one.
    if (i % 10 == 1) {
      repo.Write("skills/many/s" + std::to_string(i) + ".test.md", TestFile(name, i));
    }
  }
  repo.Write("skills/a.md", Flat(1000));
  repo.Write("skills/a.test.md", TestFile("a.md", 1));
  repo.Write("skills/b.md", "---\nname: b\nname: again\n---\nduplicate key\n");
  repo.Write("skills/x.md", Flat(1001));
  repo.Write("skills/bin.md", std::string("binary\0data", 11));
  repo.Write("skills/orphan.test.md", TestFile("orphan.md", 2));
  repo.Write("skills/glob/g1.md", Flat(1002));
  repo.Write("skills/glob/g2.md", Flat(1003));
  repo.Write("skills/folders/pdf/SKILL.md", "---\ndescription: PDF forms\n---\nPDF\n");
  repo.Write("skills/folders/pdf/SKILL.test.md", TestFile("SKILL.md", 3));
  repo.Write("skills/folders/pdf/references/forms.md", "supporting, not a skill");
  repo.Write("quindle/vendor/example.com/v/v.md", Flat(1004));
  repo.Write("quindle/vendor/example.com/v/v.test.md", TestFile("v.md", 4));
  repo.Write("quindle/vendor/local/broken.md", "---\ntopics: auth\n---\n");

  repo.Write("package.json",
             R"({"name": "root", "dependencies": {"pkg-a": "1", "@scope/pkg-b": "1",
                 "pkg-folders": "1", "pkg-broken": "1", "pkg-missing": "1"},
                 "devDependencies": {"pkg-dev": "1"}})");
  repo.Write("apps/web/package.json", R"({"name": "web", "dependencies": {"pkg-a": "1"}})");
  repo.Write("node_modules/pkg-a/package.json",
             R"({"name": "pkg-a", "version": "1.0.0", "quindle": true})");
  repo.Write("node_modules/pkg-a/quindle/public/a.md", Flat(2000));
  repo.Write("node_modules/pkg-a/quindle/public/a.test.md", TestFile("a.md", 5));
  repo.Write("node_modules/pkg-a/quindle/public/sub/b.md", Flat(2001));
  repo.Write("node_modules/pkg-a/quindle/public/bad.md", "---\nname: [a, b]\n---\n");
  repo.Write("node_modules/pkg-a/quindle/private/c.md", Flat(2002));
  repo.Write("node_modules/@scope/pkg-b/package.json",
             R"({"name": "@scope/pkg-b", "version": "2.0.0", "quindle": {"path": "docs"}})");
  repo.Write("node_modules/@scope/pkg-b/docs/x.md", Flat(2003));
  repo.Write("node_modules/pkg-folders/package.json",
             R"({"name": "pkg-folders", "version": "3.0.0"})");
  repo.Write("node_modules/pkg-folders/skills/tool/SKILL.md", "Tool skill without a block\n");
  repo.Write("node_modules/pkg-broken/package.json", "{not json");
  repo.Write("node_modules/pkg-dev/package.json",
             R"({"name": "pkg-dev", "version": "0.1.0", "quindle": true})");
  repo.Write("node_modules/pkg-dev/quindle/private/dev.md", Flat(2004));
}

config::Config RepositoryConfig() {
  config::Config cfg;
  // The many skills once more, one by one and in another order, with a few that are missing:
  // enough entries that several threads check them.
  std::vector<std::string> listed;
  for (int i = 599; i >= 0; --i) {
    listed.push_back("skills/many/s" + std::to_string(i) + (i % 10 == 9 ? ".test.md" : ".md"));
    if (i % 100 == 1) listed.push_back("skills/many/gone" + std::to_string(i) + ".md");
  }
  cfg.catalog_cutoff = 100000;  // list every skill in the section
  cfg.rules = {
      {"**",
       {"skills/a.md", "skills/missing.md", "./skills/a.md", "skills/b.md", "skills/bin.md",
        "../outside.md", "skills/a.test.md", "skills/orphan.test.md", "skills/glob/*.md",
        "skills/none/*.md", "skills/folders/*/SKILL.md", "node_modules/pkg-a/quindle/public/a.md"},
       ""},
      {"packages/many/**", {"skills/many", "skills/x.md"}, ""},
      {"src/index.ts", {"skills/x.md", "skills/a.md"}, ""},
      {"src/**/*.ts", {"skills/glob/g1.md"}, ""},
      {"src/{a,b}/**", {"skills/glob/g2.md", "skills/bin.md"}, ""},
      {"lib\\util\\**", {"skills/x.md"}, "."},
      {"apps/web/**", {}, "apps/web"},
      {"packages/app/**", {}, "./"},
      {"packages/listed/**", listed, ""},
  };
  return cfg;
}

// A registry filled the plain way: the whole scan in memory, linked, and each skill and
// scenario inserted on its own; or, in a dry run, only counted.
Result<refresh::Summary> ReferenceRefresh(registry::Registry& reg, const config::Config& cfg,
                                          const std::string& root, bool dry_run) {
  auto scan = scanner::test_util::ScanAll(scanner::Scanner::New(root, cfg, true));
  if (!scan) return Forward(scan);
  refresh::Summary result;
  result.errors = scan->errors;
  const auto linked = linker::Link(linker::Linker::New(cfg), *scan);
  std::map<std::string, std::vector<std::string>> tests;
  for (const auto* files : {&scan->repo_skills, &scan->dep_skills}) {
    for (const scanner::SkillFile& f : *files) {
      if (!f.is_test) continue;
      auto& group = tests[f.test_for];
      if (std::find(group.begin(), group.end(), f.abs_path) == group.end()) {
        group.push_back(f.abs_path);
      }
    }
  }
  if (dry_run) {
    for (const linker::LinkedSkill& l : linked) result.skills_added += l.is_test ? 0 : 1;
    for (const auto& [test_for, files] : tests) {
      for (const std::string& file : files) {
        if (auto parsed = skilltest::ParseTestFile(file)) {
          result.tests_added += static_cast<int64_t>(parsed->file.scenarios.size());
        }
      }
    }
    return result;
  }
  auto tx = reg.Begin();
  if (!tx) return Forward(tx);
  if (auto r = registry::ClearTx(*tx); !r) return Forward(r);
  std::map<std::string, int64_t> ids;
  for (const linker::LinkedSkill& l : linked) {
    if (l.is_test) continue;
    registry::Skill s;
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
    auto id = registry::InsertSkillTx(*tx, s);
    if (!id) return Forward(id);
    ids[l.rel_path] = *id;
    ++result.skills_added;
  }
  for (const auto& [test_for, files] : tests) {
    auto id = ids.find(test_for);
    if (id == ids.end()) continue;
    for (const std::string& file : files) {
      auto parsed = skilltest::ParseTestFile(file);
      if (!parsed) return Forward(parsed);
      for (const skilltest::TestScenario& s : parsed->file.scenarios) {
        const registry::TestScenario scenario{s.name, s.prompt, s.extra_skills, s.criteria};
        if (auto r = registry::InsertTestScenarioTx(*tx, id->second, scenario); !r) {
          return Forward(r);
        }
        ++result.tests_added;
      }
    }
  }
  if (auto r = tx->Commit(); !r) return Forward(r);
  return result;
}

std::string Rows(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql;
  std::string out;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
      out += text == nullptr ? "NULL" : "'" + std::string(text) + "'";
      out += c + 1 < sqlite3_column_count(stmt) ? "|" : "\n";
    }
  }
  sqlite3_finalize(stmt);
  return out;
}

// Every table in insertion order, each child row under its skill's path, so registries
// filled after different histories (and so with other ids) still compare.
std::string Tables(registry::Registry& reg) {
  sqlite3* db = reg.db();
  std::string out = Rows(db,
                         "SELECT path, content, name, description, package_name, package_ver, "
                         "visibility, source_type FROM skills ORDER BY id");
  out += Rows(db,
              "SELECT s.path, c.topic FROM skill_topics c JOIN skills s ON s.id = c.skill_id "
              "ORDER BY c.rowid");
  out += Rows(db,
              "SELECT s.path, c.tag FROM skill_tags c JOIN skills s ON s.id = c.skill_id "
              "ORDER BY c.rowid");
  out += Rows(db,
              "SELECT s.path, c.scope, c.path_prefix, c.pattern_type FROM skill_scopes c "
              "JOIN skills s ON s.id = c.skill_id ORDER BY c.rowid");
  out += Rows(db,
              "SELECT s.path, t.name, t.prompt, t.extra_skills, t.criteria FROM skill_tests t "
              "JOIN skills s ON s.id = t.skill_id ORDER BY t.id");
  return out;
}

// The whole content of the search index (every word with its row, column and place).
std::string SearchWords(registry::Registry& reg) {
  sqlite3_exec(reg.db(),
               "CREATE VIRTUAL TABLE IF NOT EXISTS temp.search_words USING "
               "fts5vocab(main, skill_search, instance)",
               nullptr, nullptr, nullptr);
  return Rows(reg.db(), "SELECT term, doc, col, offset FROM temp.search_words ORDER BY 1, 2, 3, 4");
}

// The refresh fills the search index as it writes; it must be current and hold what a rebuild
// from the stored rows would.
void ExpectIndexOfTheRows(registry::Registry& reg) {
  EXPECT_TRUE(registry::SearchIndexCurrent(reg).value_or(false));
  const std::string left = SearchWords(reg);
  EXPECT_THAT(left, ::testing::HasSubstr("'api'"));
  auto tx = reg.Begin();
  ASSERT_TRUE(tx.has_value());
  ASSERT_TRUE(registry::RebuildSearchIndex(*tx).has_value());
  EXPECT_EQ(left, SearchWords(reg));
}  // rolled back

struct Output {
  std::string problems;
  int64_t skills_added = 0;
  int64_t tests_added = 0;
  std::string tables;
  std::string signature;
  std::string section;
};

Output Capture(registry::Registry& reg, const Result<refresh::Summary>& result,
               const config::Config& cfg) {
  Output out;
  EXPECT_TRUE(result.has_value()) << result.error().message;
  if (!result) return out;
  out.problems = refresh::FormatErrors(result->errors);
  out.skills_added = result->skills_added;
  out.tests_added = result->tests_added;
  out.tables = Tables(reg);
  out.signature = registry::Signature(reg).value_or("no signature");
  out.section =
      GenerateSectionWithCutoff(reg, {.cutoff = cfg.catalog_cutoff}).value_or("no section");
  return out;
}

void ExpectSame(const Output& got, const Output& want) {
  EXPECT_EQ(got.problems, want.problems);
  EXPECT_EQ(got.skills_added, want.skills_added);
  EXPECT_EQ(got.tests_added, want.tests_added);
  EXPECT_EQ(got.tables, want.tables);
  EXPECT_EQ(got.signature, want.signature);
  EXPECT_EQ(got.section, want.section);
}

TEST(RefreshOutputTest, EveryThreadCountStoresAndReportsTheSame) {
  TempDir repo;
  WriteRepository(repo);
  const config::Config cfg = RepositoryConfig();
  TempDir dbs;

  auto open = [&](std::string_view name) {
    auto reg = registry::Registry::Open(dbs.Path(name));
    if (!reg) throw std::runtime_error(reg.error().message);
    return std::move(*reg);
  };
  registry::Registry reference = open("reference.db");
  const Output want = Capture(reference, ReferenceRefresh(reference, cfg, repo.path(), false), cfg);
  auto want_dry = ReferenceRefresh(reference, cfg, repo.path(), true);
  ASSERT_TRUE(want_dry.has_value());
  // The repository holds what it should: enough skills to keep several readers busy, test
  // scenarios, and problems of every kind.
  EXPECT_GT(want.skills_added, 600);
  EXPECT_GT(want.tests_added, 50);
  // A dry run also counts the scenarios of test files whose skill is not stored.
  EXPECT_GT(want_dry->tests_added, want.tests_added);
  for (const std::string& problem : std::vector<std::string>{
           "does not exist on disk", "outside the repository", "matches no skill file",
           "binary file", "already defined", "cannot unmarshal", "parsing frontmatter: EOF",
           "reading " + repo.Path("node_modules/pkg-a/quindle/public/bad.md")}) {
    EXPECT_THAT(want.problems, ::testing::HasSubstr(problem));
  }

  for (size_t threads : {1, 2, 4}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    registry::Registry reg = open("threads" + std::to_string(threads) + ".db");
    ExpectSame(Capture(reg, refresh::Run(reg, cfg, repo.path(), {.threads = threads}), cfg), want);
    ExpectIndexOfTheRows(reg);
    const std::vector<int64_t> found = registry::SearchRanked(reg, "api case").value();
    EXPECT_FALSE(found.empty());
    // Without its index the registry is searched through one built from its rows, never
    // through the index of the content it replaced.
    ExpectSame(
        Capture(reg,
                refresh::Run(reg, cfg, repo.path(), {.threads = threads, .search_index = false}),
                cfg),
        want);
    EXPECT_FALSE(registry::SearchIndexCurrent(reg).value_or(true));
    EXPECT_EQ(registry::SearchRanked(reg, "api case").value().size(), found.size());
    // Again into the same registry: cleared and filled anew, with the same content.
    ExpectSame(Capture(reg, refresh::Run(reg, cfg, repo.path(), {.threads = threads}), cfg), want);
    ExpectIndexOfTheRows(reg);

    auto dry = refresh::Run(reg, cfg, repo.path(), {.dry_run = true, .threads = threads});
    ASSERT_TRUE(dry.has_value());
    EXPECT_EQ(refresh::FormatErrors(dry->errors), want.problems);
    EXPECT_EQ(dry->skills_added, want_dry->skills_added);
    EXPECT_EQ(dry->tests_added, want_dry->tests_added);
    // The refresh leaves the handle's own settings as it found them.
    EXPECT_EQ(Rows(reg.db(), "PRAGMA foreign_keys"), "'1'\n");
  }
}

}  // namespace
}  // namespace quindle::agents
