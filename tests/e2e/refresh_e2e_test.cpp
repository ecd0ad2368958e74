// `quindle refresh` through the real binary: the registry, the AGENTS.md section and the bridge
// files it writes, its lines and JSON document, dry runs, dependency modes and the staleness
// check that CI relies on.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <functional>

#include "tests/support/process.hpp"
#include "tests/support/section_text.hpp"
#include "tests/support/temp_dir.hpp"

namespace quindle {
namespace {

using quindle::testing::ProcessResult;
using quindle::testing::RunQuindle;
using quindle::testing::TempDir;

// Each test lays out a small repository in a temporary directory, runs the quindle binary in it as
// a child process, and compares the exit status, both output streams and the resulting files with
// expected text. Most tests start from MakeRepo, and kSection spells out the section that this
// repository yields, so the two must change together. Registry contents are read back through the
// `query` command instead of from the database file. Tests of dry runs and checks first take a
// snapshot of AGENTS.md and the registry, then edit the repository, then run the command and
// compare with the snapshot.
const std::string kBanner = "   quindle refresh   \n";
const std::string kClaudeBlock =
    "<!-- quindle:claude:start -->\n@AGENTS.md\n<!-- quindle:claude:end -->\n";
// CLAUDE.md inside .claude sits one level below AGENTS.md, so its import has to climb with `../`;
// the block for the root file has no such prefix.
const std::string kClaudeDirBlock =
    "<!-- quindle:claude:start -->\n@../AGENTS.md\n<!-- quindle:claude:end -->\n";
const std::string kGeminiBlock =
    "<!-- quindle:gemini:start -->\n@AGENTS.md\n<!-- quindle:gemini:end -->\n";

// Two repository skills (one with a test file) and the root as dependency boundary with a
// production package (a public and a private skill) and a development package (one public
// skill exported from a directory of its own choosing).
void MakeRepo(const TempDir& dir) {
  // The totals used throughout come from this fixture: auth.md and forms.md from the rules,
  // button.md and theme.md from ui-kit and lint.md from lint-kit make 5 skills. The file
  // auth.test.md is not one of them; its single validation is the 1 test scenario.
  dir.Write("quindle.json", R"({"Version": 4, "Rules": [
      {"Scope": "**", "Skills": ["skills/auth.md", "skills/auth.test.md"], "DependencyBoundary": "."},
      {"Scope": "src/**", "Skills": ["skills/forms.md"]}]})");
  dir.Write("skills/auth.md",
            "---\nname: Auth\ndescription: Login and sessions\ntopics: [auth, security]\n"
            "tags: [oauth]\n---\n# Auth\nUse tokens.\n");
  dir.Write("skills/auth.test.md",
            "# Tests: auth.md\n\n## Validation: Login\nPrompt: How do I log in?\n"
            "Success criteria:\n  - Mentions tokens\n");
  dir.Write("skills/forms.md",
            "---\nname: Forms\ndescription: Form widgets\ntopics: [ui]\n---\n# Forms\n");
  // Listing lint-kit under devDependencies is what separates the modes: `--mode prod` drops its
  // one skill, which takes the count from 5 to 4.
  dir.Write("package.json",
            R"({"name": "app", "dependencies": {"ui-kit": "^1.0.0"},
                "devDependencies": {"lint-kit": "*"}})");
  // With `"quindle": true` the skills are found under quindle/public and quindle/private, while
  // lint-kit below names `docs` as the folder that holds its public directory.
  dir.Write("node_modules/ui-kit/package.json",
            R"({"name": "ui-kit", "version": "1.2.0", "quindle": true})");
  // The ampersand and angle brackets must reach AGENTS.md as they are; kSection expects `Buttons &
  // <links>` without any escaping.
  dir.Write("node_modules/ui-kit/quindle/public/button.md",
            "---\nname: Button\ndescription: Buttons & <links>\ntopics: [ui]\n---\n# Button\n");
  dir.Write("node_modules/ui-kit/quindle/private/theme.md", "# Theme internals\n");
  dir.Write("node_modules/lint-kit/package.json",
            R"({"name": "lint-kit", "version": "0.1.0", "quindle": {"path": "docs"}})");
  // A name without a description gives `— Lint` with no colon after it, the third form of a
  // listing line next to the bare path and the name with description.
  dir.Write("node_modules/lint-kit/docs/public/lint.md",
            "---\nname: Lint\ntags: [style]\n---\nRun the linter.\n");
}

