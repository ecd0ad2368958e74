// `quindle doctor` through the real binary: each check line, the summary, the JSON report and
// the exit status in text, JSON and quiet mode.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace quindle {
namespace {

using quindle::testing::ProcessResult;
using quindle::testing::RunQuindle;
using quindle::testing::TempDir;
using ::testing::HasSubstr;

// The expected outputs are put together from these pieces and mostly compared whole, so every
// space of the column layout counts.
const std::string kBanner = "   quindle doctor   \n";
const std::string kRegistryMissing = "  ✗ registry             not found — run 'quindle refresh'\n";
const std::string kAgentsMissing = "AGENTS.md not found — run 'quindle refresh' to generate";

// An initialised repository whose starter skill has its test file: nothing to complain about.
void MakeHealthyRepo(const TempDir& dir) {
  // A fatal assertion leaves only this helper, not the test that called it.
  ASSERT_EQ(RunQuindle({"init", "-q"}, dir.path()).status, 0);
  // Without a test file the starter skill would bring a "missing test file" warning, and the
  // repository would no longer count as healthy. The H1 has to name repo.md, the prompt and one
  // criterion have to be there, or the validator would report errors.
  dir.Write("skills/repo.test.md",
            "# Tests: repo.md\n\n## Validation: Basics\nPrompt: How do we name branches?\n"
            "Success criteria:\n  - Names the convention\n");
}

// These figures follow from what init writes: one rule and one skill with a single topic and a
// single tag.
const std::string kHealthyLines =
    "  ✓ quindle.json loaded  version 4, 1 rules\n"
    "  ✓ registry             1 skills indexed\n"
    "  → topics               1 unique: [repo-conventions]\n"
    "  → tags                 1 unique: [getting-started]\n";

// A state with errors: text mode lists the lines and fails with "2 error(s) found"; JSON mode
// writes the same lines, then the report `json`, and succeeds.
void ExpectErrorsInBothModes(const TempDir& dir, const std::string& lines,
                             const std::string& json) {
  // `lines` must hold everything up to and including the summary; only the closing "Error:" line
  // is added here. The count in it is fixed, so the helper suits only states with exactly two
  // errors.
  ProcessResult text = RunQuindle({"doctor"}, dir.path());
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.out, "");
  EXPECT_EQ(text.err, lines + "Error: 2 error(s) found\n");

  ProcessResult report = RunQuindle({"doctor", "--json"}, dir.path());
  // JSON mode succeeds in spite of the errors, because they are part of the report. The check
  // lines stay on the error stream, which leaves stdout as pure JSON.
  EXPECT_EQ(report.status, 0);
  EXPECT_EQ(report.err, lines);
  EXPECT_EQ(report.out, json);
}

TEST(DoctorE2E, WithoutConfigurationTheOtherChecksStillRun) {
  TempDir dir;
  dir.Write("skills/a.md", "# A\n");  // not validated: there is no configuration to go by
  const std::string config_error = "quindle.json or quindle.yaml not found at " + dir.path() +
                                   "; run 'quindle init' to initialize";
  // Two errors, the configuration and the registry. The missing AGENTS.md also gets a cross but
  // counts as a warning. There is no test coverage line, as that check needs a configuration.
  const std::string lines = kBanner + "  ✗ configuration        " + config_error + "\n" +
                            kRegistryMissing + "  ✗ AGENTS.md            not found\n\n" +
                            "✗ 2 error(s) found\n! 1 warning(s)\n  • " + kAgentsMissing + "\n";
  // Topics and tags are null when there is no registry to read, and the configuration message
  // returns with the prefix "configuration: ".
  ExpectErrorsInBothModes(dir, lines,
                          "{\n  \"config_ok\": false,\n  \"registry_ok\": false,\n"
                          "  \"skill_count\": 0,\n  \"topics\": null,\n  \"tags\": null,\n"
                          "  \"errors\": [\n    \"configuration: " +
                              config_error +
                              "\",\n    \"registry not found — run 'quindle refresh'\"\n  ],\n"
                              "  \"warnings\": [\n    \"" +
                              kAgentsMissing + "\"\n  ]\n}\n");
}

TEST(DoctorE2E, WithoutRegistry) {
  TempDir dir;
  // The repository has a configuration and an AGENTS.md but was never refreshed, so the registry
  // is the only thing missing. With no skills, test coverage has nothing to report.
  dir.Write("quindle.yaml", "Version: 3\nRules: []\n");
  dir.Write("AGENTS.md", "# Agents\n");
  const std::string lines = kBanner + "  ✓ quindle.yaml loaded  version 3, 0 rules\n" +
                            kRegistryMissing +
                            "  ✓ test coverage        0 error(s), 0 warning(s)\n"
                            "  ✓ AGENTS.md            present\n\n✗ 1 error(s) found\n";
  ProcessResult text = RunQuindle({"doctor"}, dir.path());
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.err, lines + "Error: 1 error(s) found\n");
  ProcessResult json = RunQuindle({"doctor", "--json"}, dir.path());
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.out,
            "{\n  \"config_ok\": true,\n  \"registry_ok\": false,\n"
            "  \"skill_count\": 0,\n  \"topics\": null,\n  \"tags\": null,\n"
            "  \"errors\": [\n    \"registry not found — run 'quindle refresh'\"\n  ],\n"
            "  \"warnings\": null\n}\n");
  // Doctor changes nothing: it does not create the registry it looked for.
  EXPECT_FALSE(dir.Exists(".quindle"));
}

