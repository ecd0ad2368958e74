// `quindle test validate` through the real binary: which directories are validated, the
// human report and its counts, the JSON document, --check, --quiet and --scope.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace quindle {
namespace {

using quindle::testing::ProcessResult;
using quindle::testing::RunQuindle;
using quindle::testing::TempDir;

// Printed on standard error before the report. It is absent under --json and --quiet, and when
// there is nothing to validate.
const std::string kBanner = "   quindle test validate   \n";
// With no rules, the directories to validate come only from what the tool finds by itself, such as
// skills/ and the export directories of packages.
const std::string kNoRules = R"({"Version": 4, "Rules": []})";

// A well-formed test file for `skill` (a file name such as "a.md").
std::string TestFor(const std::string& skill) {
  // Each part is needed for a silent result: without the header or the criteria the file yields
  // errors, and without a scenario it yields a warning.
  return "# Tests: " + skill +
         "\n\n## Validation: Basic\nPrompt: Use it\nSuccess criteria:\n"
         "  - It works\n";
}

// Runs the command in the root of the temporary directory. The flags are taken by value, so
// putting the subcommand in front of them leaves the caller's list as it was.
ProcessResult Validate(const TempDir& dir, std::vector<std::string> flags = {}) {
  flags.insert(flags.begin(), {"test", "validate"});
  return RunQuindle(flags, dir.path());
}

TEST(ValidateE2E, CleanTreeReportsNoIssues) {
  TempDir dir;
  dir.Write("quindle.json", kNoRules);
  dir.Write("skills/a.md", "---\nname: a\n---\n# A\n");
  dir.Write("skills/a.test.md", TestFor("a.md"));
  // --check changes the outcome only when there are errors, so on a clean tree both runs must give
  // the same text and status.
  for (const auto& flags : {std::vector<std::string>{}, std::vector<std::string>{"--check"}}) {
    ProcessResult r = Validate(dir, flags);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kBanner + "\n0 error(s), 0 warning(s)\n");
  }
  // An empty result is written as null, not as an empty array, and a consumer of the JSON has to
  // accept that.
  ProcessResult json = Validate(dir, {"--json", "--check"});
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.out, "null\n");
  EXPECT_EQ(json.err, "");
}

TEST(ValidateE2E, OrphanAndMissingTestsAreCountedAndFailOnlyWithCheck) {
  TempDir dir;
  dir.Write("quindle.json", kNoRules);
  dir.Write("skills/a.md", "---\nname: a\n---\n# A\n");
  dir.Write("skills/b.md", "---\nname: b\n---\n# B\n");
  dir.Write("skills/c.test.md", TestFor("c.md"));
  // The orphan error comes first, then the missing tests in path order. The issue's own file is
  // relative to the repository, but the message names the absent skill by its absolute path, hence
  // dir.Path.
  const std::string report =
      kBanner + "  ✗ skills/c.test.md: orphaned test file: corresponding skill " +
      dir.Path("skills/c.md") +
      " does not exist\n  ! skills/a.md: missing test file\n  ! skills/b.md: missing test file\n"
      "\n1 error(s), 2 warning(s)\n";

  ProcessResult plain = Validate(dir);
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out, "");
  EXPECT_EQ(plain.err, report);

  // Only errors make --check fail and only they are counted in its last line: 1 here, although the
  // report has three issues.
  ProcessResult check = Validate(dir, {"--check"});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out, "");
  EXPECT_EQ(check.err, report + "Error: 1 validation error(s) found\n");

  // Quiet drops the report but not the counting.
  ProcessResult quiet = Validate(dir, {"--check", "-q"});
  EXPECT_EQ(quiet.status, 1);
  EXPECT_EQ(quiet.err, "Error: 1 validation error(s) found\n");
  EXPECT_EQ(Validate(dir, {"-q"}).err, "");

  // JSON mode reports and succeeds, --check or not, and keeps standard error silent.
  ProcessResult json = Validate(dir, {"--json", "--check"});
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.err, "");
  // The issues keep the order and the messages of the text report, but the counts are left out.
  EXPECT_EQ(json.out,
            "[\n  {\n    \"file\": \"skills/c.test.md\",\n    \"level\": \"error\",\n"
            "    \"message\": \"orphaned test file: corresponding skill " +
                dir.Path("skills/c.md") +
                " does not exist\"\n  },\n"
                "  {\n    \"file\": \"skills/a.md\",\n    \"level\": \"warning\",\n"
                "    \"message\": \"missing test file\"\n  },\n"
                "  {\n    \"file\": \"skills/b.md\",\n    \"level\": \"warning\",\n"
                "    \"message\": \"missing test file\"\n  }\n]\n");
}