// The section that MakeRepo's repository gets in development mode.
const std::string kSection =
    quindle::testing::kSectionHeader +
    "### Skills\n\n"
    "The skills available in this repository, grouped by the path scope that loads them:\n\n"
    "`**`\n"
    "  - node_modules/lint-kit/docs/public/lint.md — Lint\n"
    "  - node_modules/ui-kit/quindle/public/button.md — Button: Buttons & <links>\n"
    "  - skills/auth.md — Auth: Login and sessions\n"
    "\n"
    "`node_modules/ui-kit/**`\n"
    "  - node_modules/ui-kit/quindle/private/theme.md\n"
    "\n"
    "`src/**`\n"
    "  - skills/forms.md — Forms: Form widgets\n"
    "\n"
    "### Available scopes\n\n"
    "  - **\n"
    "  - node_modules/ui-kit/**\n"
    "  - src/**\n\n"
    "### Available topics\n\n"
    "  auth, security, ui\n\n"
    "### Available tags\n\n"
    "  oauth, style\n\n"
    "### Packages with skills\n\n"
    "  lint-kit (0.1.0) — 1 public, 0 private\n"
    "  ui-kit (1.2.0) — 1 public, 1 private\n\n"
    "<!-- quindle:end -->\n";

// The flags are taken by value, so putting the subcommand in front leaves the caller's vector as
// it was. `Refresh(dir, {"-q"})` runs `quindle refresh -q` with the repository as working
// directory.
ProcessResult Refresh(const TempDir& dir, std::vector<std::string> flags = {}) {
  flags.insert(flags.begin(), "refresh");
  return RunQuindle(flags, dir.path());
}

// The registry as the query command sees it: the vocabulary document of every skill.
std::string RegistryVocabulary(const TempDir& dir) {
  ProcessResult r = RunQuindle({"query", "--json"}, dir.path());
  // A fatal assertion would not compile in a function that returns a value, so a failed query is
  // recorded here and the caller goes on with whatever was printed.
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

// Replaces the first occurrence of `from` in a file of the repository.
void Edit(const TempDir& dir, const std::string& file, const std::string& from,
          const std::string& to) {
  std::string text = dir.Read(file);
  size_t at = text.find(from);
  // A text that is not found fails the test, so a change to the fixture cannot quietly turn an
  // edit into no edit. The assertion leaves this helper alone; the calling test continues with the
  // file unchanged.
  ASSERT_NE(at, std::string::npos) << from;
  dir.Write(file, text.replace(at, from.size(), to));
}

// SQLite can keep `-wal`, `-shm` and `-journal` files next to a database, so a proper cleanup of
// the temporary registry covers these names too. The empty suffix stands for the database file
// itself.
void ExpectNoCheckFiles(const TempDir& dir) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    EXPECT_FALSE(dir.Exists(std::string(".quindle/index.db.check") + suffix)) << suffix;
  }
}

