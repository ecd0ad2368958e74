/*
 * Links hand-built scans, and one scan of a real temporary tree, and compares each outcome as a
 * whole. Repo and Dep build the scanned skills, Link runs the linker over them, and Describe
 * flattens the result to one string per skill, so a single ElementsAre checks which skills are
 * kept, their order and the order of their scopes. The rule numbers given to Repo are positions in
 * the list given to ConfigOf, so the two must be kept in step.
 */
#include "linker/linker.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "linker/link_test_util.hpp"
#include "tests/support/temp_dir.hpp"

namespace quindle::linker {
namespace {

using quindle::testing::TempDir;
using scanner::SkillFile;
using ::testing::ElementsAre;
using Scopes = std::vector<std::string>;

// Rules in these tests are written as scope, listed skills, dependency boundary; the rest of the
// configuration keeps its defaults.
config::Config ConfigOf(std::vector<config::Rule> rules) {
  config::Config cfg;
  cfg.rules = std::move(rules);
  return cfg;
}

SkillFile Repo(std::string rel, std::vector<size_t> rules = {}) {
  SkillFile s;
  s.rel_path = rel;
  s.rules = std::move(rules);
  s.visibility = "repo";
  s.source_type = "repo";
  if (rel.ends_with(".test.md")) {
    s.is_test = true;
    // The suffix ".test.md" is 8 characters long, so "skills/x.test.md" is cut to "skills/x" and
    // becomes the test for "skills/x.md".
    s.test_for = rel.substr(0, rel.size() - 8) + ".md";
  }
  return s;
}

SkillFile Dep(std::string rel, std::string visibility, std::string boundary,
              std::string package_root) {
  // Going through Repo keeps its test-file detection, so a dependency path ending in ".test.md" is
  // marked as a test too; the visibility and source type it sets are then overwritten.
  SkillFile s = Repo(std::move(rel));
  s.visibility = std::move(visibility);
  s.source_type = "dependency";
  s.dependency_boundary = std::move(boundary);
  s.package_root = std::move(package_root);
  return s;
}

// "path: scope, scope" per linked skill, for whole-result comparisons.
std::vector<std::string> Describe(const std::vector<LinkedSkill>& linked) {
  std::vector<std::string> out;
  for (const LinkedSkill& l : linked) {
    std::string line = l.rel_path + ":";
    // The first scope follows a space and later ones a comma, so a skill without scopes stays
    // "path:" with nothing after the colon.
    for (size_t i = 0; i < l.scopes.size(); ++i) line += (i ? ", " : " ") + l.scopes[i];
    out.push_back(line);
  }
  return out;
}

TEST(LinkerTest, RepoSkillsTakeTheScopesOfTheRulesThatListThem) {
  // The linker does not read the skill lists in these rules; only the numbers in the scan below
  // tie a file to a rule. So "missing.md", which no scanned file carries, leaves no trace in the
  // result.
  Linker linker = Linker::New(ConfigOf({{"**", {"a.md", "skills/x.test.md"}, ""},
                                        {"packages/app/**", {"a.md", "b.md"}, ""},
                                        {"**", {"b.md", "missing.md"}, ""}}));
  scanner::ScanResult scan;
  // The rules that reached each file; a path met twice collects the rules of both.
  scan.repo_skills = {Repo("a.md", {0}),    Repo("skills/x.test.md", {0}), Repo("a.md", {1}),
                      Repo("b.md", {2, 1}), Repo("skills/x.test.md", {0}), Repo("b.md", {1})};
  std::vector<LinkedSkill> linked = Link(linker, scan);
  EXPECT_THAT(Describe(linked), ElementsAre("a.md: **, packages/app/**", "skills/x.test.md:",
                                            "b.md: packages/app/**, **", "skills/x.test.md:"));
  EXPECT_TRUE(linked[1].is_test);
  EXPECT_EQ(linked[1].test_for, "skills/x.md");
}

TEST(LinkerTest, PublicSkillsTakeEveryScopeOfTheirBoundaryHoweverWritten) {
  // Four of the five rules name one directory in different spellings, and the first and fourth
  // also share a scope, so that boundary ends up with three scopes in rule order. The packages/web
  // rule must contribute nothing.
  Linker linker = Linker::New(ConfigOf({{"packages/app/**", {}, "packages/app"},
                                        {"packages/shared/**", {}, "packages/app/"},
                                        {"docs/**", {}, "./packages/app"},
                                        {"packages/app/**", {}, "packages//app"},
                                        {"web/**", {}, "packages/web"}}));
  scanner::ScanResult scan;
  // a.md takes its boundary's scopes, the private skills only their package's directory, and the
  // test file none. orphan.md has a boundary that no rule names and odd.md a visibility that is
  // neither public nor private; both are still linked, without scopes.
  scan.dep_skills = {
      Dep("node_modules/p/quindle/public/a.md", "public", "packages/app/", "node_modules/p"),
      Dep("node_modules/p/quindle/public/a.test.md", "public", "packages/app/", "node_modules/p"),
      Dep("node_modules/p/quindle/private/c.md", "private", "packages/app/", "node_modules/p"),
      Dep("node_modules/@acme/q/quindle/private/d.md", "private", "packages/app",
          "node_modules/@acme/q"),
      Dep("node_modules/p/quindle/public/orphan.md", "public", "elsewhere", "node_modules/p"),
      Dep("odd.md", "other", "packages/app", "node_modules/p"),
  };
  EXPECT_THAT(Describe(Link(linker, scan)),
              ElementsAre("node_modules/p/quindle/public/a.md: packages/app/**, "
                          "packages/shared/**, docs/**",
                          "node_modules/p/quindle/public/a.test.md:",
                          "node_modules/p/quindle/private/c.md: node_modules/p/**",
                          "node_modules/@acme/q/quindle/private/d.md: node_modules/@acme/q/**",
                          "node_modules/p/quindle/public/orphan.md:", "odd.md:"));
}

// A workspace member's skill that a rule lists as well is one skill: the listing keeps it, with
// the scopes of both.
TEST(LinkerTest, ADependencySkillARuleListsIsLinkedOnceWithBothScopes) {
  Linker linker = Linker::New(ConfigOf({{"docs/**", {"packages/ui/skills/a/SKILL.md"}, ""},
                                        {"packages/web/**", {}, "packages/web"}}));
  scanner::ScanResult scan;
  scan.repo_skills = {Repo("packages/ui/skills/a/SKILL.md", {0})};
  SkillFile shipped =
      Dep("packages/ui/skills/a/SKILL.md", "public", "packages/web", "node_modules/@acme/ui");
  shipped.workspace_dir = "packages/ui";
  scan.dep_skills = {shipped, shipped, Dep("other.md", "public", "packages/web", "n/o")};
  std::vector<LinkedSkill> linked = Link(linker, scan);
  EXPECT_THAT(Describe(linked),
              ElementsAre("packages/ui/skills/a/SKILL.md: docs/**, packages/web/**, packages/ui/**",
                          "other.md: packages/web/**"));
  // The surviving link still refers to the repository entry, so the source type is that entry's
  // and not "dependency".
  EXPECT_EQ(linked[0].source_type, "repo");
  EXPECT_TRUE(Link(linker, scanner::ScanResult{}).empty());
}

TEST(LinkerTest, VendoredSkillsApplyEverywhereAndWorkspacePackagesWhereTheyLive) {
  Linker linker = Linker::New(ConfigOf({{"src/**", {"listed.md"}, "."}}));
  scanner::ScanResult scan;
  SkillFile vendored = Repo("quindle/vendor/local/v.md");
  // No rule reaches this file, so being vendored is what gives it **. The test file beside it is
  // vendored too and still gets no scopes.
  vendored.vendored = true;
  SkillFile vendored_test = Repo("quindle/vendor/local/v.test.md");
  vendored_test.vendored = true;
  scan.repo_skills = {Repo("listed.md", {0}), vendored, vendored_test};
  SkillFile priv =
      Dep("node_modules/@acme/ui/quindle/private/p.md", "private", ".", "node_modules/@acme/ui");
  priv.workspace_dir = "packages/ui";
  SkillFile pub =
      Dep("node_modules/@acme/ui/quindle/public/q.md", "public", ".", "node_modules/@acme/ui");
  pub.workspace_dir = "packages/ui";
  SkillFile self =
      Dep("node_modules/self/quindle/private/s.md", "private", ".", "node_modules/self");
  self.workspace_dir = ".";
  scan.dep_skills = {priv, pub, self};
  EXPECT_THAT(Describe(Link(linker, scan)),
              ElementsAre("listed.md: src/**", "quindle/vendor/local/v.md: **",
                          "quindle/vendor/local/v.test.md:",
                          "node_modules/@acme/ui/quindle/private/p.md: node_modules/@acme/ui/**, "
                          "packages/ui/**",
                          "node_modules/@acme/ui/quindle/public/q.md: src/**, packages/ui/**",
                          "node_modules/self/quindle/private/s.md: node_modules/self/**, **"));
}

// Two boundaries resolve the same package hoisted to the root node_modules: the scan meets
// its files twice, the link gives each file once with the scopes of both boundaries.
TEST(LinkerTest, AHoistedPackageReachedThroughTwoBoundariesIsLinkedOnce) {
  // Both packages depend on shared, which sits once under the root node_modules. Only packages/web
  // depends on solo, so solo's scopes show what that boundary gives by itself.
  TempDir repo;
  repo.Write("packages/app/package.json", R"({"dependencies": {"shared": "*"}})");
  repo.Write("packages/web/package.json", R"({"dependencies": {"shared": "*", "solo": "*"}})");
  repo.Write("node_modules/shared/package.json", R"({"name": "shared", "quindle": true})");
  repo.Write("node_modules/shared/quindle/public/s.md", "S");
  repo.Write("node_modules/shared/quindle/private/p.md", "P");
  repo.Write("node_modules/solo/package.json", R"({"name": "solo", "quindle": true})");
  repo.Write("node_modules/solo/quindle/public/o.md", "O");
  repo.Write("skills/repo.md", "R");
  config::Config cfg = ConfigOf({{"**", {"skills/repo.md"}, ""},
                                 {"packages/app/**", {}, "packages/app"},
                                 {"packages/web/**", {}, "packages/web/"},
                                 {"apps/**", {}, "./packages/web"}});
  auto scan = scanner::test_util::ScanAll(scanner::Scanner::New(repo.path(), cfg, false));
  ASSERT_TRUE(scan);
  // The message after << is evaluated only when the assertion fails, so errors[0] is not touched
  // while the list is empty.
  ASSERT_TRUE(scan->errors.empty()) << scan->errors[0].message;
  // Two files of shared met through two boundaries make 4, and the one file of solo makes 5. This
  // proves that the scan did produce duplicates for the linker to merge.
  ASSERT_EQ(scan->dep_skills.size(), 5u);  // shared twice, solo once
  // The linker gets the same configuration as the scanner, because the rule numbers in the scan
  // are positions in that rule list.
  EXPECT_THAT(Describe(Link(Linker::New(cfg), *scan)),
              ElementsAre("skills/repo.md: **",
                          "node_modules/shared/quindle/public/s.md: packages/app/**, "
                          "packages/web/**, apps/**",
                          "node_modules/shared/quindle/private/p.md: node_modules/shared/**",
                          "node_modules/solo/quindle/public/o.md: packages/web/**, apps/**"));
}

}  // namespace
}  // namespace quindle::linker
