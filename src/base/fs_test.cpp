#include "base/fs.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_dir.hpp"

namespace quindle::fs {
namespace {

using quindle::testing::TempDir;

TEST(FsTest, ReadMissingFileSaysSo) {
  TempDir dir;
  auto r = ReadFile(dir.Path("nope.md"));
  ASSERT_FALSE(r);
  EXPECT_TRUE(IsNotExist(r.error()));
  EXPECT_EQ(r.error().message, "open " + dir.Path("nope.md") + ": no such file or directory");
}

TEST(FsTest, WalkIsLexicalAndDoesNotFollowDirectoryLinks) {
  TempDir dir;
  dir.Write("b/z.md", "");
  dir.Write("a.md", "");
  dir.Write("b/a.md", "");
  dir.Mkdir("c");
  ASSERT_EQ(::symlink(dir.Path("b").c_str(), dir.Path("c/link").c_str()), 0);
  std::vector<std::string> seen;
  auto r = Walk(dir.path(), [&](const WalkEntry& e) -> Result<void> {
    seen.push_back(e.path.substr(dir.path().size()) + (e.is_dir ? "/" : ""));
    return {};
  });
  ASSERT_TRUE(r);
  EXPECT_EQ(seen, (std::vector<std::string>{"/", "/a.md", "/b/", "/b/a.md", "/b/z.md", "/c/",
                                            "/c/link"}));
}

TEST(FsTest, WalkStopsAtTheFirstError) {
  TempDir dir;
  dir.Write("a/x.md", "");
  auto r = Walk(dir.Path("missing"), [](const WalkEntry&) -> Result<void> { return {}; });
  EXPECT_FALSE(r);
  int visits = 0;
  r = Walk(dir.path(), [&](const WalkEntry&) -> Result<void> {
    if (++visits == 2) return Fail("stop");
    return {};
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "stop");
  EXPECT_EQ(visits, 2);
}

TEST(FsTest, AtomicWriteKeepsModeAndLinkTarget) {
  TempDir dir;
  std::string target = dir.Write("AGENTS.md", "old");
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  ASSERT_EQ(::symlink("AGENTS.md", dir.Path("CLAUDE.md").c_str()), 0);
  ASSERT_TRUE(WriteFileAtomic(dir.Path("CLAUDE.md"), "new"));
  EXPECT_EQ(dir.Read("AGENTS.md"), "new");
  EXPECT_EQ(LstatKind(dir.Path("CLAUDE.md")), Kind::kOther);  // still a link
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto names = ListDir(dir.path());
  ASSERT_TRUE(names);
  EXPECT_EQ(names->size(), 2u);  // no temporary file left behind
}

TEST(FsTest, MkdirAllCreatesParentsAndRefusesFiles) {
  TempDir dir;
  ASSERT_TRUE(MkdirAll(dir.Path("a/b/c")));
  EXPECT_TRUE(IsDir(dir.Path("a/b/c")));
  dir.Write("f", "");
  EXPECT_FALSE(MkdirAll(dir.Path("f/g")));
}

TEST(ReadRegularFileTest, ReadsRegularFilesUpToTheLimit) {
  TempDir dir;
  std::string p = dir.Write("a.md", std::string("x\0y", 3));
  auto r = ReadRegularFile(p, 3);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(*r, std::string("x\0y", 3));
  ASSERT_EQ(::symlink("a.md", dir.Path("link.md").c_str()), 0);
  EXPECT_TRUE(ReadRegularFile(dir.Path("link.md"), 3));
}

TEST(ReadRegularFileTest, RefusesWhatIsNotASmallRegularFile) {
  TempDir dir;
  std::string big = dir.Write("big.md", "12345");
  dir.Mkdir("d.md");
  ASSERT_EQ(::mkfifo(dir.Path("fifo.md").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/dev/zero", dir.Path("zero.md").c_str()), 0);
  struct Case {
    std::string path, want;
  };
  const Case cases[] = {
      {big, "read " + big + ": file too large (over 4 bytes)"},
      {dir.Path("d.md"), "read " + dir.Path("d.md") + ": is a directory"},
      {dir.Path("fifo.md"), "read " + dir.Path("fifo.md") + ": not a regular file"},
      {dir.Path("zero.md"), "read " + dir.Path("zero.md") + ": not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto r = ReadRegularFile(c.path, 4);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, c.want);
  }
  auto missing = ReadRegularFile(dir.Path("none.md"), 4);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(IsNotExist(missing.error()));
}

}  // namespace
}  // namespace quindle::fs
