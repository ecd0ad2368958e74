/*
 * Writes small test files into temporary directories, parses them with ParseTestFile and compares
 * the scenarios, issues and read errors with exact expectations. Format problems leave the result
 * successful and show up in its issues, while a file that cannot be read gives an error and no
 * parsed file. Issues are compared as ordered lists, so the order in which the parser finds
 * problems is part of what is checked.
 */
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

// Ends inside its only scenario, so text appended to it still belongs to "Basic usage" until
// another scenario heading follows.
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
  // The Skills line comes after the criteria on purpose: lines of a scenario may stand in any
  // order. The blank item in "a.md, , b.md" is dropped, which leaves two skills.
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
  // Each Prompt line assigns the prompt anew, so the last one wins, whereas criteria and skills
  // add up.
  EXPECT_EQ(b.prompt, "second");
  EXPECT_EQ(b.criteria, (std::vector<std::string>{"stands before the prompt"}));
}

TEST(ParseTestFileTest, ReportsFormatProblemsAsIssues) {
  struct Case {
    std::string name, file, content;
    Issues want;
  };
  // Scenario issues come first because a scenario is checked when it closes; the H1 and the
  // scenario count are checked after the last line. The binary text needs its explicit length of
  // 18, since it begins with a NUL that would otherwise end the string at once. Its H1 stands
  // behind three other bytes and so does not start the line.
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
    // The file lies in "sub/", yet the expected issues hold the bare name, because the parser
    // labels them with the base name of the path.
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
  // One byte over the limit. Below it, this text would parse and merely report a missing H1, so
  // the failure can only come from the size.
  std::string big(kMaxTestFileBytes + 1, 'a');
  auto huge = ParseTestFile(dir.Write("big.test.md", big));
  ASSERT_FALSE(huge);
  EXPECT_THAT(huge.error().message, ::testing::HasSubstr("file too large"));
}

}  // namespace
}  // namespace quindle::skilltest