TEST(ValidateE2E, ParseIssuesComeFirstAndAreEscapedInJson) {
  TempDir dir;
  dir.Write("quindle.json", kNoRules);
  dir.Write("skills/a.md", "---\nname: a\n---\n# A\n");
  // One file with two faults: no H1 header, and a scenario without criteria. The scenario's fault
  // is reported before the header's, although the header belongs at the top. a.md is not reported
  // as lacking a test, since a broken test file still pairs with its skill.
  dir.Write("skills/a.test.md", "## Validation: Basic\nPrompt: p\n");
  ProcessResult text = Validate(dir);
  EXPECT_EQ(text.err, kBanner +
                          "  ✗ skills/a.test.md: scenario 'Basic': missing Success criteria:\n"
                          "  ✗ skills/a.test.md: missing H1 'Tests: <filename>' header\n"
                          "\n2 error(s), 0 warning(s)\n");
  ProcessResult json = Validate(dir, {"--json"});
  EXPECT_EQ(json.out,
            "[\n  {\n    \"file\": \"skills/a.test.md\",\n    \"level\": \"error\",\n"
            "    \"message\": \"scenario 'Basic': missing Success criteria:\"\n  },\n"
            "  {\n    \"file\": \"skills/a.test.md\",\n    \"level\": \"error\",\n"
            "    \"message\": \"missing H1 'Tests: \\u003cfilename\\u003e' header\"\n  }\n]\n");
}

TEST(ValidateE2E, CollectsSkillsRuleAndPackageDirectoriesOnce) {
  TempDir dir;
  // The repository sits one level below the temporary directory, so that files can be placed
  // beside it, outside the tree to be validated.
  const std::string repo = dir.Mkdir("repo");
  // Two entries name files in skills/, which is also found without any rule, yet it must be walked
  // once: a second walk would report x.md a third time. docs/missing.md points to a directory that
  // does not exist and adds nothing.
  dir.Write("repo/quindle.json", R"({"Version": 4, "Rules": [
      {"Scope": "**", "Skills": ["skills/a.md", "skills/b.md"]},
      {"Scope": "src/**", "Skills": ["skills/sub/x.md", "docs/missing.md"]},
      {"Scope": "**", "Skills": ["../outside/o.md", "", ".", "skills/.."]}]})");
  dir.Write("repo/skills/a.md", "---\nname: a\n---\n# A\n");
  dir.Write("repo/skills/a.test.md", TestFor("a.md"));
  dir.Write("repo/skills/b.md", "---\nname: b\n---\n# B\n");
  dir.Write("repo/skills/b.test.md", TestFor("b.md"));
  // x.md is the one file below skills/ without a test, so the number of times it is reported shows
  // how many walks reached it.
  dir.Write("repo/skills/sub/x.md", "---\nname: x\n---\n# X\n");
  dir.Write("repo/skills/sub/deeper/y.md", "---\nname: y\n---\n# Y\n");
  dir.Write("repo/skills/sub/deeper/y.test.md", TestFor("y.md"));
  // Exported skills of packages developed here count; installed packages and the registry's
  // own directory do not.
  dir.Write("repo/packages/lib/quindle/public/p.md", "# P\n");
  dir.Write("repo/packages/lib/quindle/private/q.md", "# Q\n");
  dir.Write("repo/packages/lib/quindle/private/q.test.md", TestFor("q.md"));
  // Neither this file nor the dep.md and db.md files below has a test, so walking any of their
  // directories would add a warning to the report. Only public and private below quindle/ are
  // export directories.
  dir.Write("repo/packages/lib/quindle/notes/n.md", "# N\n");
  dir.Write("repo/node_modules/x/quindle/public/dep.md", "# Dep\n");
  dir.Write("repo/packages/lib/node_modules/y/quindle/public/dep.md", "# Dep\n");
  dir.Write("repo/.quindle/quindle/public/db.md", "# Db\n");
  // Rule entries whose directory lies outside the repository name nothing to validate: "",
  // "." and "skills/.." name the root, whose directory is its parent.
  dir.Write("outside/o.test.md", TestFor("o.md"));
  // This file lies in the repository's parent and has no test. If "" or "." led to a walk of the
  // parent, it would be reported as well.
  dir.Write("stray.md", "# Stray\n");

  // Validate would run in the temporary directory itself, so the command is started in repo/
  // directly.
  ProcessResult r = RunQuindle({"test", "validate"}, repo);
  EXPECT_EQ(r.status, 0);
  // skills/sub comes after skills, so x.md is reported from both. Files are named below the
  // repository, whichever directory was walked.
  EXPECT_EQ(r.err, kBanner +
                       "  ! skills/sub/x.md: missing test file\n"
                       "  ! skills/sub/x.md: missing test file\n"
                       "  ! packages/lib/quindle/public/p.md: missing test file\n"
                       "\n0 error(s), 3 warning(s)\n");
}

