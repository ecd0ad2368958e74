/*
 * Lays out at most one file in a fresh directory per case and checks which command CliCommand
 * derives from it.
 */
#include "agents/cli_command.hpp"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace quindle::agents {
namespace {

using quindle::testing::TempDir;

TEST(CliCommandTest, NamesNpxWhereTheProjectInstallsQuindleWithNpm) {
  struct Case {
    std::string label, file, content, command;
  };
  // The near misses matter as much as the hits: "quindlex" must not match as a prefix, and a
  // "quindle" key under "scripts" is no dependency. The last case has no root manifest, so only
  // the node_modules probe can answer.
  const Case cases[] = {
      {"no package.json", "", "", "quindle"},
      {"a dev dependency", "package.json", R"({"devDependencies": {"quindle": "^0.8.0"}})",
       "npx quindle"},
      {"a dependency", "package.json", R"({"dependencies": {"quindle": "0.8.0"}})", "npx quindle"},
      {"other dependencies", "package.json", R"({"devDependencies": {"quindlex": "1"}})",
       "quindle"},
      {"quindle as a script, not a dependency", "package.json",
       R"({"scripts": {"quindle": "quindle refresh"}})", "quindle"},
      {"a broken package.json", "package.json", "{", "quindle"},
      {"installed without a manifest entry", "node_modules/quindle/package.json", "{}",
       "npx quindle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    // An empty name leaves the directory empty, which is the first case.
    if (!c.file.empty()) dir.Write(c.file, c.content);
    EXPECT_EQ(CliCommand(dir.path()), c.command);
  }
}

}  // namespace
}  // namespace quindle::agents
