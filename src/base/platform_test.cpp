/*
 * Runs the platform layer against real files, pipes and links in a temporary directory and checks
 * the promises callers build on: which errno a refused rename or link leaves, how long a file lock
 * lasts, and which event a wait reports. The tests call POSIX functions such as symlink and open
 * directly beside the layer's own. Each one makes its own files or pipes, so they can run in any
 * order.
 */
#include "base/platform.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/fs.hpp"
#include "tests/support/temp_dir.hpp"

namespace quindle::platform {
namespace {

using testing::TempDir;

TEST(PlatformTest, RenameNoReplaceRefusesAnExistingEntryAndMovesOtherwise) {
  TempDir dir;
  const std::string from = dir.Write("from", "new");
  const std::string taken = dir.Write("taken", "old");
  // Cleared first, so the EEXIST below can only come from this call.
  errno = 0;
  EXPECT_EQ(RenameNoReplace(from.c_str(), taken.c_str()), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(*fs::ReadFile(taken), "old");
  const std::string free_name = dir.Path("free");
  ASSERT_EQ(RenameNoReplace(from.c_str(), free_name.c_str()), 0);
  EXPECT_EQ(*fs::ReadFile(free_name), "new");
  EXPECT_FALSE(fs::Exists(from));
}

TEST(PlatformTest, RenameOverReplacesAFileThatIsOpen) {
  TempDir dir;
  const std::string target = dir.Write("target", "old");
  const std::string from = dir.Write("from", "new");
  fs::Fd reader(::open(target.c_str(), O_RDONLY));
  ASSERT_GE(reader.get(), 0);
  ASSERT_EQ(RenameOver(from.c_str(), target.c_str()), 0);
  EXPECT_EQ(*fs::ReadFile(target), "new");
  char buf[8] = {};
  EXPECT_EQ(::read(reader.get(), buf, sizeof buf), 3);  // the reader keeps what it opened
  EXPECT_EQ(std::string(buf), "old");
}

TEST(PlatformTest, AFileLockIsExclusiveAcrossOpensUntilReleased) {
  TempDir dir;
  std::string tmpl = dir.Path("lockXXXXXX");
  fs::Fd first(MakeTempFile(tmpl.data()));
  ASSERT_GE(first.get(), 0);
  // The chosen name was written into tmpl, which is why the opens below can use it as the path.
  EXPECT_EQ(tmpl.find("XXXXXX"), std::string::npos);
  ASSERT_TRUE(TryLockFile(first.get()));
  {
    // A fresh open is a separate open file, so it competes for the lock even within one process.
    fs::Fd second(::open(tmpl.c_str(), O_RDONLY));
    EXPECT_FALSE(TryLockFile(second.get()));
  }
  // A second descriptor of the same open file holds the lock on.
  fs::Fd dup(DupFd(first.get()));
  ::close(first.release());
  fs::Fd third(::open(tmpl.c_str(), O_RDONLY));
  EXPECT_FALSE(TryLockFile(third.get()));
  ::close(dup.release());
  EXPECT_TRUE(TryLockFile(third.get()));
}

TEST(PlatformTest, WaitForInputTellsInputCancelAndTimeoutApart) {
  int in[2], cancel[2];
  ASSERT_EQ(MakePipe(in), 0);
  ASSERT_EQ(MakePipe(cancel), 0);
  EXPECT_EQ(WaitForInput(in[0], cancel[0], 20), static_cast<int>(Ready::kTimeout));
  ASSERT_EQ(::write(in[1], "x", 1), 1);
  EXPECT_EQ(WaitForInput(in[0], cancel[0], 1000), static_cast<int>(Ready::kInput));
  // The byte in the input pipe is still unread, so both are ready now and cancel has to win.
  ASSERT_EQ(::write(cancel[1], "x", 1), 1);
  EXPECT_EQ(WaitForInput(in[0], cancel[0], 1000), static_cast<int>(Ready::kCancel));
  ::close(in[1]);
  // Takes the one byte left, so that only the closed end can make the next wait return.
  char c;
  ASSERT_EQ(::read(in[0], &c, 1), 1);
  // The closed end counts as input: the read that follows sees it.
  EXPECT_EQ(WaitForInput(in[0], -1, 1000), static_cast<int>(Ready::kInput));
  // in[1] is missing here because it was closed above.
  for (int fd : {in[0], cancel[0], cancel[1]}) ::close(fd);
}

TEST(PlatformTest, IsLinkTellsLinksFromWhatTheyPointAt) {
  TempDir dir;
  const std::string file = dir.Write("pkg/package.json", "{}");
  const std::string link = dir.Path("node_modules-link");
  ASSERT_EQ(::symlink(dir.Path("pkg").c_str(), link.c_str()), 0);
  EXPECT_TRUE(IsLink(link));
  EXPECT_FALSE(IsLink(dir.Path("pkg")));
  EXPECT_FALSE(IsLink(file));
  EXPECT_FALSE(IsLink(dir.Path("missing")));
  EXPECT_EQ(RealPath(link), RealPath(dir.Path("pkg")));
  EXPECT_EQ(RealPath(dir.Path("missing")), std::nullopt);
}

TEST(PlatformTest, SameFileFollowsLinksAndTellsCopiesApart) {
  TempDir dir;
  const std::string agents = dir.Write("AGENTS.md", "# Agents\n");
  // Same bytes as AGENTS.md but a file of its own, so a comparison by content would wrongly match.
  const std::string copy = dir.Write("CLAUDE.md", "# Agents\n");
  const std::string link = dir.Path("GEMINI.md");
  // A relative target is resolved from the link's own directory, not from the working directory.
  ASSERT_EQ(::symlink("AGENTS.md", link.c_str()), 0);
  const std::string hard = dir.Path("hard.md");
  ASSERT_EQ(HardLink(agents.c_str(), hard.c_str()), 0);
  EXPECT_TRUE(SameFile(agents, link));
  EXPECT_TRUE(SameFile(agents, hard));
  EXPECT_FALSE(SameFile(agents, copy));
  EXPECT_FALSE(SameFile(agents, dir.Path("missing.md")));
  errno = 0;
  // HardLink never replaces: the name taken by the copy is refused.
  EXPECT_EQ(HardLink(agents.c_str(), copy.c_str()), -1);
  EXPECT_EQ(errno, EEXIST);
}

TEST(PlatformTest, OpenLibraryReportsWhyNoNameLoaded) {
  const char* const names[] = {"libquindle-does-not-exist.so", nullptr};
  std::string why;
  EXPECT_EQ(OpenLibrary(names, why), nullptr);
  EXPECT_NE(why.find("libquindle-does-not-exist"), std::string::npos) << why;
}

}  // namespace
}  // namespace quindle::platform
