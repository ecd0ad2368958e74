/*
 * Runs directory collection and validation against small trees written to a temporary directory
 * and compares the results with ordered matchers, so the order of directories and issues is part
 * of what is checked. Directories that come from CollectSkillDirs carry a repository root: their
 * issues name files below that root, and a loose Markdown file without a frontmatter block is
 * passed over. The ValidateDirectory and ValidateAll tests further down build a SkillDir from a
 * path alone. There, issues are named relative to the checked directory, and even an empty .md
 * file counts as a skill that needs a test.
 */
#include "scanner/skill_dirs.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_dir.hpp"

namespace quindle::scanner {
namespace {

using quindle::testing::TempDir;
using skilltest::Issue;
using skilltest::Level;
using ::testing::ElementsAre;

// Leaves repo_root empty, so FilesOf takes the plain WalkSkillFiles branch. Nothing is dropped for
// not existing either, which CollectSkillDirs would do; the failure tests rely on that.
std::vector<SkillDir> Dirs(std::initializer_list<std::string> paths) {
  std::vector<SkillDir> out;
  for (const std::string& p : paths) out.push_back(SkillDir{.path = p});
  return out;
}

// All entries go into one rule, in the given order, which is the order CollectSkillDirs visits
// them in.
config::Config ConfigOf(std::vector<std::string> skills) {
  config::Config cfg;
  cfg.rules.push_back(config::Rule{"**", std::move(skills), ""});
  return cfg;
}

std::vector<std::string> Paths(const TempDir& repo, const std::vector<SkillDir>& dirs) {
  std::vector<std::string> out;
  // The extra 1 drops the slash after the repository path. The root itself needs its own case:
  // substr from one past the end of the string would throw.
  for (const auto& d : dirs)
    out.push_back(d.path == repo.path() ? "." : d.path.substr(repo.path().size() + 1));
  return out;
}

TEST(CollectSkillDirsTest, EachEntryNamesWhatItStandsFor) {
  TempDir repo;
  repo.Write("skills/a.md", "");
  repo.Write("docs/guide.md", "");
  repo.Write(".claude/CLAUDE.md", "");
  repo.Write(".claude/skills/x/SKILL.md", "---\nname: x\ndescription: d\n---\n");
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
  repo.Write(".claude/skills/x/SKILL.md", "---\nname: x\ndescription: d\n---\n");
  repo.Write(".claude/skills/x/references/r.md", "");
  repo.Write(".claude/skills/y/SKILL.md", "---\nname: y\ndescription: d\n---\n");
  // A heading without any scenario parses, but gives a warning. That makes it visible in the
  // result that this test file was taken by the pattern.
  repo.Write(".claude/skills/y/SKILL.test.md", "# Tests: SKILL.md\n");
  // The pattern takes neither README.md nor references/r.md. Although x is walked before y, the
  // issue of y comes first: parse issues are gathered during the walk, missing tests only after
  // it.
  auto narrowed =
      ValidateAll(CollectSkillDirs(repo.path(), ConfigOf({".claude/skills/*/SKILL.md"})));
  ASSERT_TRUE(narrowed) << narrowed.error().message;
  // Files are named below the repository, so that two skill directories are told apart.
  EXPECT_THAT(*narrowed,
              ElementsAre(Issue{".claude/skills/y/SKILL.test.md", "no validation scenarios found",
                                skilltest::Level::kWarning},
                          Issue{".claude/skills/x/SKILL.md", "missing test file",
                                skilltest::Level::kWarning}));
  // Both entries name .claude/skills, so Add merges them into one SkillDir that accepts what
  // either accepts. Without the merge each issue would be reported twice.
  auto whole = ValidateAll(
      CollectSkillDirs(repo.path(), ConfigOf({".claude/skills/*/SKILL.md", ".claude/skills"})));
  ASSERT_TRUE(whole) << whole.error().message;
  // The README without a frontmatter block is no skill, so it needs no test either.
  EXPECT_THAT(*whole,
              ElementsAre(Issue{".claude/skills/y/SKILL.test.md", "no validation scenarios found",
                                skilltest::Level::kWarning},
                          Issue{".claude/skills/x/SKILL.md", "missing test file",
                                skilltest::Level::kWarning}));
}

// Only public and private directly below a quindle directory count, so notes is left out.
// node_modules and .git are never entered, whatever they hold. The private directory comes before
// public because names are walked in lexical order.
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

TEST(ValidateDirectoryTest, PairsSkillsWithTestFilesInWalkOrder) {
  TempDir dir;
  dir.Write("skills/a.md", "");
  dir.Write("skills/a.test.md", "# Tests: a.md\n## Validation: v\nPrompt: p\n  - c\n");
  dir.Write("skills/b.md", "");
  // Gives two issues: the parse warning for having no scenarios, and later the orphan error, since
  // there is no c.md.
  dir.Write("skills/c.test.md", "# Tests: c.md\n");
  dir.Write("skills/sub/y.md", "");
  dir.Write("skills/sub/y.test.md", "# Tests: y.md\n## Validation: v\nPrompt: p\n  - c\n");
  dir.Write("skills/sub/z.md", "");
  dir.Write("skills/sub/q.test.md", "# Tests: q.md\n## Validation: v\nPrompt: p\n  - c\n");
  dir.Write("skills/notes.txt", "");
  // The suffix is matched with its case, so neither this file nor notes.txt is reported as a skill
  // without a test.
  dir.Write("skills/UPPER.MD", "");
  const std::string root = dir.Path("skills");
  auto r = ValidateDirectory(root);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_THAT(
      *r, ElementsAre(
              Issue{"c.test.md", "no validation scenarios found", Level::kWarning},
              Issue{"c.test.md",
                    "orphaned test file: corresponding skill " + root + "/c.md does not exist",
                    Level::kError},
              Issue{"sub/q.test.md",
                    "orphaned test file: corresponding skill " + root + "/sub/q.md does not exist",
                    Level::kError},
              Issue{"b.md", "missing test file", Level::kWarning},
              Issue{"sub/z.md", "missing test file", Level::kWarning}));
}

TEST(ValidateDirectoryTest, UnreadableTestFileIsAParseErrorIssue) {
  TempDir dir;
  dir.Write("s/x.md", "");
  // The link points to itself, so opening it fails with ELOOP while the walk still lists it by
  // name.
  ASSERT_EQ(::symlink("loop.test.md", dir.Path("s/loop.test.md").c_str()), 0);
  auto r = ValidateDirectory(dir.Path("s"));
  ASSERT_TRUE(r) << r.error().message;
  // The test file is recorded before it is parsed, so a parse error does not spare it the orphan
  // check: one parse error, one orphan, and x.md without a test. The size is asserted first
  // because the lines below index into the vector.
  ASSERT_EQ(r->size(), 3u);
  EXPECT_EQ((*r)[0].file, "loop.test.md");
  EXPECT_EQ((*r)[0].message, "parse error: open " + dir.Path("s/loop.test.md") +
                                 ": too many levels of symbolic links");
  EXPECT_EQ((*r)[0].level, Level::kError);
  EXPECT_EQ((*r)[1].message,
            "orphaned test file: corresponding skill " + dir.Path("s/loop.md") + " does not exist");
  EXPECT_EQ((*r)[2], (Issue{"x.md", "missing test file", Level::kWarning}));
}

TEST(ValidateDirectoryTest, DirectoryLinksAreNotFollowed) {
  TempDir dir;
  dir.Write("s/real/a.md", "");
  // The link leads back to s/real. A walk that followed it would find a.md again as
  // real/loop/a.md, and so on without end.
  ASSERT_EQ(::symlink(".", dir.Path("s/real/loop").c_str()), 0);
  auto r = ValidateDirectory(dir.Path("s"));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_THAT(*r, ElementsAre(Issue{"real/a.md", "missing test file", Level::kWarning}));
}

TEST(ValidateDirectoryTest, FilterLeavesFilesOutOfTheReport) {
  TempDir dir;
  dir.Write("skills/a.md", "");
  dir.Write("skills/sub/b.md", "");
  dir.Write("skills/sub/c.test.md", "# Tests: c.md\n");
  // The filter sees the full path of a file, not the path relative to the checked directory, so a
  // directory name can be matched with its slashes.
  auto only_sub = [](const std::string& p) { return p.find("/sub/") != std::string::npos; };
  auto issues = ValidateDirectory(dir.Path("skills"), only_sub);
  ASSERT_TRUE(issues);
  // The same file is named in two ways. Without a repository root the parse issue keeps the name
  // the parser gave it, c.test.md, while the orphan issue goes through IssuePath and becomes
  // sub/c.test.md.
  EXPECT_THAT(*issues,
              ElementsAre(Issue{"c.test.md", "no validation scenarios found", Level::kWarning},
                          Issue{"sub/c.test.md",
                                "orphaned test file: corresponding skill " +
                                    dir.Path("skills/sub/c.md") + " does not exist",
                                Level::kError},
                          Issue{"sub/b.md", "missing test file", Level::kWarning}));
}

TEST(ValidateDirectoryTest, FilesTheFilterLeavesOutStillPairUp) {
  TempDir dir;
  dir.Write("skills/a.md", "");
  dir.Write("skills/a.test.md", "# Tests: a.md\n");
  dir.Write("skills/b.md", "");
  const std::string root = dir.Path("skills");
  // Rejects a.md, yet a.test.md must not become an orphan: ValidateDirectory records each walked
  // file as a possible partner before it asks the filter. b.md is not reported, as the filter
  // leaves it out.
  auto tests_only = [](const std::string& p) { return p.ends_with(".test.md"); };
  auto tests = ValidateDirectory(root, tests_only);
  ASSERT_TRUE(tests);
  EXPECT_THAT(*tests,
              ElementsAre(Issue{"a.test.md", "no validation scenarios found", Level::kWarning}));
  // The reverse case: a.test.md is filtered out but still counts as the test of a.md, so only b.md
  // lacks one.
  auto skills_only = [](const std::string& p) { return !p.ends_with(".test.md"); };
  auto skills = ValidateDirectory(root, skills_only);
  ASSERT_TRUE(skills);
  EXPECT_THAT(*skills, ElementsAre(Issue{"b.md", "missing test file", Level::kWarning}));
}

// Supporting files of a skill folder (a nested SKILL.md included) are neither skills without
// tests nor orphans; the folder's own SKILL.md pairs with SKILL.test.md beside it.
TEST(ValidateDirectoryTest, SkillFoldersCountOnlyTheirSkillAndTestFile) {
  TempDir dir;
  const std::string ok = "# Tests: SKILL.md\n## Validation: v\nPrompt: p\n  - c\n";
  // The name equals the folder and a description is present, so the Agent Skills check adds no
  // warnings to the expected list.
  dir.Write("skills/pdf/SKILL.md", "---\nname: pdf\ndescription: d\n---\n");
  dir.Write("skills/pdf/SKILL.test.md", ok);
  dir.Write("skills/pdf/references/forms.md", "");
  // Would show up as a parse issue or an orphan if the walk went into the supporting files.
  dir.Write("skills/pdf/references/forms.test.md", "not a test file at all");
  dir.Write("skills/pdf/nested/SKILL.md", "");
  dir.Write("skills/pdf/LICENSE.txt", "");
  dir.Write("skills/xlsx/SKILL.md", "---\nname: xlsx\ndescription: d\n---\n");
  dir.Write("skills/xlsx/scripts/notes.md", "");
  dir.Write("skills/loose.md", "");
  auto r = ValidateDirectory(dir.Path("skills"));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_THAT(*r, ElementsAre(Issue{"loose.md", "missing test file", Level::kWarning},
                              Issue{"xlsx/SKILL.md", "missing test file", Level::kWarning}));
  // A skill folder named itself is checked the same way.
  auto folder = ValidateDirectory(dir.Path("skills/xlsx"));
  ASSERT_TRUE(folder);
  EXPECT_THAT(*folder, ElementsAre(Issue{"SKILL.md", "missing test file", Level::kWarning}));
}

TEST(ValidateDirectoryTest, EnterAndTakeNarrowTheWalk) {
  TempDir dir;
  dir.Write("docs/a.md", "");
  dir.Write("docs/b.md", "");
  dir.Write("docs/b.test.md", "# Tests: b.md\n");
  dir.Write("docs/.drafts/c.md", "");
  dir.Write("docs/deep/d.md", "");
  // enter is asked about directories and take about files, both with full paths. The leading slash
  // in each suffix makes it match a whole name rather than the end of a longer one.
  SkillDir narrowed{.path = dir.Path("docs"),
                    .enter = [](const std::string& d) { return !d.ends_with("/.drafts"); },
                    .take = [](const std::string& f) { return !f.ends_with("/a.md"); }};
  // c.md is never reached and a.md is not taken, so neither is reported as lacking a test. b.md
  // has its partner, which leaves the warning about b.test.md and the missing test of deep/d.md.
  auto r = ValidateDirectory(narrowed);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_THAT(*r, ElementsAre(Issue{"b.test.md", "no validation scenarios found", Level::kWarning},
                              Issue{"deep/d.md", "missing test file", Level::kWarning}));
  // The filter of the caller narrows further.
  auto only_deep = [](const std::string& f) { return f.find("/deep/") != std::string::npos; };
  // A file must pass both take and the caller's filter, so b.test.md now drops out as well.
  auto deep = ValidateDirectory(narrowed, only_deep);
  ASSERT_TRUE(deep);
  EXPECT_THAT(*deep, ElementsAre(Issue{"deep/d.md", "missing test file", Level::kWarning}));
}

TEST(ValidateAllTest, ConcatenatesAndStopsAtTheFirstFailure) {
  TempDir dir;
  dir.Write("one/a.md", "");
  dir.Write("two/b.md", "");
  auto both = ValidateAll(Dirs({dir.Path("one"), dir.Path("two")}));
  ASSERT_TRUE(both) << both.error().message;
  EXPECT_THAT(*both, ElementsAre(Issue{"a.md", "missing test file", Level::kWarning},
                                 Issue{"b.md", "missing test file", Level::kWarning}));
  // The missing directory stands in the middle: the issue already found in "one" is discarded with
  // the failure, since the result holds either issues or an error, and "two" is not checked.
  auto failed = ValidateAll(Dirs({dir.Path("one"), dir.Path("missing"), dir.Path("two")}));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "open " + dir.Path("missing") + ": no such file or directory");
}

TEST(ValidateAllTest, UnreadableSubdirectoryFailsTheWalk) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not apply to root";
  TempDir dir;
  dir.Write("s/locked/a.md", "");
  // With no permission bits left the directory cannot be opened for listing. The walk then fails
  // as a whole instead of returning the issues of what it could read.
  ASSERT_EQ(::chmod(dir.Path("s/locked").c_str(), 0), 0);
  auto r = ValidateAll(Dirs({dir.Path("s")}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "open " + dir.Path("s/locked") + ": permission denied");
}

}  // namespace
}  // namespace quindle::scanner
