// `quindle init` through the real binary: the files of repository and package mode, what a
// second run leaves alone, the MCP client files of each harness and the messages on the way.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace quindle {
namespace {

using quindle::testing::ProcessResult;
using quindle::testing::RunQuindle;
using quindle::testing::TempDir;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Each test runs `quindle init` as a child process in a temporary directory and checks the exit
// status, the exact messages and the files it leaves. Repository mode goes through a fixed series
// of steps (configuration, skills/, .quindle/, AGENTS.md, then an MCP file if a harness is named)
// and ends with a first refresh, which fills the registry and adds the section to AGENTS.md.
// Package mode takes another path and just prepares a quindle/ folder and package.json. The
// constants hold the expected file contents, and the small helpers put together the expected
// messages in the order in which the steps run.
const std::string kDefaultJson =
    "{\n  \"Version\": 4,\n  \"Rules\": [\n    {\n      \"Scope\": \"**\",\n      \"Skills\": [\n"
    "        \"skills\"\n      ],\n      \"DependencyBoundary\": \"\"\n    }\n  ]\n}";
// Besides its comment header the YAML default ends with a line break, while the JSON default above
// stops at its closing brace. The tests compare both byte for byte.
const std::string kDefaultYaml =
    "# Quindle configuration\n# See the README of the quindle project for documentation\n\n"
    "Version: 4\nRules:\n    - Scope: '**'\n      Skills:\n        - skills\n"
    "      DependencyBoundary: \"\"\n";
// The starter skill is the one that a first run counts as `1 skills indexed`, and its name and
// description turn up again in the AGENTS.md section.
const std::string kRepoSkill =
    "---\nname: Repository Conventions\ndescription: Coding standards, branch naming, commit "
    "message format, and PR process for this repository.\ntopics: [repo-conventions]\ntags: "
    "[getting-started]\n---\n\n# Repository Conventions\n\nDocument your repository-wide "
    "conventions here. This skill is loaded for all\npaths in the repository.\n\n## Examples\n\n"
    "- Coding style and formatting\n- Branch naming conventions\n- Commit message format\n"
    "- PR process\n";
// This is the file before any refresh. Tests of failed runs compare against the bare stub to show
// that the section was not added.
const std::string kAgentsStub =
    "# AGENTS\n\nThis file documents how to work in this repository.\n\n";
// The cursor and windsurf files call `quindle` directly, so they stay the same whether or not the
// repository uses pnpm.
const std::string kFixedMcp =
    "{\n  \"mcpServers\": {\n    \"quindle\": {\n      \"command\": \"quindle\",\n"
    "      \"args\": [\"mcp\"]\n    }\n  }\n}\n";

// The two lines of a step that succeeds, with whatever the step printed in between.
std::string Step(const std::string& description, const std::string& inside = "") {
  // `inside` has to bring its own indentation and line break. `Step("Creating quindle.json",
  // ConfigSkip("quindle.json"))` gives three lines: the arrow, the skip message and the check
  // mark, so a skipped step still counts as a success.
  return "  → " + description + "\n" + inside + "  ✓ " + description + "\n";
}

// `name` is the file that was found, not the one that was asked for: a repository with
// quindle.yaml prints that name inside the step called `Creating quindle.json`.
std::string ConfigSkip(const std::string& name) {
  return "  → " + name + " already exists, skipping\n";
}

// Steps 2 to 4, which print nothing of their own.
const std::string kMiddleSteps = Step("Creating skills/ directory") +
                                 Step("Creating .quindle/ directory") + Step("Writing AGENTS.md");

// The refresh inside `init` prints neither its banner nor its own count lines, so the result
// follows the announcement after one blank line. The noun is not adapted to the number: one skill
// reads `1 skills indexed`.
std::string RefreshTail(int skills) {
  return "\nRunning initial refresh...\n\n✓ Repository initialized! " + std::to_string(skills) +
         " skills indexed.\n\nNext steps:\n"
         "  • Edit skills/repo.md to add your first repo-level skill\n"
         "  • Run 'quindle refresh' after making changes\n"
         "  • Run 'quindle doctor' to check for issues\n";
}

// A file that cannot be examined yields 0, which differs from the modes expected here, so a
// missing file shows up as a failed comparison.
unsigned Mode(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits: 0100644
  // becomes 0644.
  return st.st_mode & 07777;
}

TEST(InitE2E, CreatesTheRepositoryAndIndexesIt) {
  TempDir dir;
  // --json has no effect on init: nothing goes to standard output.
  ProcessResult r = RunQuindle({"init", "--json"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // The expected text covers the whole stream, so an additional line from any step or from the
  // refresh would fail the test.
  EXPECT_EQ(r.err,
            "   quindle init   \n" + Step("Creating quindle.json") + kMiddleSteps + RefreshTail(1));
  EXPECT_EQ(dir.Read("quindle.json"), kDefaultJson);
  EXPECT_FALSE(dir.Exists("quindle.yaml"));
  EXPECT_EQ(dir.Read("skills/repo.md"), kRepoSkill);
  EXPECT_TRUE(dir.Exists(".quindle/index.db"));
  // No sign of Claude or Gemini exists in the new repository, so the refresh must not add bridge
  // files on its own account.
  EXPECT_FALSE(dir.Exists("CLAUDE.md"));
  EXPECT_FALSE(dir.Exists("GEMINI.md"));
  // AGENTS.md has been written twice by now, by its own step and by the refresh, so its mode has
  // to be right after the replacement too.
  for (const char* file : {"quindle.json", "skills/repo.md", "AGENTS.md"}) {
    EXPECT_EQ(Mode(dir.Path(file)), 0644u) << file;
  }

  // The stub, then the blank line the section is appended after, then the section.
  const std::string agents = dir.Read("AGENTS.md");
  EXPECT_THAT(agents, StartsWith(kAgentsStub + "\n<!-- quindle:start -->\n"));
  // The entry shows that the default configuration, which names the directory `skills` and no
  // single file, leads the refresh to the starter skill.
  EXPECT_THAT(agents, HasSubstr("  - skills/repo.md — Repository Conventions: "));
  EXPECT_THAT(agents, EndsWith("<!-- quindle:end -->\n"));
  // The first refresh is an ordinary one: refreshing again changes nothing.
  ASSERT_EQ(RunQuindle({"refresh", "-q"}, dir.path()).status, 0);
  EXPECT_EQ(dir.Read("AGENTS.md"), agents);
}

TEST(InitE2E, SecondRunRecreatesNothing) {
  TempDir dir;
  // The first run creates the files, the MCP file included, so that the second one finds each of
  // its targets in place.
  ASSERT_EQ(RunQuindle({"init", "--harness", "cursor"}, dir.path()).status, 0);
  EXPECT_EQ(dir.Read(".cursor/mcp.json"), kFixedMcp);
  // What the user made of the files since.
  const std::string config = dir.Read("quindle.json");
  // Each file gets contents that differ from what `init` would write, so that an overwrite cannot
  // go unnoticed.
  dir.Write("skills/repo.md", "---\nname: Ours\ndescription: Our rules\n---\n# Ours\n");
  dir.Write("AGENTS.md", "# Our agents\n");
  dir.Write(".cursor/mcp.json", "{\"mcpServers\": {}}\n");
  dir.Write("CLAUDE.md", "# Claude\n");

  ProcessResult r = RunQuindle({"init", "--harness", "cursor"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // The skip message for an MCP file gives the full path, whereas the one for the configuration
  // gives just the file name.
  const std::string mcp = dir.Path(".cursor/mcp.json");
  EXPECT_EQ(r.err,
            "   quindle init   \n" + Step("Creating quindle.json", ConfigSkip("quindle.json")) +
                kMiddleSteps +
                Step("Configuring MCP for cursor", "  → " + mcp + " already exists, skipping\n") +
                RefreshTail(1));
  EXPECT_EQ(dir.Read("quindle.json"), config);
  EXPECT_EQ(dir.Read("skills/repo.md"), "---\nname: Ours\ndescription: Our rules\n---\n# Ours\n");
  EXPECT_EQ(dir.Read(".cursor/mcp.json"), "{\"mcpServers\": {}}\n");
  // Only the refresh touches AGENTS.md: it appends the section to the user's text.
  const std::string agents = dir.Read("AGENTS.md");
  // The stub is not put back in front of the user's text. That text ends with one line break, so a
  // single blank line separates it from the marker.
  EXPECT_THAT(agents, StartsWith("# Our agents\n\n<!-- quindle:start -->\n"));
  EXPECT_THAT(agents, HasSubstr("skills/repo.md — Ours: Our rules"));
  // ...and it brings in the bridge of an agent now in use.
  EXPECT_EQ(dir.Read("CLAUDE.md"),
            "# Claude\n\n<!-- quindle:claude:start -->\n@AGENTS.md\n<!-- quindle:claude:end -->\n");
}

TEST(InitE2E, ConfigurationThatFailsToLoadStopsTheRefresh) {
  TempDir dir;
  // This is well-formed JSON with a string where the version number belongs. The first step merely
  // sees that a configuration exists, so the error appears when the refresh loads it.
  dir.Write("quindle.json", "{\"Version\": \"four\"}");
  ProcessResult r = RunQuindle({"init"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // The first four steps succeed before the failure, and the error follows directly after the
  // refresh announcement, without the blank line of a good run.
  EXPECT_THAT(r.err, StartsWith("   quindle init   \n" +
                                Step("Creating quindle.json", ConfigSkip("quindle.json")) +
                                kMiddleSteps + "\nRunning initial refresh...\nError: parsing " +
                                dir.Path("quindle.json") + ": "));
  EXPECT_EQ(dir.Read("quindle.json"), "{\"Version\": \"four\"}");
  // The third step has already made the .quindle directory, but the registry inside it is left to
  // the refresh, which stopped before opening it.
  EXPECT_FALSE(dir.Exists(".quindle/index.db"));
  EXPECT_EQ(dir.Read("AGENTS.md"), kAgentsStub);
}

TEST(InitE2E, ExistingYamlConfigurationIsKeptAndUsed) {
  TempDir dir;
  // The rule points at docs/style.md, a path that the defaults do not mention, so the section
  // shows which configuration was used.
  const std::string yaml =
      "Version: 4\nRules:\n    - Scope: '**'\n      Skills:\n        - docs/style.md\n";
  dir.Write("quindle.yaml", yaml);
  dir.Write("docs/style.md", "---\nname: Style\ndescription: How we write\n---\n# Style\n");

  ProcessResult r = RunQuindle({"init"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // The step keeps its default title with quindle.json even though the file it finds is YAML; the
  // real name appears in the skip line.
  EXPECT_EQ(r.err, "   quindle init   \n" +
                       Step("Creating quindle.json", ConfigSkip("quindle.yaml")) + kMiddleSteps +
                       RefreshTail(1));
  // A default JSON file next to the YAML one would leave the repository with two configurations
  // that disagree.
  EXPECT_FALSE(dir.Exists("quindle.json"));
  EXPECT_EQ(dir.Read("quindle.yaml"), yaml);
  // The refresh indexed what the YAML lists, not the default starter skill.
  const std::string agents = dir.Read("AGENTS.md");
  EXPECT_THAT(agents, HasSubstr("docs/style.md — Style: How we write"));
  EXPECT_THAT(agents, ::testing::Not(HasSubstr("skills/repo.md")));
}

TEST(InitE2E, YesSilencesTheConfigSkipLineAndQuietKeepsIt) {
  TempDir dir;
  // This run provides the configuration and the windsurf file, so the cases below, which share the
  // directory, meet existing files.
  ASSERT_EQ(RunQuindle({"init", "-q", "--harness", "windsurf"}, dir.path()).status, 0);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The two flags silence different things: `--yes` drops the skip line and keeps the steps,
  // `--quiet` does the reverse, and together they print nothing. With `--yaml` the step is titled
  // `Creating quindle.yaml` although no such file gets written.
  const Case cases[] = {
      {{"init", "--yes"},
       "   quindle init   \n" + Step("Creating quindle.json") + kMiddleSteps + RefreshTail(1)},
      {{"init", "-y", "--yaml"},
       "   quindle init   \n" + Step("Creating quindle.yaml") + kMiddleSteps + RefreshTail(1)},
      // Under --quiet the config skip line is the only one left; the MCP one goes.
      {{"init", "-q", "--harness", "windsurf"}, ConfigSkip("quindle.json")},
      {{"init", "-q", "--yaml"}, ConfigSkip("quindle.json")},
      {{"init", "--quiet", "--yes", "--harness", "windsurf"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ProcessResult r = RunQuindle(c.args, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // An existing configuration counts in whichever format it is, so the two runs with `--yaml` must
  // not have added a second one beside quindle.json.
  EXPECT_FALSE(dir.Exists("quindle.yaml"));
  EXPECT_EQ(dir.Read(".windsurf/mcp.json"), kFixedMcp);
}

TEST(InitE2E, YamlFlagWritesTheYamlDefaultWithItsHeader) {
  TempDir dir;
  ProcessResult r = RunQuindle({"init", "--yaml", "-q"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(dir.Read("quindle.yaml"), kDefaultYaml);
  EXPECT_FALSE(dir.Exists("quindle.json"));
  // The starter skill is listed, so the refresh was able to read the YAML default that the same
  // run had just written.
  EXPECT_THAT(dir.Read("AGENTS.md"), HasSubstr("skills/repo.md — Repository Conventions"));
}

TEST(InitE2E, EachHarnessGetsItsMcpFile) {
  // Outside a pnpm repository the server is started through npx; the variant below is for
  // repositories with a pnpm marker file.
  const std::string npx =
      "{\n  \"mcpServers\": {\n    \"quindle\": {\n      \"command\": \"npx\",\n"
      "      \"args\": [\"quindle\", \"mcp\"]\n    }\n  }\n}\n";
  const std::string pnpm =
      "{\n  \"mcpServers\": {\n    \"quindle\": {\n      \"command\": \"pnpm\",\n"
      "      \"args\": [\"exec\", \"quindle\", \"mcp\"]\n    }\n  }\n}\n";
  struct Case {
    std::string harness;
    std::string marker;  // a file that exists beforehand, if any
    std::string file;
    std::string content;
  };
  // Either pnpm-workspace.yaml or pnpm-lock.yaml switches the launcher to pnpm. The vscode file
  // has another layout, with `servers` and a `type`, and leaves the root to the editor's
  // `${workspaceFolder}` variable. The codex file is TOML and needs a real path, which `<root>`
  // stands for until the loop below fills it in.
  const Case cases[] = {
      {"cursor", "", ".cursor/mcp.json", kFixedMcp},
      {"windsurf", "", ".windsurf/mcp.json", kFixedMcp},
      {"claude-code", "", ".mcp.json", npx},
      {"claude-code", "pnpm-workspace.yaml", ".mcp.json", pnpm},
      {"claude-code", "pnpm-lock.yaml", ".mcp.json", pnpm},
      {"gemini", "", ".gemini/settings.json", npx},
      {"gemini", "pnpm-lock.yaml", ".gemini/settings.json", pnpm},
      {"vscode", "", ".vscode/mcp.json",
       "{\n  \"servers\": {\n    \"quindle\": {\n      \"type\": \"stdio\",\n"
       "      \"command\": \"npx\",\n"
       "      \"args\": [\"quindle\", \"mcp\", \"--root\", \"${workspaceFolder}\"],\n"
       "      \"cwd\": \"${workspaceFolder}\"\n    }\n  }\n}\n"},
      {"vscode", "pnpm-workspace.yaml", ".vscode/mcp.json",
       "{\n  \"servers\": {\n    \"quindle\": {\n      \"type\": \"stdio\",\n"
       "      \"command\": \"pnpm\",\n"
       "      \"args\": [\"exec\", \"quindle\", \"mcp\", \"--root\", \"${workspaceFolder}\"],\n"
       "      \"cwd\": \"${workspaceFolder}\"\n    }\n  }\n}\n"},
      // Codex starts servers in its own home, so its file names the repository itself.
      {"codex", "", ".codex/config.toml",
       "# quindle's MCP server. Codex starts servers in its own home directory, so the\n"
       "# repository is named here (a path on this machine).\n[mcp_servers.quindle]\n"
       "command = \"npm\"\nargs = [\"exec\", \"--prefix\", \"<root>\", \"--\", \"quindle\", "
       "\"mcp\", "
       "\"--root\", \"<root>\"]\n"},
      {"codex", "pnpm-lock.yaml", ".codex/config.toml",
       "# quindle's MCP server. Codex starts servers in its own home directory, so the\n"
       "# repository is named here (a path on this machine).\n[mcp_servers.quindle]\n"
       "command = \"pnpm\"\nargs = [\"--dir\", \"<root>\", \"exec\", \"quindle\", \"mcp\", "
       "\"--root\", \"<root>\"]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.harness + " " + c.marker);
    TempDir dir;
    // The marker is written empty, because its presence alone decides the launcher.
    if (!c.marker.empty()) dir.Write(c.marker, "");
    ProcessResult r = RunQuindle({"init", "--harness", c.harness}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "   quindle init   \n" + Step("Creating quindle.json") + kMiddleSteps +
                         Step("Configuring MCP for " + c.harness) + RefreshTail(1));
    std::string content = c.content;
    // The search starts from the beginning each time and ends when no `<root>` is left, which
    // works as long as the directory's own path does not contain that text. The 6 is the length of
    // `<root>`; contents without it pass through unchanged.
    for (size_t at; (at = content.find("<root>")) != std::string::npos;) {
      content.replace(at, 6, dir.path());
    }
    EXPECT_EQ(dir.Read(c.file), content);
    EXPECT_EQ(Mode(dir.Path(c.file)), 0644u);
  }
}

TEST(InitE2E, UnknownHarnessFailsAfterTheFirstFourSteps) {
  TempDir dir;
  // Harness names are case-sensitive, so `Cursor` is refused although `cursor` is supported.
  ProcessResult r = RunQuindle({"init", "--harness", "Cursor"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  const std::string error =
      "unknown harness \"Cursor\" (supported: cursor, claude-code, windsurf, "
      "codex, gemini, vscode)";
  // The same error is printed twice, once on the line of the failed step and once as the final
  // error of the command. There is no refresh announcement, since the run ends here.
  EXPECT_EQ(r.err, "   quindle init   \n" + Step("Creating quindle.json") + kMiddleSteps +
                       "  → Configuring MCP for Cursor\n  ✗ Configuring MCP for Cursor: " + error +
                       "\nError: " + error + "\n");
  // Steps 1 to 4 stay done; no refresh ran.
  EXPECT_EQ(dir.Read("quindle.json"), kDefaultJson);
  EXPECT_EQ(dir.Read("skills/repo.md"), kRepoSkill);
  EXPECT_EQ(dir.Read("AGENTS.md"), kAgentsStub);
  EXPECT_TRUE(dir.Exists(".quindle"));
  // The directory comes from the third step but the registry from the refresh, so this pair of
  // checks shows exactly how far the run got.
  EXPECT_FALSE(dir.Exists(".quindle/index.db"));
  EXPECT_FALSE(dir.Exists(".cursor"));
  // The failure line survives --quiet.
  ProcessResult quiet = RunQuindle({"init", "-q", "-y", "--harness", "vim"}, dir.path());
  EXPECT_EQ(quiet.status, 1);
  EXPECT_EQ(quiet.err,
            "  ✗ Configuring MCP for vim: unknown harness \"vim\" (supported: cursor, claude-code, "
            "windsurf, codex, gemini, vscode)\nError: unknown harness \"vim\" (supported: cursor, "
            "claude-code, windsurf, codex, gemini, vscode)\n");
}

TEST(InitE2E, PackageModeAddsTheOptInKey) {
  struct Case {
    std::string name;
    std::string before;  // "<none>": no package.json
    std::string after;
    std::string line;
  };
  // The message is the same whether the key was inserted or was already there, so only the
  // comparison of the file tells the two apart.
  const std::string added = "  ✓ Added \"quindle\": true to package.json\n";
  // A package.json that cannot be updated is a warning with advice, not a failure: the run still
  // creates the starter files and exits with 0.
  auto warning = [](const std::string& error) {
    return "  ! Could not update package.json: " + error +
           "\n    Add \"quindle\": true manually to enable skill exports.\n";
  };
  // The key goes in before the last closing brace. Blanks in front of that brace are dropped and a
  // comma follows the last member, so `{"name": "lib" }` turns into `{"name": "lib",`, the key on
  // its own line and the brace. An empty object gets no comma. Text after the brace is kept, as
  // the cases with two trailing spaces show. A key counts as present at the top level only and in
  // any letter case.
  const Case cases[] = {
      {"empty object", "{}", "{\n  \"quindle\": true\n}", added},
      {"members", "{\n  \"name\": \"lib\",\n  \"version\": \"1.0.0\"\n}\n",
       "{\n  \"name\": \"lib\",\n  \"version\": \"1.0.0\",\n  \"quindle\": true\n}\n", added},
      {"blanks before the brace", "{\"name\": \"lib\" \t\r\n\n}",
       "{\"name\": \"lib\",\n  \"quindle\": true\n}", added},
      {"has the key", "{\"name\": \"lib\", \"quindle\": {\"public\": \"docs\"}}  ",
       "{\"name\": \"lib\", \"quindle\": {\"public\": \"docs\"}}  ", added},
      {"has the key in other letter case", "{\"Quindle\": false}", "{\"Quindle\": false}", added},
      // The word elsewhere is no opt-in: every publishing package lists its folder in "files".
      {"lists the folder", "{\n  \"files\": [\"quindle\"]\n}\n",
       "{\n  \"files\": [\"quindle\"],\n  \"quindle\": true\n}\n", added},
      {"depends on quindle", "{\"devDependencies\": {\"quindle\": \"^0.8.0\"}}  ",
       "{\"devDependencies\": {\"quindle\": \"^0.8.0\"},\n  \"quindle\": true\n}  ", added},
      // Not JSON: a mention of the key may be the key, so the file is not given a second one.
      {"broken, mentions the key", "{\"quindle\": true,}", "{\"quindle\": true,}", added},
      {"no closing brace", "[1, 2]", "[1, 2]",
       warning("could not find closing brace in package.json")},
      // Nothing before the brace to put the key after: the file is left alone, not corrupted.
      {"lone closing brace", " }", " }", warning("could not find opening brace in package.json")},
      {"missing", "<none>", "<missing>", warning("package.json not found")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Without this file the update ends in the `not found` warning, and the comparison below
    // expects Read to answer `<missing>`, which means that none was created.
    if (c.before != "<none>") dir.Write("package.json", c.before);
    // Package mode ignores both other options: `bogus` would be an error in repository mode, and
    // `--yaml` would choose the format of a configuration that is not written here.
    ProcessResult r = RunQuindle({"init", "--package", "--harness", "bogus", "--yaml"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "   quindle init --package   \n  ✓ Created quindle/public/\n"
              "  ✓ Created quindle/private/\n" +
                  c.line +
                  "\n✓ Package initialized for quindle exports.\n\nNext steps:\n"
                  "  • Edit quindle/public/consumer.md\n"
                  "  • Edit quindle/private/dev-workflow.md\n"
                  "  • Run 'quindle refresh' in the repo root to index changes\n");
    EXPECT_EQ(dir.Read("package.json"), c.after);
    // Package mode opens no registry and writes no repository files.
    EXPECT_FALSE(dir.Exists(".quindle"));
    EXPECT_FALSE(dir.Exists("quindle.json"));
    EXPECT_FALSE(dir.Exists("quindle.yaml"));
  }
}

TEST(InitE2E, PackageJsonThatIsNoRegularFileIsRefusedNotWaitedOn) {
  TempDir dir;
  const std::string file = dir.Path("package.json");
  // Opening a FIFO for reading normally blocks until a writer appears, so the command has to look
  // at the file type first; otherwise this run would hang.
  ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
  ProcessResult r = RunQuindle({"init", "--package"}, dir.path());
  // As with the other package.json problems, the refusal is a warning and the exit status stays 0.
  EXPECT_EQ(r.status, 0);
  EXPECT_THAT(r.err, HasSubstr("  ! Could not update package.json: read " + file +
                               ": not a regular file\n"));
}

TEST(InitE2E, PackageModeWritesStarterSkillsOnceAndKeepsPermissions) {
  TempDir dir;
  dir.Write("package.json", "{\"name\": \"lib\"}\n");
  // 0600 differs from the 0644 of newly created files, so a rewrite that replaced the file without
  // carrying over its mode would show.
  ASSERT_EQ(::chmod(dir.Path("package.json").c_str(), 0600), 0);
  ProcessResult r = RunQuindle({"init", "--package", "-q"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The line break after the closing brace survives the insertion.
  EXPECT_EQ(dir.Read("package.json"), "{\"name\": \"lib\",\n  \"quindle\": true\n}\n");
  EXPECT_EQ(Mode(dir.Path("package.json")), 0600u);
  EXPECT_EQ(dir.Read("quindle/public/consumer.md"),
            "---\nname: Consumer Guide\ndescription: How to install, configure, and use this "
            "package as a dependency.\ntopics: []\ntags: []\n---\n\n# Consumer Guide\n\nDocument "
            "how consumers should use this package.\n");
  EXPECT_EQ(dir.Read("quindle/private/dev-workflow.md"),
            "---\nname: Development Workflow\ndescription: How contributors set up, build, test, "
            "and submit changes to this package.\ntopics: []\ntags: []\n---\n\n# Development "
            "Workflow\n\nDocument how contributors work on this package.\n");
  EXPECT_EQ(Mode(dir.Path("quindle/public/consumer.md")), 0644u);

  // The second run must find the user's version and leave it, although the starter text is
  // different.
  dir.Write("quindle/public/consumer.md", "# Ours\n");
  ASSERT_EQ(RunQuindle({"init", "--package", "-q"}, dir.path()).status, 0);
  EXPECT_EQ(dir.Read("quindle/public/consumer.md"), "# Ours\n");
  // The key from the first run is recognised, so it is not inserted a second time.
  EXPECT_EQ(dir.Read("package.json"), "{\"name\": \"lib\",\n  \"quindle\": true\n}\n");
}

}  // namespace
}  // namespace quindle
