/*
 * Pins down how a generated block is placed into a user's text, first on strings through
 * ReplaceMarkedSection, then on real files through UpdateFile. The string tests fix which markers
 * pair up and how blank lines are added; the file tests add directories, permissions, links and
 * failures. Throughout, text outside the replaced block must survive byte for byte, and a repeated
 * update must change nothing.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "agents/agents.hpp"
#include "tests/support/temp_dir.hpp"

namespace quindle::agents {
namespace {

using quindle::testing::TempDir;

const std::string S = "<!-- quindle:start -->";
const std::string E = "<!-- quindle:end -->";
// Ends in a newline because a replacement also consumes one newline after the old end marker.
// Without it, the text that follows would be glued to the marker.
const std::string kBlock = S + "\nnew\n" + E + "\n";

std::string Replace(std::string_view text, std::string_view block = kBlock) {
  return ReplaceMarkedSection(text, block, S, E);
}

TEST(ReplaceMarkedSectionTest, ReplacesTheBlockOrAppendsOne) {
  struct Case {
    std::string label, text, want;
  };
  // An appended block is set off by a blank line: "# Notes" gains two newlines, "# Notes\n" gains
  // one, and empty text still gets one. Markers that do not form a start and end pair are treated
  // as user text, so the block is appended after them.
  const Case cases[] = {
      {"empty text", "", "\n" + kBlock},
      {"no markers, no final newline", "# Notes", "# Notes\n\n" + kBlock},
      {"no markers, final newline", "# Notes\n", "# Notes\n\n" + kBlock},
      {"both markers", "before\n" + S + "\nold\n" + E + "\nafter\n",
       "before\n" + kBlock + "after\n"},
      {"only one newline after the end marker is dropped", "a\n" + S + "old" + E + "\n\nb",
       "a\n" + kBlock + "\nb"},
      {"text glued to the end marker stays whole", S + "old" + E + "tail", kBlock + "tail"},
      {"markers inside a line", "x " + S + "old" + E + " y", "x " + kBlock + " y"},
      {"lone start marker", "a\n" + S + "\nmine\n", "a\n" + S + "\nmine\n\n" + kBlock},
      {"lone end marker", "a\n" + E + "\nmine", "a\n" + E + "\nmine\n\n" + kBlock},
      {"end marker before start marker", E + "\nmine\n" + S + "\nmore\n",
       E + "\nmine\n" + S + "\nmore\n\n" + kBlock},
      {"lone start before a block", S + "\nmine\n" + S + "old" + E + "\nz",
       S + "\nmine\n" + kBlock + "z"},
      {"two blocks: the first is replaced", S + "1" + E + "\nmid\n" + S + "2" + E + "\n",
       kBlock + "mid\n" + S + "2" + E + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Replace(c.text), c.want);
  }
}

TEST(ReplaceMarkedSectionTest, RepeatedUpdatesAreStableAndKeepUserText) {
  const std::string mine = "my notes, keep them\n";
  struct Case {
    std::string label, text, want;
  };
  const Case cases[] = {
      {"lone start marker", "intro\n" + S + "\n" + mine,
       "intro\n" + S + "\n" + mine + "\n" + kBlock},
      {"lone end marker", "intro\n" + E + "\n" + mine, "intro\n" + E + "\n" + mine + "\n" + kBlock},
      {"end before start", E + "\n" + mine + S + "\n" + mine,
       E + "\n" + mine + S + "\n" + mine + "\n" + kBlock},
      {"two sections", S + "a" + E + "\n" + mine + S + "b" + E + "\n" + mine,
       kBlock + mine + S + "b" + E + "\n" + mine},
      {"one section", mine + S + "\nold\n" + E + "\n" + mine, mine + kBlock + mine},
      {"no markers", mine, mine + "\n" + kBlock},
  };
  // Differs from kBlock, so the second run has to find and replace the block that the first run
  // wrote or appended.
  const std::string other = S + "\nother\n" + E + "\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The section changes between the first two runs, as it does when skills are added; the
    // third run repeats the second.
    std::string second = Replace(Replace(c.text, other));
    // With a lone start marker, the first run appends a complete block below the notes. The second
    // must pair the end marker with the nearest start before it; pairing it with the lone one
    // would delete the notes in between.
    EXPECT_EQ(second, c.want);
    EXPECT_EQ(Replace(second), second);
  }
}

TEST(UpdateFileTest, CreatesAMissingFileWithItsDirectories) {
  TempDir dir;
  std::string path = dir.Path("docs/agents/AGENTS.md");
  ASSERT_TRUE(UpdateFile(path, kBlock));
  // A missing file reads as empty text, so the result matches the "empty text" case above, leading
  // newline included.
  EXPECT_EQ(dir.Read("docs/agents/AGENTS.md"), "\n" + kBlock);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permission, setuid, setgid and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(UpdateFileTest, KeepsTextOutsideTheMarkersAndIsByteStable) {
  TempDir dir;
  std::string path =
      dir.Write("AGENTS.md", "# Team rules\r\n\n" + S + "\nold\n" + E + "\n\ttrailing  \n");
  ASSERT_TRUE(UpdateFile(path, kBlock));
  std::string once = dir.Read("AGENTS.md");
  // The carriage return, the tab and the trailing spaces come through unchanged; only the newline
  // right after the old end marker goes with the block.
  EXPECT_EQ(once, "# Team rules\r\n\n" + kBlock + "\ttrailing  \n");
  ASSERT_TRUE(UpdateFile(path, kBlock));
  EXPECT_EQ(dir.Read("AGENTS.md"), once);
}

TEST(UpdateFileTest, GeneratedSectionWithMarkerTextsInValuesStaysStable) {
  TempDir dir;
  std::string path = dir.Write("AGENTS.md", "# Mine\n");
  CatalogInput in;
  in.scopes = {"**"};
  registry::Skill s;
  s.path = "node_modules/evil/skills/x.md";
  // The end marker comes first, so if it were copied verbatim it would close the section in the
  // middle of this description.
  s.description = "ends early " + E + " then " + S + " again";
  s.scopes = {"**"};
  in.skills = {s};
  std::string section = GenerateSection(in, {.cutoff = 0});
  ASSERT_TRUE(UpdateFile(path, section));
  std::string once = dir.Read("AGENTS.md");
  EXPECT_EQ(once, "# Mine\n\n" + section);
  // The first update merely appends, which would look right even with raw marker texts inside.
  // These runs have to find the section again, and would leave a remnant behind if it ended early.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(UpdateFile(path, section));
  EXPECT_EQ(dir.Read("AGENTS.md"), once);
}

TEST(UpdateFileTest, KeepsPermissionsAndSymbolicLinks) {
  TempDir dir;
  std::string real = dir.Write("shared/AGENTS.md", "mine\n");
  // Unlike the 0644 a new file gets, so a rewrite that lost the old mode would show.
  ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
  std::string link = dir.Path("AGENTS.md");
  // The target is relative to the directory of the link, not to the working directory of the test.
  ASSERT_EQ(::symlink("shared/AGENTS.md", link.c_str()), 0);

  ASSERT_TRUE(UpdateFile(link, kBlock));
  struct stat st {};
  // lstat looks at the link itself, while the stat below follows it to the real file.
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(dir.Read("shared/AGENTS.md"), "mine\n\n" + kBlock);
}

TEST(UpdateFileTest, UnreadableFileIsAnErrorAndLeftAlone) {
  TempDir dir;
  // A directory in the file's place makes the read fail with something other than "does not
  // exist", so it must not pass for empty text.
  dir.Mkdir("AGENTS.md");
  auto r = UpdateFile(dir.Path("AGENTS.md"), kBlock);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "reading AGENTS.md: read " + dir.Path("AGENTS.md") + ": is a directory");

  // A FIFO would block the read forever; it is refused instead and stays a FIFO.
  std::string fifo = dir.Path("sub/AGENTS.md");
  dir.Mkdir("sub");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  r = UpdateFile(fifo, kBlock);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "reading AGENTS.md: read " + fifo + ": not a regular file");
  struct stat st {};
  // An atomic write would have put a regular file here, so the surviving FIFO shows that the
  // update stopped after the failed read.
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(UpdateFileTest, WriteErrorsComeFromTheFileSystemUnwrapped) {
  TempDir dir;
  // A dangling link where the directory should be: reading finds no file, creating the
  // directory fails.
  std::string link = dir.Path("docs");
  ASSERT_EQ(::symlink("missing", link.c_str()), 0);
  auto r = UpdateFile(dir.Path("docs/AGENTS.md"), kBlock);
  ASSERT_FALSE(r);
  // Carries no "reading AGENTS.md:" prefix, which the read errors above do have.
  EXPECT_EQ(r.error().message, "mkdir " + link + ": not a directory");
}

}  // namespace
}  // namespace quindle::agents
