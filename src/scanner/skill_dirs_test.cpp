#include "scanner/skill_dirs.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace quindle::scanner {
namespace {

using quindle::testing::TempDir;
using skilltest::Issue;
using ::testing::ElementsAre;

config::Config ConfigOf(std::vector<std::string> skills) {
  config::Config cfg;
  cfg.rules.push_back(config::Rule{"**", std::move(skills), ""});
  return cfg;
}

std::vector<std::string> Paths(const TempDir& repo, const std::vector<skilltest::SkillDir>& dirs) {
  std::vector<std::string> out;
  for (const auto& d : dirs)
    out.push_back(d.path == repo.path() ? "." : d.path.substr(repo.path().size() + 1));
  return out;
}

TEST(CollectSkillDirsTest, EachEntryNamesWhatItStandsFor) {
  TempDir repo;
  repo.Write("skills/a.md", "");
  repo.Write("docs/guide.md", "");
  repo.Write(".claude/CLAUDE.md", "");
  repo.Write(".claude/skills/x/SKILL.md", "");
  repo.Write("guides/sub/g.md", "");
  repo.Write("quindle/vendor/example.com/v.md", "");
  repo.Write("packages/lib/quindle/public/p.md", "");
  config::Config cfg = ConfigOf({"docs", ".claude/skills/*/SKILL.md", "guides/sub/g.md",
                                 "missing/*.md", "../outside.md", "skills/*.md"});
  EXPECT_THAT(Paths(repo, CollectSkillDirs(repo.path(), cfg)),
              ElementsAre("skills", "docs", ".claude/skills", "guides/sub", "quindle/vendor",
                          "packages/lib/quindle/public"));
}

// A pattern's directory is checked as the scan reads it: only its matches and their test
// files are reported, and a directory that is also named whole is checked whole.
TEST(CollectSkillDirsTest, APatternNarrowsWhatIsValidated) {
  TempDir repo;
  repo.Write(".claude/skills/README.md", "");
  repo.Write(".claude/skills/x/SKILL.md", "");
  repo.Write(".claude/skills/x/references/r.md", "");
  repo.Write(".claude/skills/y/SKILL.md", "");
  repo.Write(".claude/skills/y/SKILL.test.md", "# Tests: SKILL.md\n");
  auto narrowed = skilltest::ValidateAll(
      CollectSkillDirs(repo.path(), ConfigOf({".claude/skills/*/SKILL.md"})));
  ASSERT_TRUE(narrowed) << narrowed.error().message;
  EXPECT_THAT(*narrowed,
              ElementsAre(Issue{"SKILL.test.md", "no validation scenarios found",
                                skilltest::Level::kWarning},
                          Issue{"x/SKILL.md", "missing test file", skilltest::Level::kWarning}));
  auto whole = skilltest::ValidateAll(
      CollectSkillDirs(repo.path(), ConfigOf({".claude/skills/*/SKILL.md", ".claude/skills"})));
  ASSERT_TRUE(whole) << whole.error().message;
  EXPECT_THAT(*whole,
              ElementsAre(Issue{"SKILL.test.md", "no validation scenarios found",
                                skilltest::Level::kWarning},
                          Issue{"README.md", "missing test file", skilltest::Level::kWarning},
                          Issue{"x/SKILL.md", "missing test file", skilltest::Level::kWarning}));
}

TEST(CollectQuindlePackageDirsTest, FindsExportDirectoriesOfPackagesDevelopedHere) {
  TempDir repo;
  repo.Write("packages/lib/quindle/public/p.md", "");
  repo.Write("packages/lib/quindle/private/q.md", "");
  repo.Write("packages/lib/quindle/notes/n.md", "");
  repo.Write("node_modules/x/quindle/public/dep.md", "");
  repo.Write(".git/quindle/public/g.md", "");
  EXPECT_THAT(CollectQuindlePackageDirs(repo.path()),
              ElementsAre(repo.Path("packages/lib/quindle/private"),
                          repo.Path("packages/lib/quindle/public")));
}

}  // namespace
}  // namespace quindle::scanner
