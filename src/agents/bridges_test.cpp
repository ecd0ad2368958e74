/*
 * Tests how bridges are detected and written, running the real functions against repositories laid
 * out in temporary directories. Build creates the files a case starts from, then
 * DetectClaudeBridge and DetectGeminiBridge are called directly, or UpdateBridgeFiles is run and
 * the files are read back. Expected blocks are spelled out as literals, so a change to a marker or
 * to the block's form shows up here. The later tests cover symbolic links, file permissions and
 * what is left on disk when one agent's update fails.
 */
#include "agents/bridges.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "agents/agents.hpp"
#include "base/fs.hpp"
#include "tests/support/temp_dir.hpp"

namespace quindle::agents {
namespace {

using quindle::testing::TempDir;

const std::string kClaudeRoot =
    "<!-- quindle:claude:start -->\n@AGENTS.md\n<!-- quindle:claude:end -->\n";
// The reference climbs one level because this block goes into .claude/CLAUDE.md, a directory below
// AGENTS.md.
const std::string kClaudeNested =
    "<!-- quindle:claude:start -->\n@../AGENTS.md\n<!-- quindle:claude:end -->\n";
const std::string kGemini =
    "<!-- quindle:gemini:start -->\n@AGENTS.md\n<!-- quindle:gemini:end -->\n";

// Creates each entry under the directory: a name ending in "/" is a directory, any other a
// file holding `content`.
void Build(const TempDir& dir, const std::vector<std::string>& entries,
           const std::string& content = "") {
  for (const std::string& e : entries) {
    if (e.ends_with("/")) {
      // The trailing slash only marks the entry as a directory and is cut off, so "CLAUDE.md/"
      // makes a directory named CLAUDE.md.
      dir.Mkdir(e.substr(0, e.size() - 1));
    } else {
      dir.Write(e, content);
    }
  }
}

TEST(BridgesTest, BlocksHaveTheFixedForm) {
  EXPECT_EQ(BridgeBlock(kClaudeStart, "AGENTS.md", kClaudeEnd), kClaudeRoot);
  EXPECT_EQ(BridgeBlock(kClaudeStart, "../AGENTS.md", kClaudeEnd), kClaudeNested);
  EXPECT_EQ(BridgeBlock(kGeminiStart, "AGENTS.md", kGeminiEnd), kGemini);
}

TEST(BridgesTest, DetectionTakesTheFirstRuleThatHolds) {
  // An empty `claude` or `gemini` means no bridge is expected. Only Claude needs a reference
  // column, since the Gemini bridge is always in the root and refers to "AGENTS.md".
  struct Case {
    std::vector<std::string> entries;
    std::string claude, claude_ref, gemini;
  };
  // Entries of the wrong kind matter as much as missing ones: a directory named CLAUDE.md does not
  // count as the file, so detection falls through to .claude, and a plain file named .claude gives
  // no bridge. With .gemini present, GEMINI.md is chosen even though a directory holds that name;
  // the error then comes from the update, not from detection.
  const Case cases[] = {
      {{}, "", "", ""},
      {{"CLAUDE.md"}, "CLAUDE.md", "AGENTS.md", ""},
      {{"CLAUDE.md", ".claude/"}, "CLAUDE.md", "AGENTS.md", ""},
      {{"CLAUDE.local.md"}, "CLAUDE.md", "AGENTS.md", ""},
      {{".claude/"}, ".claude/CLAUDE.md", "../AGENTS.md", ""},
      {{"CLAUDE.md/", ".claude/"}, ".claude/CLAUDE.md", "../AGENTS.md", ""},
      {{"CLAUDE.md/"}, "", "", ""},
      {{".claude"}, "", "", ""},
      {{"GEMINI.md"}, "", "", "GEMINI.md"},
      {{".gemini/"}, "", "", "GEMINI.md"},
      {{"GEMINI.md/"}, "", "", ""},
      {{"GEMINI.md/", ".gemini/"}, "", "", "GEMINI.md"},
      {{"CLAUDE.local.md", ".gemini/"}, "CLAUDE.md", "AGENTS.md", "GEMINI.md"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.entries));
    TempDir dir;
    Build(dir, c.entries);
    Bridge want_claude = c.claude.empty() ? Bridge{} : Bridge{dir.Path(c.claude), c.claude_ref};
    Bridge want_gemini = c.gemini.empty() ? Bridge{} : Bridge{dir.Path(c.gemini), "AGENTS.md"};
    EXPECT_EQ(DetectClaudeBridge(dir.path()), want_claude);
    EXPECT_EQ(DetectGeminiBridge(dir.path()), want_gemini);
  }
}

TEST(BridgesTest, UpdatesWriteTheBlocksAndRepeatByteForByte) {
  // The content "<missing>" is what reading back an absent file is expected to give.
  struct Want {
    std::string file, content;
  };
  struct Case {
    std::string label;
    std::vector<std::string> entries;
    std::string content;  // of the files created
    std::vector<std::string> written;
    std::vector<Want> files;
  };
  // Text already in a file stays, with one blank line before the block whether or not it ended in
  // a newline: "# Claude" and "x\n" both end up followed by an empty line. An old block is
  // replaced where it stands, so "top" and "bottom" keep their places around it.
  const Case cases[] = {
      {"no agent in use", {}, "", {}, {{"CLAUDE.md", "<missing>"}, {"GEMINI.md", "<missing>"}}},
      {"only CLAUDE.local.md",
       {"CLAUDE.local.md"},
       "private\n",
       {"CLAUDE.md"},
       {{"CLAUDE.md", kClaudeRoot}, {"CLAUDE.local.md", "private\n"}}},
      {"only .claude",
       {".claude/"},
       "",
       {".claude/CLAUDE.md"},
       {{".claude/CLAUDE.md", kClaudeNested}}},
      {"empty CLAUDE.md", {"CLAUDE.md"}, "", {"CLAUDE.md"}, {{"CLAUDE.md", kClaudeRoot}}},
      {"CLAUDE.md with text",
       {"CLAUDE.md"},
       "# Claude",
       {"CLAUDE.md"},
       {{"CLAUDE.md", "# Claude\n\n" + kClaudeRoot}}},
      {"CLAUDE.md with an old block",
       {"CLAUDE.md"},
       "top\n<!-- quindle:claude:start -->\n@OLD.md\n<!-- quindle:claude:end -->\nbottom\n",
       {"CLAUDE.md"},
       {{"CLAUDE.md", "top\n" + kClaudeRoot + "bottom\n"}}},
      {"only .gemini", {".gemini/"}, "", {"GEMINI.md"}, {{"GEMINI.md", kGemini}}},
      {"both agents",
       {"CLAUDE.md", "GEMINI.md"},
       "x\n",
       {"CLAUDE.md", "GEMINI.md"},
       {{"CLAUDE.md", "x\n\n" + kClaudeRoot}, {"GEMINI.md", "x\n\n" + kGemini}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    Build(dir, c.entries, c.content);
    // UpdateBridgeFiles returns paths joined to the root, so the relative names are expanded
    // first. The comparison is ordered, Claude before Gemini.
    std::vector<std::string> want_written;
    for (const std::string& rel : c.written) want_written.push_back(dir.Path(rel));
    // The second run starts from the first one's output and must neither add a second block nor
    // shift blank lines. The files are listed as written again even though their content is
    // unchanged.
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE(run);
      auto written = UpdateBridgeFiles(dir.path());
      ASSERT_TRUE(written) << written.error().message;
      EXPECT_EQ(*written, want_written);
      for (const Want& w : c.files) EXPECT_EQ(dir.Read(w.file), w.content) << w.file;
    }
  }
}

TEST(BridgesTest, NoAgentInUseWritesNothing) {
  TempDir dir;
  dir.Write("AGENTS.md", "x\n");
  ASSERT_TRUE(UpdateBridgeFiles(dir.path()));
  // Listing the directory catches any stray file, not just an unwanted CLAUDE.md or GEMINI.md.
  auto names = fs::ListDir(dir.path());
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, std::vector<std::string>{"AGENTS.md"});
}

TEST(BridgesTest, AFileThatIsAgentsMdUnderAnotherNameGetsNoBridge) {
  const std::string section = GenerateSection({}, {});
  struct Case {
    std::string label, link, target, stale_block;
  };
  // The link is tried in both directions for Claude, because either name may be the real file.
  const Case cases[] = {
      {"CLAUDE.md links to AGENTS.md", "CLAUDE.md", "AGENTS.md", kClaudeRoot},
      {"AGENTS.md links to CLAUDE.md", "AGENTS.md", "CLAUDE.md", kClaudeRoot},
      {"GEMINI.md links to AGENTS.md", "GEMINI.md", "AGENTS.md", kGemini},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    // A block that an earlier run wrote into the shared file is taken out again.
    dir.Write(c.target, "# Notes\n\n" + c.stale_block);
    // The target is relative and resolves from the link's own directory, so it stays inside the
    // temporary one.
    ASSERT_EQ(::symlink(c.target.c_str(), dir.Path(c.link).c_str()), 0);
    // The first run has a stale block to remove; the second has none and must leave the text
    // without one.
    for (int run = 0; run < 2; ++run) {
      ASSERT_TRUE(UpdateFile(dir.Path("AGENTS.md"), section));
      auto written = UpdateBridgeFiles(dir.path());
      ASSERT_TRUE(written) << written.error().message;
      EXPECT_TRUE(written->empty());
      std::string text = dir.Read("AGENTS.md");
      EXPECT_EQ(text.find("@AGENTS.md"), std::string::npos) << text;
      EXPECT_NE(text.find("# Notes"), std::string::npos);
      struct stat st {};
      // lstat looks at the link itself, where stat would follow it. This shows that writing went
      // through the link and did not replace it with a regular file.
      ASSERT_EQ(::lstat(dir.Path(c.link).c_str(), &st), 0);
      EXPECT_TRUE(S_ISLNK(st.st_mode));
    }
  }
}

TEST(BridgesTest, AClaudeLinkToAnotherFileStillGetsItsBridge) {
  TempDir dir;
  dir.Write("docs/claude.md", "");
  ASSERT_EQ(::symlink("docs/claude.md", dir.Path("CLAUDE.md").c_str()), 0);
  ASSERT_TRUE(UpdateFile(dir.Path("AGENTS.md"), GenerateSection({}, {})));
  auto written = UpdateBridgeFiles(dir.path());
  ASSERT_TRUE(written) << written.error().message;
  // The path returned is the link's name, while the block lands in the file it points to.
  EXPECT_EQ(*written, std::vector<std::string>{dir.Path("CLAUDE.md")});
  EXPECT_EQ(dir.Read("docs/claude.md"), kClaudeRoot);
}

TEST(BridgesTest, BridgeFileKeepsItsPermissions) {
  TempDir dir;
  std::string claude = dir.Write("CLAUDE.md", "mine\n");
  ASSERT_EQ(::chmod(claude.c_str(), 0640), 0);
  ASSERT_TRUE(UpdateBridgeFiles(dir.path()));
  struct stat st {};
  ASSERT_EQ(::stat(claude.c_str(), &st), 0);
  // The mask drops the file type bits, leaving only the mode set by chmod.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(dir.Read("CLAUDE.md"), "mine\n\n" + kClaudeRoot);
}

TEST(BridgesTest, ClaudeFailureLeavesGeminiUntouched) {
  TempDir dir;
  // A directory in the bridge file's place makes the read fail, while the .claude above it still
  // gets the bridge detected.
  dir.Mkdir(".claude/CLAUDE.md");
  dir.Write("GEMINI.md", "gemini notes\n");
  auto r = UpdateBridgeFiles(dir.path());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "reading CLAUDE.md: read " + dir.Path(".claude/CLAUDE.md") + ": is a directory");
  EXPECT_EQ(dir.Read("GEMINI.md"), "gemini notes\n");
}

TEST(BridgesTest, GeminiFailureComesAfterClaudeIsWritten) {
  TempDir dir;
  dir.Write("CLAUDE.md", "claude notes\n");
  dir.Mkdir("GEMINI.md");
  // Without .gemini, a directory named GEMINI.md would mean no Gemini bridge, and the update would
  // succeed.
  dir.Mkdir(".gemini");
  auto r = UpdateBridgeFiles(dir.path());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "reading GEMINI.md: read " + dir.Path("GEMINI.md") + ": is a directory");
  // The Claude block stays in place; a later failure does not roll it back.
  EXPECT_EQ(dir.Read("CLAUDE.md"), "claude notes\n\n" + kClaudeRoot);
}

}  // namespace
}  // namespace quindle::agents