TEST(RefreshE2E, IndexesSkillsAndWritesTheSectionAroundTheUsersText) {
  TempDir dir;
  MakeRepo(dir);
  // User text stands on both sides of the markers and a stale line between them, so one run shows
  // both what must be replaced and what must be kept.
  dir.Write("AGENTS.md",
            "# Project\n\nHand-written notes.\n<!-- quindle:start -->\nstale\n"
            "<!-- quindle:end -->\nAfter the section.\n");
  ProcessResult r = Refresh(dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kBanner + "✓ 5 skills, 1 test scenarios\n✓ AGENTS.md updated\n");
  // Section and surrounding text join directly: replacing an existing section adds no blank line
  // before or after it, which is also what lets a second run reproduce the file.
  EXPECT_EQ(dir.Read("AGENTS.md"),
            "# Project\n\nHand-written notes.\n" + kSection + "After the section.\n");
  // The line break after the 5 belongs to the match; without it a total such as 50 would pass as
  // well.
  EXPECT_THAT(RegistryVocabulary(dir), ::testing::HasSubstr("\"total_skills\": 5\n"));

  // A second run over the same repository changes nothing, byte for byte.
  const std::string first = dir.Read("AGENTS.md");
  ProcessResult again = Refresh(dir);
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.err, r.err);
  EXPECT_EQ(dir.Read("AGENTS.md"), first);
}

TEST(RefreshE2E, MissingAgentsFileIsCreatedAndTheCatalogueRespectsTheCutoff) {
  TempDir dir;
  MakeRepo(dir);
  ASSERT_EQ(Refresh(dir, {"-q"}).status, 0);
  // A file created from nothing starts with one empty line before the section, unlike the case
  // above where the section is replaced in place.
  EXPECT_EQ(dir.Read("AGENTS.md"), "\n" + kSection);

  // With a cutoff below the number of skills the listing stops there and counts the rest; the
  // vocabulary stays.
  Edit(dir, "quindle.json", "{", "{\"CatalogCutoff\": 4, ");
  // The edit above hits the first brace of the file, so `CatalogCutoff` becomes a member of the
  // top-level object and not of a rule.
  ASSERT_EQ(Refresh(dir, {"-q"}).status, 0);
  const std::string last_group = "`src/**`\n  - skills/forms.md — Forms: Form widgets\n\n";
  const size_t last_at = kSection.find(last_group);
  ASSERT_NE(last_at, std::string::npos);
  EXPECT_EQ(dir.Read("AGENTS.md"),
            "\n" + kSection.substr(0, last_at) +
                "1 skill is not listed here; find it with the `quindle_query` tool or `quindle "
                "query --search \"<concepts>\"`.\n\n" +
                kSection.substr(last_at + last_group.size()));
}