TEST(DoctorE2E, HealthyRepository) {
  TempDir dir;
  MakeHealthyRepo(dir);
  ProcessResult text = RunQuindle({"doctor"}, dir.path());
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.out, "");
  const std::string lines = kBanner + kHealthyLines +
                            "  ✓ test coverage        0 error(s), 0 warning(s)\n"
                            "  ✓ AGENTS.md            present\n";
  // The closing line appears only when there are neither errors nor warnings.
  EXPECT_EQ(text.err, lines + "\n✓ Everything looks good!\n");
  ProcessResult json = RunQuindle({"doctor", "--json"}, dir.path());
  EXPECT_EQ(json.status, 0);
  // Empty error and warning lists are written as null, not as [].
  EXPECT_EQ(json.out,
            "{\n  \"config_ok\": true,\n  \"registry_ok\": true,\n"
            "  \"skill_count\": 1,\n  \"topics\": [\n    \"repo-conventions\"\n  ],\n"
            "  \"tags\": [\n    \"getting-started\"\n  ],\n"
            "  \"errors\": null,\n  \"warnings\": null\n}\n");
  // With nothing wrong, quiet mode prints nothing at all.
  ProcessResult quiet = RunQuindle({"doctor", "-q"}, dir.path());
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
}

// Runs `sql` on the registry file of `dir` behind quindle's back.
void AlterRegistry(const TempDir& dir, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(dir.Path(".quindle/index.db").c_str(), &db), SQLITE_OK);
  char* err = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
  // The message is copied before sqlite3_free releases it, and the database is closed before the
  // assertion, because a failing ASSERT returns at once and would skip the clean-up.
  const std::string message = err == nullptr ? "" : err;
  sqlite3_free(err);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << message;
}

