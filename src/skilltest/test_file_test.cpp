#include "skilltest/test_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_dir.hpp"

namespace quindle::skilltest {
namespace {

using quindle::testing::TempDir;
using ::testing::ElementsAre;
using Issues = std::vector<Issue>;

std::vector<SkillDir> Dirs(std::initializer_list<std::string> paths) {
  std::vector<SkillDir> out;
  for (const std::string& p : paths) out.push_back(SkillDir{.path = p});
  return out;
}

constexpr std::string_view kGood =
    "# Tests: retry.md\n"
    "\n"
    "## Validation: Basic usage\n"
    "Prompt: How do I retry a failed request?\n"
    "Success criteria:\n"
    "  - Uses backoff\n"
    "  - Caps attempts\n";

TEST(ParseTestFileTest, ReadsTheDocumentedFormat) {
  TempDir dir;
  std::string p = dir.Write("retry.test.md", std::string(kGood) +
                                                 "Skills: a.md, , b.md\n"
                                                 "ignored line\n"
                                                 "## Validation: Second\n"
                                                 "  - stands before the prompt\n"
                                                 "Prompt: first\n"
                                                 "Prompt: second\n"
                                                 "Success criteria: trailing text is ignored\n");
  auto r = ParseTestFile(p);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_TRUE(r->issues.empty());
  EXPECT_EQ(r->file.path, p);
  EXPECT_EQ(r->file.skill_ref, "retry.md");
  ASSERT_EQ(r->file.scenarios.size(), 2u);
  const TestScenario& a = r->file.scenarios[0];
  EXPECT_EQ(a.name, "Basic usage");
  EXPECT_EQ(a.prompt, "How do I retry a failed request?");
  EXPECT_EQ(a.extra_skills, (std::vector<std::string>{"a.md", "b.md"}));
  EXPECT_EQ(a.criteria, (std::vector<std::string>{"Uses backoff", "Caps attempts"}));
  const TestScenario& b = r->file.scenarios[1];
  EXPECT_EQ(b.prompt, "second");
  EXPECT_EQ(b.criteria, (std::vector<std::string>{"stands before the prompt"}));
}

TEST(ParseTestFileTest, ReportsFormatProblemsAsIssues) {
  struct Case {
    std::string name, file, content;
    Issues want;
  };
  const Case cases[] = {
      {"no H1, never the no-scenarios warning",
       "a.test.md",
       "## Validation: x\nPrompt: p\n",
       {{"a.test.md", "scenario 'x': missing Success criteria:", Level::kError},
        {"a.test.md", "missing H1 'Tests: <filename>' header", Level::kError}}},
      {"H1 names another skill",
       "bar.test.md",
       "# Tests: foo.md\n## Validation: v\nPrompt: p\n  - c\n",
       {{"bar.test.md", "H1 references \"foo.md\" but file tests \"bar.md\"", Level::kError}}},
      {"CRLF keeps the carriage return in the H1",
       "x.test.md",
       "# Tests: x.md\r\n## Validation: v\r\nPrompt: p\r\n  - c\r\n",
       {{"x.test.md", "H1 references \"x.md\\r\" but file tests \"x.md\"", Level::kError}}},
      {"the only scenario lacks criteria",
       "x.test.md",
       "# Tests: x.md\n## Validation: v\nPrompt: p\n",
       {{"x.test.md", "scenario 'v': missing Success criteria:", Level::kError},
        {"x.test.md", "no validation scenarios found", Level::kWarning}}},
      {"a scenario with nothing",
       "x.test.md",
       "# Tests: x.md\n## Validation: empty\n",
       {{"x.test.md", "scenario 'empty': missing Prompt:", Level::kError},
        {"x.test.md", "scenario 'empty': missing Success criteria:", Level::kError},
        {"x.test.md", "no validation scenarios found", Level::kWarning}}},
      {"lines before the first scenario are ignored",
       "x.test.md",
       "Prompt: p\n  - c\n# Tests: x.md\n",
       {{"x.test.md", "no validation scenarios found", Level::kWarning}}},
      {"a later H1 replaces an earlier one",
       "x.test.md",
       "# Tests: y.md\n## Validation: v\nPrompt: p\n  - c\n# Tests: x.md\n",
       {}},
      {"binary content is just lines that match nothing",
       "x.test.md",
       std::string("\0\xff\xfe# Tests: x.md\n\x80", 18),
       {{"x.test.md", "missing H1 'Tests: <filename>' header", Level::kError}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto r = ParseTestFile(dir.Write("sub/" + c.file, c.content));
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->issues, c.want);
  }
}

TEST(ParseTestFileTest, FailsOnlyWhenTheFileCannotBeRead) {
  TempDir dir;
  auto missing = ParseTestFile(dir.Path("x.test.md"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message,
            "open " + dir.Path("x.test.md") + ": no such file or directory");
  ASSERT_EQ(::mkfifo(dir.Path("fifo.test.md").c_str(), 0644), 0);
  EXPECT_FALSE(ParseTestFile(dir.Path("fifo.test.md")));  // refused, not waited on
  std::string big(kMaxTestFileBytes + 1, 'a');
  auto huge = ParseTestFile(dir.Write("big.test.md", big));
  ASSERT_FALSE(huge);
  EXPECT_THAT(huge.error().message, ::testing::HasSubstr("file too large"));
}

TEST(ValidateDirectoryTest, PairsSkillsWithTestFilesInWalkOrder) {
  TempDir dir;
  dir.Write("skills/a.md", "");
  dir.Write("skills/a.test.md", "# Tests: a.md\n## Validation: v\nPrompt: p\n  - c\n");
  dir.Write("skills/b.md", "");
  dir.Write("skills/c.test.md", "# Tests: c.md\n");
  dir.Write("skills/sub/y.md", "");
  dir.Write("skills/sub/y.test.md", "# Tests: y.md\n## Validation: v\nPrompt: p\n  - c\n");
  dir.Write("skills/sub/z.md", "");
  dir.Write("skills/sub/q.test.md", "# Tests: q.md\n## Validation: v\nPrompt: p\n  - c\n");
  dir.Write("skills/notes.txt", "");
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
  ASSERT_EQ(::symlink("loop.test.md", dir.Path("s/loop.test.md").c_str()), 0);
  auto r = ValidateDirectory(dir.Path("s"));
  ASSERT_TRUE(r) << r.error().message;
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
  auto only_sub = [](const std::string& p) { return p.find("/sub/") != std::string::npos; };
  auto issues = ValidateDirectory(dir.Path("skills"), only_sub);
  ASSERT_TRUE(issues);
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
  auto tests_only = [](const std::string& p) { return p.ends_with(".test.md"); };
  auto tests = ValidateDirectory(root, tests_only);
  ASSERT_TRUE(tests);
  EXPECT_THAT(*tests,
              ElementsAre(Issue{"a.test.md", "no validation scenarios found", Level::kWarning}));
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
  dir.Write("skills/pdf/SKILL.md", "---\nname: pdf\n---\n");
  dir.Write("skills/pdf/SKILL.test.md", ok);
  dir.Write("skills/pdf/references/forms.md", "");
  dir.Write("skills/pdf/references/forms.test.md", "not a test file at all");
  dir.Write("skills/pdf/nested/SKILL.md", "");
  dir.Write("skills/pdf/LICENSE.txt", "");
  dir.Write("skills/xlsx/SKILL.md", "");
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
  SkillDir narrowed{.path = dir.Path("docs"),
                    .enter = [](const std::string& d) { return !d.ends_with("/.drafts"); },
                    .take = [](const std::string& f) { return !f.ends_with("/a.md"); }};
  auto r = ValidateDirectory(narrowed);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_THAT(*r, ElementsAre(Issue{"b.test.md", "no validation scenarios found", Level::kWarning},
                              Issue{"deep/d.md", "missing test file", Level::kWarning}));
  // The filter of the caller narrows further.
  auto only_deep = [](const std::string& f) { return f.find("/deep/") != std::string::npos; };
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
  auto failed = ValidateAll(Dirs({dir.Path("one"), dir.Path("missing"), dir.Path("two")}));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "lstat " + dir.Path("missing") + ": no such file or directory");
}

TEST(ValidateAllTest, UnreadableSubdirectoryFailsTheWalk) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not apply to root";
  TempDir dir;
  dir.Write("s/locked/a.md", "");
  ASSERT_EQ(::chmod(dir.Path("s/locked").c_str(), 0), 0);
  auto r = ValidateAll(Dirs({dir.Path("s")}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "open " + dir.Path("s/locked") + ": permission denied");
}

}  // namespace
}  // namespace quindle::skilltest