TEST(RefreshE2E, WarningsComeBetweenTheHeaderAndTheCountLine) {
  TempDir dir;
  // Two independent problems are set up: a rule that lists a file nobody wrote, and a boundary
  // directory `web` that has no package.json. The valid skill next to them must still be indexed.
  dir.Write("quindle.json", R"({"Rules": [
      {"Scope": "**", "Skills": ["skills/missing.md", "skills/ok.md"]},
      {"Scope": "web/**", "Skills": [], "DependencyBoundary": "web"}]})");
  dir.Write("skills/ok.md", "# Ok\n");
  const std::string warnings =
      "Warnings:\n"
      "  • rule \"**\" lists skills/missing.md, but the file does not exist on disk\n"
      "  • reading boundary package.json at " +
      dir.Path("web") + ": open " + dir.Path("web/package.json") + ": no such file or directory\n";

  ProcessResult r = Refresh(dir);
  EXPECT_EQ(r.status, 0);  // problems of the scan are not failures
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kBanner + warnings + "✓ 1 skills, 0 test scenarios\n✓ AGENTS.md updated\n");

  // The JSON document reports the two warnings as `errors`, yet the exit status stays 0. The
  // warnings still go to standard error, so standard output holds nothing but the document; the
  // two check-mark lines are dropped.
  ProcessResult json = Refresh(dir, {"--json"});
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.out,
            "{\n  \"dry_run\": false,\n  \"errors\": 2,\n  \"skills_added\": 1,\n"
            "  \"tests_added\": 0\n}\n");
  EXPECT_EQ(json.err, kBanner + warnings);

  // Quiet mode hides the warnings too, and the exit status gives no hint of them, so a script that
  // needs to know has to read `errors` from the JSON form.
  ProcessResult quiet = Refresh(dir, {"-q"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(quiet.out, "");
}

TEST(RefreshE2E, JsonWritesTheCountsAndLeavesTheAgentFilesAlone) {
  struct Case {
    std::vector<std::string> flags;
    std::string out, err;
    int64_t skills_after;  // what the registry holds afterwards
  };
  // A dry run reports the same counts as a real one, so the cases share this tail and differ in
  // the `dry_run` member before it.
  const std::string counts = "  \"errors\": 0,\n  \"skills_added\": 5,\n  \"tests_added\": 1\n}\n";
  // The last column tells the modes apart: a dry run announces 5 skills added but leaves the
  // registry at 0, because the scan runs and its rows are not kept. Quiet mode removes the banner
  // and the dry-run notice but not the JSON document, and the order of the flags makes no
  // difference.
  const Case cases[] = {
      {{"--json"}, "{\n  \"dry_run\": false,\n" + counts, kBanner, 5},
      {{"--json", "--dry-run"},
       "{\n  \"dry_run\": true,\n" + counts,
       kBanner + "dry run — no changes will be written\n",
       0},
      {{"--json", "-q"}, "{\n  \"dry_run\": false,\n" + counts, "", 5},
      {{"-q", "--dry-run", "--json"}, "{\n  \"dry_run\": true,\n" + counts, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.flags));
    TempDir dir;
    MakeRepo(dir);
    // This directory would make an ordinary refresh write .claude/CLAUDE.md, so the file's absence
    // below shows that `--json` holds the bridge back, and not that no agent was in use.
    dir.Mkdir(".claude");
    ProcessResult r = Refresh(dir, c.flags);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(dir.Exists("AGENTS.md"));
    EXPECT_FALSE(dir.Exists(".claude/CLAUDE.md"));
    EXPECT_THAT(RegistryVocabulary(dir),
                ::testing::HasSubstr("\"total_skills\": " + std::to_string(c.skills_after) + "\n"));
  }
}

TEST(RefreshE2E, DryRunCountsButChangesNothing) {
  TempDir dir;
  MakeRepo(dir);
  ASSERT_EQ(Refresh(dir, {"-q"}).status, 0);
  // Both snapshots must be taken after the real refresh and before the edits; they are the state
  // that the dry run has to leave behind.
  const std::string agents = dir.Read("AGENTS.md");
  const std::string rows = RegistryVocabulary(dir);
  // Changes that a real refresh would pick up: a new skill, and Gemini now in use.
  dir.Write("skills/new.md", "---\ntopics: [fresh]\n---\nNew.\n");
  // The rule names its skill files one by one, so writing new.md is not enough; it has to be
  // listed as well for the count to rise from 5 to 6.
  Edit(dir, "quindle.json", "\"skills/forms.md\"", "\"skills/forms.md\", \"skills/new.md\"");
  dir.Write("GEMINI.md", "Gemini notes\n");

  ProcessResult r = Refresh(dir, {"--dry-run"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            kBanner + "dry run — no changes will be written\n✓ 6 skills, 1 test scenarios\n");
  EXPECT_EQ(dir.Read("AGENTS.md"), agents);
  EXPECT_EQ(dir.Read("GEMINI.md"), "Gemini notes\n");
  // The dry run has just reported 6 skills, while the registry must still answer with the
  // vocabulary of the earlier 5.
  EXPECT_EQ(RegistryVocabulary(dir), rows);
}

TEST(RefreshE2E, DryRunOnANewRepositoryCreatesOnlyAnEmptyRegistry) {
  TempDir dir;
  MakeRepo(dir);
  ProcessResult r = Refresh(dir, {"--dry-run"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            kBanner + "dry run — no changes will be written\n✓ 5 skills, 1 test scenarios\n");
  EXPECT_FALSE(dir.Exists("AGENTS.md"));
  // The whole document is compared, not just the total, so any further member in the vocabulary
  // fails the test too. The query also has to exit with 0, which means the registry can be opened.
  EXPECT_EQ(
      RegistryVocabulary(dir),
      "{\n  \"type\": \"vocabulary\",\n  \"vocabulary\": {\n    \"total_skills\": 0\n  }\n}\n");
}

TEST(RefreshE2E, OnlyModeProdLeavesOutDevelopmentDependencies) {
  struct Case {
    std::vector<std::string> flags;
    int skills;
  };
  // Matching is exact and case-sensitive: `production`, `PROD` and the empty string are accepted
  // without an error and behave like development mode. Both spellings of the option, with a space
  // and with `=`, must work.
  const Case cases[] = {
      {{}, 5},
      {{"--mode", "dev"}, 5},
      {{"--mode", "production"}, 5},
      {{"--mode", "PROD"}, 5},
      {{"--mode", ""}, 5},
      {{"--mode", "prod"}, 4},
      {{"--mode=prod", "--dry-run"}, 4},
  };
  // The cases share one repository, so later runs meet a filled registry. `skills_added` still
  // says 5 each time, since it counts what the run indexed and not the difference from the run
  // before.
  TempDir dir;
  MakeRepo(dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.flags));
    std::vector<std::string> flags = c.flags;
    flags.push_back("--json");
    ProcessResult r = Refresh(dir, flags);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, ::testing::HasSubstr("\"skills_added\": " + std::to_string(c.skills)));
  }
}

