// The command frame through the real binary: streams, exit statuses, help, version, errors and
// the repository root that commands work on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace quindle {
namespace {

using quindle::testing::RunQuindle;
using quindle::testing::TempDir;
using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(CliE2E, VersionTextAndJson) {
  TempDir dir;
  auto text = RunQuindle({"version"}, dir.path());
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.out, "quindle 0.8.0\n");
  EXPECT_EQ(text.err, "");
  // The flag must work on either side of the command name.
  for (auto args : {std::vector<std::string>{"version", "--json"},
                    std::vector<std::string>{"--json", "version"}}) {
    auto json = RunQuindle(args, dir.path());
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(json.out, "{\"version\":\"0.8.0\"}\n");
  }
  // Quiet mode does not suppress the version, since it is the result that was asked for.
  auto quiet = RunQuindle({"version", "-q"}, dir.path());
  EXPECT_EQ(quiet.out, "quindle 0.8.0\n");
}

TEST(CliE2E, HelpGoesToStdoutWithStatusZero) {
  TempDir dir;
  // No arguments at all, and "test" without a subcommand, count as requests for help and not as
  // mistakes.
  const std::vector<std::vector<std::string>> asks = {
      {}, {"help"}, {"--help"}, {"-h"}, {"test"}, {"help", "get"}, {"get", "--help"}};
  for (const auto& args : asks) {
    SCOPED_TRACE(::testing::PrintToString(args));
    auto r = RunQuindle(args, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_THAT(r.out, HasSubstr("Usage:"));
  }
  auto root = RunQuindle({}, dir.path());
  EXPECT_THAT(root.out,
              StartsWith("Quindle manages skills — versioned, queryable documentation —\n"));
  // Commands are listed in the order they are registered.
  const std::vector<std::string> order = {"init", "query",  "refresh", "get", "import",
                                          "test", "doctor", "version", "mcp"};
  size_t last = 0;
  for (const std::string& name : order) {
    // The line break, the indent and the space after the name tie the match to a command's own
    // row, so the same word in running text does not count. Rising positions then prove the order.
    size_t at = root.out.find("\n  " + name + " ");
    ASSERT_NE(at, std::string::npos) << name;
    EXPECT_GT(at, last) << name;
    last = at;
  }
  EXPECT_THAT(RunQuindle({"test"}, dir.path()).out, HasSubstr("validate"));
  EXPECT_THAT(RunQuindle({"get", "--help"}, dir.path()).out, HasSubstr("--skip-review"));
}

TEST(CliE2E, FailuresPrintOneErrorLineAndExitOne) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Only an unknown command adds the usage hint; wrong argument counts and flags give the error
  // line alone. With --json the errors still go to the error stream as plain text, and stdout
  // stays empty.
  const Case cases[] = {
      {{"frobnicate"},
       "Error: unknown command \"frobnicate\" for \"quindle\"\n"
       "Run 'quindle --help' for usage.\n"},
      {{"--json", "bogus"},
       "Error: unknown command \"bogus\" for \"quindle\"\n"
       "Run 'quindle --help' for usage.\n"},
      {{"version", "--bogus"}, "Error: unknown flag: --bogus\n"},
      {{"get"}, "Error: accepts 1 arg(s), received 0\n"},
      {{"get", "a", "b", "--json"}, "Error: accepts 1 arg(s), received 2\n"},
      {{"import", "-q"}, "Error: accepts 1 arg(s), received 0\n"},
      {{"query", "--path"}, "Error: flag needs an argument: --path\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto r = RunQuindle(c.args, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // One letter short of "refresh", close enough for a suggestion.
  auto suggest = RunQuindle({"refesh"}, dir.path());
  EXPECT_THAT(suggest.err, HasSubstr("Did you mean this?\n\trefresh\n"));
}

TEST(CliE2E, CompletionScriptsLoad) {
  TempDir dir;
  for (std::string shell : {"bash", "zsh", "fish"}) {
    auto r = RunQuindle({"completion", shell}, dir.path());
    EXPECT_EQ(r.status, 0) << shell;
    EXPECT_THAT(r.out, HasSubstr("refresh")) << shell;
  }
  // The bash script must be valid and offer the subcommands and their flags.
  auto script = RunQuindle({"completion", "bash"}, dir.path()).out;
  // Appends two completions to the script and runs it as a program. Bash normally fills COMP_WORDS
  // with the typed words and COMP_CWORD with the index of the one being completed, and reads the
  // answers from COMPREPLY; here the test plays that part. Index 2 is "--", which asks for the
  // flags of refresh, and index 1 is "te", which only "test" completes.
  dir.Write(
      "c.bash",
      script +
          "COMP_WORDS=(quindle refresh --); COMP_CWORD=2; _quindle; echo \"${COMPREPLY[*]}\"\n"
          "COMP_WORDS=(quindle te); COMP_CWORD=1; _quindle; echo \"${COMPREPLY[*]}\"\n");
  auto r = testing::RunProcess("/bin/bash", {dir.Path("c.bash")}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "--help --mode --check --dry-run --json --quiet\ntest\n");
}

// "--name=" gives an option the empty value; the next argument stays an argument of its own.
TEST(CliE2E, EqualsWithNothingAfterItIsAnEmptyValue) {
  TempDir dir;
  dir.Write("quindle.json", R"({"Version": 4, "Rules": []})");
  dir.Write("skills/a.md", "---\nname: a\n---\n# A\n");
  // The one skill has no test file, so an empty scope that still covers everything must report
  // exactly this warning.
  const std::string issues =
      "[\n  {\n    \"file\": \"skills/a.md\",\n    \"level\": \"warning\",\n"
      "    \"message\": \"missing test file\"\n  }\n]\n";
  // In the first form, --json would become the scope if "--scope=" took the next argument, and the
  // output would no longer be JSON. The last form passes the empty value as an argument of its own
  // and must behave the same.
  for (const auto& args : {std::vector<std::string>{"test", "validate", "--scope=", "--json"},
                           std::vector<std::string>{"--json", "test", "validate", "--scope="},
                           std::vector<std::string>{"test", "validate", "--scope", "", "--json"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    auto r = RunQuindle(args, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, issues);
  }
  // An empty harness configures no MCP client; -q after it still counts as a flag.
  auto init = RunQuindle({"init", "--harness=", "-q", "-y"}, dir.path());
  EXPECT_EQ(init.status, 0);
  EXPECT_EQ(init.err, "");
}

// Commands look for the configuration from the working directory upwards; the nearest
// directory holding quindle.json or quindle.yaml (file or directory) is the root.
TEST(CliE2E, RootIsTheNearestDirectoryWithAConfigurationFile) {
  TempDir dir;
  // The commands start three levels below the root, in a directory without a configuration, so
  // they have to climb to find one.
  const std::string deep = dir.Mkdir("packages/app/src");
  dir.Write("quindle.yaml", "Version: 4\nRules: []\n");
  dir.Write("skills/a.md", "---\nname: a\n---\n# A\n");
  dir.Write("packages/app/skills/b.md",
            "---\nname: b\n---\n# B\n");  // not the root's skills directory
  auto validate = RunQuindle({"test", "validate", "--json"}, deep);
  EXPECT_EQ(validate.status, 0) << validate.err;
  // Only the root's a.md is listed. Had the search stopped at packages/app, b.md would be reported
  // in its place.
  EXPECT_EQ(validate.out,
            "[\n  {\n    \"file\": \"skills/a.md\",\n    \"level\": \"warning\",\n"
            "    \"message\": \"missing test file\"\n  }\n]\n");
  auto doctor = RunQuindle({"doctor"}, deep);
  EXPECT_THAT(doctor.err, HasSubstr("  ✓ quindle.yaml loaded  version 4, 0 rules\n"));
}

TEST(CliE2E, WithoutConfigurationTheWorkingDirectoryIsTheRoot) {
  TempDir dir;
  const std::string sub = dir.Mkdir("sub");
  // The message must name `sub`, the directory the command ran in. This holds as long as no
  // directory above the temporary one has a configuration, since the search goes upwards.
  auto r = RunQuindle({"test", "validate"}, sub);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: quindle.json or quindle.yaml not found at " + sub +
                       "; run 'quindle init' to initialize\n");
}

TEST(CliE2E, DirectoryNamedLikeTheConfigurationMarksTheRoot) {
  TempDir dir;
  const std::string sub = dir.Mkdir("a/b");
  dir.Mkdir("quindle.json");
  const std::string file = dir.Path("quindle.json");
  // The read error shows that the search stopped at the directory. Had it been passed over, the
  // message would say that no configuration was found.
  auto r = RunQuindle({"test", "validate"}, sub);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: reading " + file + ": read " + file + ": is a directory\n");
}

TEST(CliE2E, BothConfigurationFilesFailEveryCommandThatLoadsThem) {
  TempDir dir;
  const std::string sub = dir.Mkdir("packages/app");
  dir.Write("quindle.json", R"({"Version": 4, "Rules": []})");
  dir.Write("quindle.yaml", "Version: 4\nRules: []\n");
  const std::string message =
      "both quindle.json and quindle.yaml exist at " + dir.path() + "; keep only one config file";
  // Run from a subdirectory, yet the message names the root where both files lie. Neither --check
  // nor --json changes the failure.
  for (const auto& args :
       {std::vector<std::string>{"test", "validate"}, std::vector<std::string>{"refresh"},
        std::vector<std::string>{"refresh", "--check", "--json"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    auto r = RunQuindle(args, sub);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // Compares only the end of the stream, so lines written before the error do not matter.
    EXPECT_THAT(r.err, ::testing::EndsWith("Error: " + message + "\n"));
  }
  // doctor puts the same message into its report on stdout, behind the prefix "configuration: ".
  auto doctor = RunQuindle({"doctor", "--json"}, sub);
  EXPECT_THAT(doctor.out, HasSubstr("\"configuration: " + message + "\""));
}

}  // namespace
}  // namespace quindle
