/*
 * Builds real directory trees in temporary directories, with links, permission bits and extreme
 * depth, and compares what the walks report with literal lists. Plain walks mostly go through
 * Walked, which records paths as the visitor receives them, so an expectation pins the order of
 * visits as well as the set. The repository walks collect their own results because they also
 * check canonical paths and the returned warnings.
 */
#include "scanner/skill_tree.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.hpp"

namespace quindle::scanner {
namespace {

using quindle::testing::TempDir;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The visited files below `root`, relative to the temporary directory.
std::vector<std::string> Walked(const TempDir& dir, const std::string& root,
                                const DirFilter& enter = {}) {
  std::vector<std::string> out;
  auto r = WalkSkillFiles(dir.Path(root), enter, [&](const std::string& p) {
    // The walk appends names to the root it was given, so each path begins with the temporary
    // directory's path; the extra 1 drops the slash after it.
    out.push_back(p.substr(dir.path().size() + 1));
  });
  EXPECT_TRUE(r) << r.error().message;
  return out;
}

TEST(WalkSkillFilesTest, SkillFoldersGiveTheirSkillAndTestFileOnly) {
  TempDir dir;
  dir.Write("s/a-b/x.md", "");
  dir.Write("s/a.md", "");
  dir.Write("s/a.test.md", "");
  dir.Write("s/notes.txt", "");
  dir.Write("s/pdf/SKILL.md", "");
  dir.Write("s/pdf/SKILL.test.md", "");
  dir.Write("s/pdf/references/forms.md", "");
  dir.Write("s/pdf/deeper/SKILL.md", "");
  dir.Write("s/pdf/aaa.md", "");
  dir.Write("s/sub/z.md", "");
  dir.Write("s/sub/SKILL.md/inner.md", "");  // a directory named SKILL.md makes no skill folder
  dir.Write("s/zz/SKILL.test.md", "");       // nor does a lone test file
  // Names sort by byte, directories and files mixed: "a-b" precedes "a.md" because '-' (0x2D) is
  // below '.' (0x2E), and the directory "SKILL.md" precedes "z.md" because capitals sort first.
  EXPECT_THAT(Walked(dir, "s"), ElementsAre("s/a-b/x.md", "s/a.md", "s/a.test.md", "s/pdf/SKILL.md",
                                            "s/pdf/SKILL.test.md", "s/sub/SKILL.md/inner.md",
                                            "s/sub/z.md", "s/zz/SKILL.test.md"));
  EXPECT_THAT(Walked(dir, "s/pdf"), ElementsAre("s/pdf/SKILL.md", "s/pdf/SKILL.test.md"));
  // Opening a regular file as a directory fails with ENOTDIR, which Run turns into an empty
  // success, so Walked's own check for errors still passes.
  EXPECT_THAT(Walked(dir, "s/a.md"), IsEmpty());
}

TEST(WalkSkillFilesTest, EnterDecidesAndLinksAreNeverEntered) {
  TempDir dir;
  dir.Write("s/.hidden/h.md", "");
  dir.Write("s/node_modules/n.md", "");
  dir.Write("s/ok/o.md", "");
  dir.Write("elsewhere/e.md", "");
  dir.Write("linked/SKILL.md", "");
  ASSERT_EQ(::symlink(dir.Path("elsewhere").c_str(), dir.Path("s/link").c_str()), 0);
  ASSERT_EQ(::symlink(dir.Path("linked").c_str(), dir.Path("s/folder").c_str()), 0);
  // A plain walk judges a link by its name alone: this one is visited for its ".md" ending, while
  // "link" and "folder" have no such ending and are dropped.
  ASSERT_EQ(::symlink(dir.Path("elsewhere/e.md").c_str(), dir.Path("s/file-link.md").c_str()), 0);
  auto plain = [](const std::string& d) {
    // The filter receives the full path, so the last component is cut out first; otherwise the
    // test would look at the whole path and match no directory name.
    const std::string name = d.substr(d.rfind('/') + 1);
    return !name.starts_with(".") && name != "node_modules";
  };
  EXPECT_THAT(Walked(dir, "s", plain), ElementsAre("s/file-link.md", "s/ok/o.md"));
  EXPECT_THAT(Walked(dir, "s"),
              ElementsAre("s/.hidden/h.md", "s/file-link.md", "s/node_modules/n.md", "s/ok/o.md"));
  EXPECT_THAT(Walked(dir, "s/link"), IsEmpty());  // a link as the start is not entered either
}

TEST(SkillFoldersInTest, ListsTheFoldersHoldingSkillMdWithoutFollowingLinks) {
  TempDir dir;
  dir.Write("s/zeta/SKILL.md", "");
  dir.Write("s/alpha/SKILL.md", "");
  dir.Write("s/alpha/nested/SKILL.md", "");  // only the folders directly inside count
  dir.Write("s/loose.md", "");
  dir.Write("s/tests-only/SKILL.test.md", "");
  dir.Write("s/odd/SKILL.md/inner.md", "");
  dir.Write("linked/SKILL.md", "");
  ASSERT_EQ(::symlink(dir.Path("linked").c_str(), dir.Path("s/link").c_str()), 0);
  EXPECT_THAT(SkillFoldersIn(dir.Path("s")), ElementsAre(dir.Path("s/alpha"), dir.Path("s/zeta")));
  // A directory that cannot be opened gives an empty list here, whereas WalkSkillFiles returns an
  // error for a missing root.
  EXPECT_THAT(SkillFoldersIn(dir.Path("missing")), IsEmpty());
}

TEST(WalkSkillFilesTest, FileSystemErrorsStopTheWalk) {
  TempDir dir;
  auto missing = WalkSkillFiles(dir.Path("missing"), {}, [](const std::string&) {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "open " + dir.Path("missing") + ": no such file or directory");
  // Root may open a directory whatever its mode, so the locked directory below would not fail; the
  // missing root above is checked either way.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not apply to root";
  dir.Write("s/a/x.md", "");
  dir.Write("s/b/y.md", "");
  ASSERT_EQ(::chmod(dir.Path("s/a").c_str(), 0), 0);
  std::vector<std::string> seen;
  auto locked = WalkSkillFiles(dir.Path("s"), {}, [&](const std::string& p) { seen.push_back(p); });
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error().message, "open " + dir.Path("s/a") + ": permission denied");
  // "a" sorts before "b", so the failed open ends the walk before y.md is reached.
  EXPECT_THAT(seen, IsEmpty());
}

// A tree deeper than any path the system takes: the walk goes as deep as paths allow, says
// once where it stopped, and the directories it walks are opened relative to an ancestor (a
// walk by full paths would fail with "file name too long" long before).
TEST(WalkRepoSkillFilesTest, DeepTreesStopAtThePathLimitWithOneWarning) {
  TempDir dir;
  {
    // The tree is built one level at a time through descriptors, because 2500 levels of "/a" add
    // 5000 bytes, more than Linux's PATH_MAX of 4096 allows in one path.
    int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int depth = 1; depth <= 2500; ++depth) {
      ASSERT_EQ(::mkdirat(fd, "a", 0755), 0);
      const int next = ::openat(fd, "a", O_RDONLY | O_DIRECTORY);
      ::close(fd);
      ASSERT_GE(next, 0);
      fd = next;
      // One file lies within reach and one far beyond the limit, so the result shows both that the
      // walk gets deep and that it stops.
      if (depth == 100 || depth == 2500) {
        const int file = ::openat(fd, "x.md", O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(file, 0);
        ::close(file);
      }
    }
    ::close(fd);
  }
  std::string deep_file;
  for (int depth = 1; depth <= 100; ++depth) deep_file += "a/";
  deep_file += "x.md";
  // The empty canonical makes the walk use its root for both spellings, which stay equal as no
  // link is met.
  const RepoWalk walk{dir.path(), "", dir.path(), dir.path(), {}};
  std::vector<std::string> seen;
  auto walked = WalkRepoSkillFiles(walk, [&](const WalkedFile& f) {
    seen.push_back(f.canonical.substr(dir.path().size() + 1));
  });
  ASSERT_TRUE(walked) << walked.error().message;
  EXPECT_THAT(seen, ElementsAre(deep_file));
  // Entries that do not fit are only counted during the walk; Run adds a single warning at the
  // end, naming the first directory where this happened.
  ASSERT_EQ(walked->size(), 1u);
  EXPECT_THAT((*walked)[0].message, ::testing::HasSubstr("exceed the system's limit"));
  EXPECT_THAT((*walked)[0].message, ::testing::StartsWith("paths below a/a/a/"));
}

// Links inside the repository are followed and name their files without the link; a link to
// the directory it sits in, or above, is walked no further; a link out is named.
TEST(WalkRepoSkillFilesTest, LinksInsideAreFollowedOnceAndLinksOutAreNamed) {
  TempDir dir, outside;
  dir.Write("real/pdf/SKILL.md", "");
  dir.Write("real/notes.md", "");
  outside.Write("o.md", "");
  dir.Mkdir("s");
  ASSERT_EQ(::symlink("../real/pdf", dir.Path("s/pdf").c_str()), 0);
  ASSERT_EQ(::symlink("../real/notes.md", dir.Path("s/n.md").c_str()), 0);
  ASSERT_EQ(::symlink("..", dir.Path("s/up").c_str()), 0);
  // For "self" the target is s itself and for "up" its parent; both contain the directory holding
  // the link, so they are skipped without a warning, being inside the repository.
  ASSERT_EQ(::symlink(".", dir.Path("s/self").c_str()), 0);
  ASSERT_EQ(::symlink(outside.Path("o.md").c_str(), dir.Path("s/out.md").c_str()), 0);
  // One string serves as both repo_root and real_root, so the temporary path must itself be free
  // of links, or the real targets would not begin with it.
  const RepoWalk walk{dir.Path("s"), "", dir.path(), dir.path(), {}};
  std::vector<std::string> seen;
  auto walked = WalkRepoSkillFiles(walk, [&](const WalkedFile& f) {
    seen.push_back(f.path.substr(dir.path().size() + 1) + " = " +
                   f.canonical.substr(dir.path().size() + 1));
  });
  ASSERT_TRUE(walked) << walked.error().message;
  // Below s/pdf the two spellings grow together: path keeps the link's name, while canonical
  // restarts at real/pdf and gains the same "/SKILL.md".
  EXPECT_THAT(seen, ElementsAre("s/n.md = real/notes.md", "s/pdf/SKILL.md = real/pdf/SKILL.md"));
  ASSERT_EQ(walked->size(), 1u);
  EXPECT_EQ((*walked)[0].message, "s/out.md is a link to " + outside.Path("o.md") +
                                      ", outside the repository, and such links are not followed");
}

}  // namespace
}  // namespace quindle::scanner