TEST(ValidateE2E, NothingToValidate) {
  TempDir dir;
  // The rule names a file in docs/, which does not exist, and notes/ is neither a skills directory
  // nor named by a rule, so no directory is left.
  dir.Write("quindle.json",
            R"({"Version": 4, "Rules": [{"Scope": "**", "Skills": ["docs/a.md"]}]})");
  dir.Write("notes/readme.md", "# Notes\n");
  // Finding nothing is not an error, even with --check. The notice replaces both the banner and
  // the counts.
  ProcessResult text = Validate(dir, {"--check"});
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.out, "");
  EXPECT_EQ(text.err, "No skill directories found to validate.\n");
  // With --json nothing at all is printed here, unlike the null of a tree that was validated and
  // had no issues.
  for (const char* flag : {"--json", "-q"}) {
    ProcessResult silent = Validate(dir, {flag});
    EXPECT_EQ(silent.status, 0) << flag;
    EXPECT_EQ(silent.out, "") << flag;
    EXPECT_EQ(silent.err, "") << flag;
  }
}

TEST(ValidateE2E, ScopeRestrictsTheFilesChecked) {
  TempDir dir;
  dir.Write("quindle.json", kNoRules);
  dir.Write("skills/a.md", "---\nname: a\n---\n# A\n");
  // A header without any scenario gives a warning on the test file, while a.md still counts as
  // having its test.
  dir.Write("skills/a.test.md", "# Tests: a.md\n");
  dir.Write("skills/b.md", "---\nname: b\n---\n# B\n");
  dir.Write("skills/sub/c.md", "---\nname: c\n---\n# C\n");
  dir.Write("packages/lib/quindle/public/p.md", "# P\n");
  // Builds one array element as the tool indents it, without a separator, so that the cases below
  // can join elements with a comma and a newline.
  auto issue = [](const std::string& file, const std::string& level, const std::string& message) {
    return "  {\n    \"file\": \"" + file + "\",\n    \"level\": \"" + level +
           "\",\n    \"message\": \"" + message + "\"\n  }";
  };
  const std::string no_scenarios =
      issue("skills/a.test.md", "warning", "no validation scenarios found");
  const std::string b = issue("skills/b.md", "warning", "missing test file");
  const std::string c = issue("skills/sub/c.md", "warning", "missing test file");
  const std::string p = issue("packages/lib/quindle/public/p.md", "warning", "missing test file");
  struct Case {
    std::string scope;
    std::string want;
  };
  // An empty scope restricts nothing and shows the full order. The scope filters issues by the
  // file they name: skills/a.md gives null because the only issue of that pair belongs to
  // a.test.md. The pattern written with a backslash selects skills/b.md, so backslashes count as
  // slashes.
  const Case cases[] = {
      {"", "[\n" + no_scenarios + ",\n" + b + ",\n" + c + ",\n" + p + "\n]\n"},
      {"skills/sub/**", "[\n" + c + "\n]\n"},
      {"packages/**", "[\n" + p + "\n]\n"},
      {"skills\\b.md", "[\n" + b + "\n]\n"},
      // Files outside the scope still pair up: a.test.md is no orphan, a.md has its test.
      {"**/*.test.md", "[\n" + no_scenarios + "\n]\n"},
      {"skills/a.md", "null\n"},
      {"elsewhere/**", "null\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.scope);
    ProcessResult r = Validate(dir, {"--json", "--scope", k.scope});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, k.want);
  }
}

TEST(ValidateE2E, ConfigurationErrorsFail) {
  TempDir dir;
  dir.Write("skills/a.md", "---\nname: a\n---\n# A\n");
  // This run has to come before the file is written below. Even with --json the failure is plain
  // text on standard error, and standard output stays empty.
  ProcessResult none = Validate(dir, {"--json"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "Error: quindle.json or quindle.yaml not found at " + dir.path() +
                          "; run 'quindle init' to initialize\n");
  // The document is valid JSON, but Rules is a string where a list is expected. Only the start of
  // the message is compared, up to the path of the file, and the parser's own wording is left
  // open.
  dir.Write("quindle.json", "{\"Rules\": \"skills/a.md\"}");
  ProcessResult bad = Validate(dir);
  EXPECT_EQ(bad.status, 1);
  EXPECT_THAT(bad.err, ::testing::StartsWith("Error: parsing " + dir.Path("quindle.json") + ": "));
}

}  // namespace
}  // namespace quindle