// A table replaced by one without the column doctor reads: the registry opens, one read fails.
TEST(DoctorE2E, RegistryReadFailuresAreErrorsNotEmptyFigures) {
  struct Case {
    std::string table, columns, error;
  };
  // Each new table keeps its name but has `label` where doctor reads `tag` or `topic`, so the
  // query fails with SQLite's "no such column".
  const Case cases[] = {
      {"skill_tags", "skill_id INTEGER, label TEXT", "registry: reading tags: no such column: tag"},
      {"skill_topics", "skill_id INTEGER, label TEXT",
       "registry: reading topics: no such column: topic"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    TempDir dir;
    MakeHealthyRepo(dir);
    // The index of the same name keeps the registry's own schema statements from failing.
    AlterRegistry(dir, "DROP TABLE " + c.table + "; CREATE TABLE " + c.table + " (" + c.columns +
                           "); CREATE INDEX idx_" + c.table + " ON " + c.table + "(label);");
    ProcessResult text = RunQuindle({"doctor"}, dir.path());
    EXPECT_EQ(text.status, 1);
    // The text line has its own "registry" label, so the ten characters of "registry: " are cut
    // from the expected message. The JSON report carries it in full.
    EXPECT_THAT(text.err, HasSubstr("  ✗ registry             " + c.error.substr(10)));
    EXPECT_THAT(text.err, HasSubstr("Error: 1 error(s) found\n"));
    ProcessResult json = RunQuindle({"doctor", "--json"}, dir.path());
    // A registry that opens but cannot be read completely is not reported as fine.
    EXPECT_THAT(json.out, HasSubstr("\"registry_ok\": false"));
    EXPECT_THAT(json.out, HasSubstr("\"" + c.error + "\""));
  }
}

TEST(DoctorE2E, WarningsAloneDoNotFail) {
  TempDir dir;
  MakeHealthyRepo(dir);
  // init had created the file; removing it leaves one warning and no error.
  ASSERT_EQ(::unlink(dir.Path("AGENTS.md").c_str()), 0);
  ProcessResult r = RunQuindle({"doctor"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, kBanner + kHealthyLines +
                       "  ✓ test coverage        0 error(s), 0 warning(s)\n"
                       "  ✗ AGENTS.md            not found\n"
                       "! 1 warning(s)\n  • " +
                       kAgentsMissing + "\n");
}

TEST(DoctorE2E, ErrorsFailInTextModeOnlyAndQuietKeepsTheStatus) {
  TempDir dir;
  MakeHealthyRepo(dir);
  // This one file causes both errors: it has no H1, and no stray.md lies beside it. Its scenario
  // has a prompt and a criterion, so it adds no third.
  dir.Write("skills/stray.test.md", "## Validation: Basics\nPrompt: p\n  - c\n");
  // The test file is named relative to the root, the skill it lacks by its path under the
  // temporary directory.
  const std::string stray_orphan =
      "test: skills/stray.test.md: orphaned test file: corresponding skill " +
      dir.Path("skills/stray.md") + " does not exist";
  const std::string lines = kBanner + kHealthyLines +
                            "  ✗ test coverage        2 error(s), 0 warning(s)\n"
                            "  ✓ AGENTS.md            present\n\n✗ 2 error(s) found\n";
  // "<" and ">" of the validator's message are escaped; the em dash is not.
  const std::string report =
      "{\n  \"config_ok\": true,\n  \"registry_ok\": true,\n"
      "  \"skill_count\": 1,\n  \"topics\": [\n    \"repo-conventions\"\n  ],\n"
      "  \"tags\": [\n    \"getting-started\"\n  ],\n"
      "  \"errors\": [\n"
      "    \"test: skills/stray.test.md: missing H1 'Tests: \\u003cfilename\\u003e' header\",\n"
      "    \"" +
      stray_orphan +
      "\"\n  ],\n"
      "  \"warnings\": null\n}\n";
  ExpectErrorsInBothModes(dir, lines, report);

  // Quiet mode drops the check lines and the summary but keeps the final error line and status 1.
  ProcessResult quiet = RunQuindle({"doctor", "-q"}, dir.path());
  EXPECT_EQ(quiet.status, 1);
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err, "Error: 2 error(s) found\n");
  // With both flags the error stream is empty and the status 0, so the report alone tells of the
  // errors.
  ProcessResult quiet_json = RunQuindle({"doctor", "-q", "--json"}, dir.path());
  EXPECT_EQ(quiet_json.status, 0);
  EXPECT_EQ(quiet_json.err, "");
  EXPECT_EQ(quiet_json.out, report);
}

TEST(DoctorE2E, PackagesAndFrontmatterWarnings) {
  TempDir dir;
  // A scoped name of 38 characters, which also spans two directory levels below node_modules.
  const std::string pkg = "@some-scope/a-rather-long-package-name";
  dir.Write("quindle.json", R"({"Version": 4, "Rules": [
      {"Scope": "**", "Skills": ["skills/plain.md"], "DependencyBoundary": "."}]})");
  // Has a name and a description but neither topics nor tags, so it matters for the topics warning
  // and not for the frontmatter one.
  dir.Write("skills/plain.md", "---\nname: Plain\ndescription: No topics here\n---\n# Plain\n");
  dir.Write("skills/plain.test.md",
            "# Tests: plain.md\n\n## Validation: v\nPrompt: p\nSuccess criteria:\n  - c\n");
  dir.Write("package.json", "{\"dependencies\": {\"" + pkg + "\": \"1.2.3\"}}");
  const std::string installed = "node_modules/" + pkg;
  dir.Write(installed + "/package.json",
            "{\"name\": \"" + pkg + "\", \"version\": \"1.2.3\", \"quindle\": true}");
  // No frontmatter at all, while dev.md below has a name but no description. These are the two
  // skills the frontmatter warning counts.
  dir.Write(installed + "/quindle/public/use.md", "# Use\n");
  dir.Write(installed + "/quindle/private/dev.md", "---\nname: Dev\n---\n# Dev\n");
  // Builds the registry and AGENTS.md that doctor looks at. The registry then holds three skills:
  // plain.md, use.md and dev.md.
  ASSERT_EQ(RunQuindle({"refresh", "-q"}, dir.path()).status, 0);

  ProcessResult r = RunQuindle({"doctor"}, dir.path());
  EXPECT_EQ(r.status, 0);
  const std::string missing_fm =
      "2 skill(s) missing 'name' or 'description' frontmatter — add them to improve --search "
      "discoverability";
  // No topics and no tags: a warning for the topics, no line for either. A name longer than
  // the column is written whole.
  EXPECT_EQ(r.err, kBanner +
                       "  ✓ quindle.json loaded  version 4, 1 rules\n"
                       "  ✓ registry             3 skills indexed\n"
                       "  → package " +
                       pkg +
                       " 1.2.3 — 1 public, 1 private\n"
                       "  ✓ test coverage        0 error(s), 0 warning(s)\n"
                       "  ✓ AGENTS.md            present\n"
                       "! 2 warning(s)\n"
                       "  • no topics found — consider adding frontmatter to skills\n"
                       "  • " +
                       missing_fm + "\n");
}

}  // namespace
}  // namespace quindle
