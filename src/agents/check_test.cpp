/*
 * Exercises the staleness check on two levels: the marker search on plain strings, then the full
 * check on a temporary directory. Each directory case lets UpdateFile and UpdateBridgeFiles write
 * the current state, applies one edit and compares the whole error message, so the check is held
 * to what those two functions really write.
 */
#include "agents/check.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "agents/agents.hpp"
#include "agents/bridges.hpp"
#include "tests/support/temp_dir.hpp"

namespace quindle::agents {
namespace {

using quindle::testing::TempDir;

TEST(FindMarkedSectionTest, FindsTheBlockThatAnUpdateWouldReplace) {
  const std::string_view s = "<a>", e = "</a>";
  struct Case {
    std::string text;
    std::optional<std::string> found;
  };
  // In the lone-marker case the block begins at the last start marker before the end marker: "<a>
  // lone <a>b</a>\n" yields "<a>b</a>\n", and the text after the unclosed start stays outside.
  const Case cases[] = {
      {"x\n<a>\nb\n</a>\ny", "<a>\nb\n</a>\n"}, {"<a>b</a>", "<a>b</a>"},
      {"<a> lone <a>b</a>\n", "<a>b</a>\n"},    {"no markers", std::nullopt},
      {"<a> never closed", std::nullopt},       {"</a> before <a>", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto found = FindMarkedSection(c.text, s, e);
    EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt, c.found);
  }
}

TEST(CheckAgentFilesTest, NamesTheFileWhoseSectionDiffers) {
  const std::string section = GenerateSection({}, {});
  struct Case {
    std::string label;
    std::function<void(const TempDir&)> edit;
    std::string error;  // empty: up to date
  };
  const Case cases[] = {
      {"as a refresh wrote them", [](const TempDir&) {}, ""},
      {"text outside the markers edited",
       [](const TempDir& d) { d.Write("AGENTS.md", "# Mine\n\n" + d.Read("AGENTS.md") + "end\n"); },
       ""},
      {"AGENTS.md deleted", [](const TempDir& d) { ::unlink(d.Path("AGENTS.md").c_str()); },
       "AGENTS.md is stale: it has no section written by quindle — run 'quindle refresh'"},
      {"section edited",
       [](const TempDir& d) {
         std::string text = d.Read("AGENTS.md");
         // Turns "## Quindle" into "# Quindle", a change of one byte inside the markers. If the
         // heading were absent, find would return npos and replace would throw.
         d.Write("AGENTS.md", text.replace(text.find("## Quindle"), 2, "#"));
       },
       "AGENTS.md is stale: its section differs from what a refresh writes — run 'quindle "
       "refresh'"},
      {"bridge removed", [](const TempDir& d) { d.Write("CLAUDE.md", "# Claude\n"); },
       "CLAUDE.md is stale: it has no section written by quindle — run 'quindle refresh'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    // Present before the bridges are updated, so the cases cover a bridge file besides AGENTS.md.
    dir.Write("CLAUDE.md", "");
    ASSERT_TRUE(UpdateFile(dir.Path("AGENTS.md"), section));
    ASSERT_TRUE(UpdateBridgeFiles(dir.path()));
    c.edit(dir);
    auto r = CheckAgentFiles(dir.path(), section);
    EXPECT_EQ(r ? "" : r.error().message, c.error);
  }
}

}  // namespace
}  // namespace quindle::agents
