/*
 * Checks which files the size-limited reader accepts and the exact message for each kind it
 * refuses, using real files, links and a FIFO in a temporary directory.
 */
#include "base/read_limited.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/fs.hpp"
#include "tests/support/temp_dir.hpp"

namespace quindle::fs {
namespace {

using quindle::testing::TempDir;

TEST(ReadLimitedTest, ReadsRegularFilesUpToTheLimit) {
  TempDir dir;
  // The explicit length keeps the NUL byte inside the content. Three bytes against a limit of 3
  // also shows that the limit is inclusive.
  std::string p = dir.Write("a.md", std::string("x\0y", 3));
  auto r = ReadRegularFile(p, 3);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(*r, std::string("x\0y", 3));
  // A relative link target resolves from the link's own directory, so the bare name is enough.
  ASSERT_EQ(::symlink("a.md", dir.Path("link.md").c_str()), 0);
  EXPECT_TRUE(ReadRegularFile(dir.Path("link.md"), 3));
}

TEST(ReadLimitedTest, RefusesWhatIsNotASmallRegularFile) {
  TempDir dir;
  std::string big = dir.Write("big.md", "12345");
  dir.Mkdir("d.md");
  // Nothing ever writes to this FIFO, so an open that waited for a writer would hang the test.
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