TEST(RefreshE2E, BridgeFilesFollowTheAgentsInUse) {
  // `setup` leaves the trace by which an agent counts as in use, `files` are compared byte for
  // byte, and `absent` names places where a bridge must not turn up.
  struct Case {
    std::string name;
    std::function<void(const TempDir&)> setup;
    std::vector<std::pair<std::string, std::string>> files;  // path and content afterwards
    std::vector<std::string> absent;
  };
  // For Claude, a root CLAUDE.md or a CLAUDE.local.md leads to a block in the root file, and a
  // .claude directory alone to one inside it. Text without a final newline gets one, then a blank
  // line, then the block. An empty file gets the block with no blank line before it. A directory
  // named CLAUDE.md is no sign of use and must not cause an error.
  const Case cases[] = {
      {"none", [](const TempDir&) {}, {}, {"CLAUDE.md", "GEMINI.md", ".claude"}},
      {"CLAUDE.md with text",
       [](const TempDir& d) { d.Write("CLAUDE.md", "# Claude notes"); },
       {{"CLAUDE.md", "# Claude notes\n\n" + kClaudeBlock}},
       {"GEMINI.md"}},
      {"CLAUDE.md with an old block",
       [](const TempDir& d) {
         // An existing block is replaced where it stands, so the lines `a` and `b` keep their
         // places and no second block is appended at the end.
         d.Write("CLAUDE.md",
                 "a\n<!-- quindle:claude:start -->\n@OLD.md\n<!-- quindle:claude:end -->\nb\n");
       },
       {{"CLAUDE.md", "a\n" + kClaudeBlock + "b\n"}},
       {}},
      {"CLAUDE.local.md only",
       [](const TempDir& d) { d.Write("CLAUDE.local.md", "private\n"); },
       {{"CLAUDE.md", kClaudeBlock}, {"CLAUDE.local.md", "private\n"}},
       {".claude"}},
      {".claude directory",
       [](const TempDir& d) { d.Mkdir(".claude"); },
       {{".claude/CLAUDE.md", kClaudeDirBlock}},
       {"CLAUDE.md"}},
      {"CLAUDE.md is a directory",
       [](const TempDir& d) { d.Mkdir("CLAUDE.md"); },
       {},
       {"CLAUDE.md/CLAUDE.md", ".claude"}},
      {"empty GEMINI.md",
       [](const TempDir& d) { d.Write("GEMINI.md", ""); },
       {{"GEMINI.md", kGeminiBlock}},
       {"CLAUDE.md"}},
      {".gemini directory and .claude directory",
       [](const TempDir& d) {
         // With both directories present the two agents differ: Gemini's file still goes to the
         // repository root, Claude's goes into .claude.
         d.Mkdir(".gemini");
         d.Mkdir(".claude");
       },
       {{"GEMINI.md", kGeminiBlock}, {".claude/CLAUDE.md", kClaudeDirBlock}},
       {".gemini/GEMINI.md"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    MakeRepo(dir);
    c.setup(dir);
    for (int run = 0; run < 2; ++run) {  // the second run must leave every byte as it was
      SCOPED_TRACE(run);
      ProcessResult r = Refresh(dir, {"-q"});
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      for (const auto& [path, content] : c.files) EXPECT_EQ(dir.Read(path), content) << path;
      for (const std::string& path : c.absent) EXPECT_FALSE(dir.Exists(path)) << path;
    }
  }
}

TEST(RefreshE2E, CheckWithoutARegistryFailsAndLeavesNoFiles) {
  TempDir dir;
  MakeRepo(dir);
  ProcessResult r = Refresh(dir, {"--check"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: registry not found at " + dir.Path(".quindle/index.db") +
                       " — run 'quindle refresh' first\n");
  // The check must not create the registry it failed to find, or the next check would meet an
  // empty one and report it as stale instead of missing.
  EXPECT_FALSE(dir.Exists(".quindle/index.db"));
  ExpectNoCheckFiles(dir);
  EXPECT_FALSE(dir.Exists("AGENTS.md"));
}

TEST(RefreshE2E, CheckComparesWithAFreshRefresh) {
  struct Case {
    std::string name;
    std::function<void(const TempDir&)> edit;
    std::vector<std::string> flags;
    int status;
    std::string err;
  };
  const std::string up_to_date = "registry is up to date (5 skills)\n";
  // The wording for equal counts. Most edits below keep 5 skills, so a check that merely compared
  // totals would miss them.
  const std::string unchanged =
      "Error: registry is stale: indexed contents differ from a fresh refresh (skill count "
      "unchanged at 5, but content or metadata has changed)\n";
  // Each edit touches one kind of indexed data, so a field left out of the comparison shows up as
  // a case of its own. Quiet mode drops the success line but keeps the error, and `--json` and
  // `--dry-run` change nothing. The last two cases lose one skill each, by emptying a rule's list
  // and by leaving out lint-kit, and get the wording with both counts, 5 and 4.
  const Case cases[] = {
      {"nothing changed", [](const TempDir&) {}, {}, 0, up_to_date},
      {"nothing changed, quiet", [](const TempDir&) {}, {"-q"}, 0, ""},
      {"nothing changed, with --dry-run and --json",
       [](const TempDir&) {},
       {"--dry-run", "--json"},
       0,
       up_to_date},
      {"only a description",
       [](const TempDir& d) { Edit(d, "skills/auth.md", "Login and sessions", "Signing in"); },
       {},
       1,
       unchanged},
      {"only a name",
       [](const TempDir& d) { Edit(d, "skills/auth.md", "name: Auth", "name: Sign-in"); },
       {},
       1,
       unchanged},
      {"a body",
       [](const TempDir& d) { Edit(d, "skills/forms.md", "# Forms", "# Form"); },
       {},
       1,
       unchanged},
      {"a body, quiet and JSON",
       [](const TempDir& d) { Edit(d, "skills/forms.md", "# Forms", "# Form"); },
       {"-q", "--json"},
       1,
       unchanged},
      {"a topic",
       [](const TempDir& d) { Edit(d, "skills/forms.md", "[ui]", "[widgets]"); },
       {},
       1,
       unchanged},
      {"a test scenario",
       [](const TempDir& d) { Edit(d, "skills/auth.test.md", "log in?", "sign in?"); },
       {},
       1,
       unchanged},
      {"a package version",
       [](const TempDir& d) { Edit(d, "node_modules/ui-kit/package.json", "1.2.0", "1.3.0"); },
       {},
       1,
       unchanged},
      {"a skill fewer",
       [](const TempDir& d) { Edit(d, "quindle.json", "\"skills/forms.md\"", ""); },
       {},
       1,
       "Error: registry is stale: indexed contents differ from a fresh refresh (5 skills → 4 "
       "skills)\n"},
      {"development dependencies left out",
       [](const TempDir&) {},
       {"--mode", "prod"},
       1,
       "Error: registry is stale: indexed contents differ from a fresh refresh (5 skills → 4 "
       "skills)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    MakeRepo(dir);
    // The order matters: the refresh stores the state to compare with, the snapshots record it,
    // and the edit comes last so that the check sees a difference.
    ASSERT_EQ(Refresh(dir, {"-q"}).status, 0);
    const std::string agents = dir.Read("AGENTS.md");
    const std::string rows = RegistryVocabulary(dir);
    c.edit(dir);
    std::vector<std::string> flags = c.flags;
    // Refresh puts the subcommand in front of this again, so a case with `-q` runs `quindle
    // refresh --check -q`.
    flags.insert(flags.begin(), "--check");
    ProcessResult r = Refresh(dir, flags);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(dir.Read("AGENTS.md"), agents);
    // A check reports and repairs nothing: the stale registry and the old AGENTS.md stay,
    // whichever way the comparison ended.
    EXPECT_EQ(RegistryVocabulary(dir), rows);
    ExpectNoCheckFiles(dir);
  }
}

TEST(RefreshE2E, CheckRemovesALeftoverTemporaryRegistry) {
  TempDir dir;
  MakeRepo(dir);
  ASSERT_EQ(Refresh(dir, {"-q"}).status, 0);
  // The leftover is plain text, which SQLite would refuse to open as a database, so an exit status
  // of 0 means that it was cleared away before the check built its own.
  dir.Write(".quindle/index.db.check", "left by a check that was killed");
  ProcessResult r = Refresh(dir, {"--check"});
  EXPECT_EQ(r.status, 0) << r.err;
  ExpectNoCheckFiles(dir);
}

TEST(RefreshE2E, ARegistryThatIsNotADatabaseIsReportedAndKept) {
  TempDir dir;
  MakeRepo(dir);
  // SQLite takes an empty file for a new database and rejects one with a foreign header. The 41
  // bytes of text plus 200 of filler go past its 100-byte header.
  const std::string junk = "These are notes, not an SQLite database.\n" + std::string(200, 'x');
  dir.Write(".quindle/index.db", junk);
  // A dry run opens the registry as well, so it has to fail in the same way; the file is compared
  // after each run because neither may overwrite it.
  for (const auto& flags : {std::vector<std::string>{}, std::vector<std::string>{"--dry-run"}}) {
    SCOPED_TRACE(::testing::PrintToString(flags));
    ProcessResult r = Refresh(dir, flags);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: opening registry: file is not a database\n");
    EXPECT_EQ(dir.Read(".quindle/index.db"), junk);
    EXPECT_FALSE(dir.Exists(".quindle/index.db-wal"));
    EXPECT_FALSE(dir.Exists("AGENTS.md"));
  }
  // It exists, so a hint to create it would be wrong.
  ProcessResult check = Refresh(dir, {"--check"});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.err, "Error: opening registry: file is not a database\n");
  EXPECT_EQ(dir.Read(".quindle/index.db"), junk);
  ExpectNoCheckFiles(dir);
}

TEST(RefreshE2E, ARegistryThatCannotBeOpenedIsNamedOnce) {
  TempDir dir;
  MakeRepo(dir);
  dir.Mkdir(".quindle/index.db");  // a directory where the file belongs
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Four ways into the registry must give the same single line. Comparing the whole of standard
  // error catches a prefix that is added twice on the way up.
  const Case cases[] = {
      {{"refresh"}, "Error: opening registry: unable to open database file\n"},
      {{"refresh", "--check"}, "Error: opening registry: unable to open database file\n"},
      {{"query"}, "Error: opening registry: unable to open database file\n"},
      {{"mcp"}, "Error: opening registry: unable to open database file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    ProcessResult r = RunQuindle(c.args, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(RefreshE2E, TemporaryFilesOfAKilledRunAreRemoved) {
  TempDir dir;
  MakeRepo(dir);
  dir.Write("CLAUDE.md", "# Claude\n");
  // What a refresh killed between writing and renaming leaves behind, an hour ago.
  const std::vector<std::string> stale = {".AGENTS.md.tmp-Ab12Cd", ".CLAUDE.md.tmp-x9Y8z7"};
  for (const std::string& name : stale) {
    const std::string p = dir.Write(name, "half a file");
    // Both times are set back by 3600 seconds, so the files look like the remains of an earlier
    // run and not like something being written at this moment.
    const timespec when = {std::time(nullptr) - 3600, 0};
    // utimensat expects the access time first and the modification time second.
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
  }
  // This name has the same ending but no leading dot and no target file in front of it, so the
  // cleanup must go by the whole pattern and not by `.tmp-` alone.
  dir.Write("notes.tmp-Ab12Cd", "a file of the user's");
  ProcessResult r = Refresh(dir, {"-q"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const std::string& name : stale) EXPECT_FALSE(dir.Exists(name)) << name;
  EXPECT_TRUE(dir.Exists("notes.tmp-Ab12Cd"));
  EXPECT_EQ(dir.Read("CLAUDE.md"), "# Claude\n\n" + kClaudeBlock);
}

TEST(RefreshE2E, ATopicWithAQuestionMarkSurvivesImportAndRefresh) {
  TempDir dir;
  // The rule names the path at which `import` will store the skill, so the file does not exist yet
  // and the import has to come before the refresh.
  dir.Write("quindle.json", R"({"Version": 4, "Rules": [
      {"Scope": "**", "Skills": ["quindle/vendor/local/faq.md"]}]})");
  dir.Write("faq.md", "# FAQ\n");
  ProcessResult imported = RunQuindle({"import", "faq.md", "--topic", "why?,how"}, dir.path());
  ASSERT_EQ(imported.status, 0) << imported.err;
  ProcessResult r = Refresh(dir, {"-q"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");  // no warning: the skill's frontmatter reads back
  // The query reads the registry, so a hit means that the topic came through both steps: written
  // to the frontmatter by the import and parsed from it by the refresh.
  ProcessResult found = RunQuindle({"query", "--topic", "why?", "--json"}, dir.path());
  ASSERT_EQ(found.status, 0) << found.err;
  EXPECT_THAT(found.out, ::testing::HasSubstr("\"path\": \"quindle/vendor/local/faq.md\""));
}

TEST(RefreshE2E, AFailedConfigurationLoadWritesNothing) {
  TempDir dir;
  dir.Write("quindle.json", "{\"Rules\": [");
  ProcessResult r = Refresh(dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // Only the start is compared, because the rest is the parser's own description of the broken
  // JSON.
  EXPECT_THAT(r.err, ::testing::StartsWith("Error: parsing " + dir.Path("quindle.json") + ": "));
  // Not even the directory may appear: the configuration has to load before anything is created.
  EXPECT_FALSE(dir.Exists(".quindle"));
  EXPECT_FALSE(dir.Exists("AGENTS.md"));
}

}  // namespace
}  // namespace quindle
