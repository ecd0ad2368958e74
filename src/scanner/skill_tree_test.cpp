#include "scanner/skill_tree.hpp"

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
  EXPECT_THAT(Walked(dir, "s"), ElementsAre("s/a-b/x.md", "s/a.md", "s/a.test.md", "s/pdf/SKILL.md",
                                            "s/pdf/SKILL.test.md", "s/sub/SKILL.md/inner.md",
                                            "s/sub/z.md", "s/zz/SKILL.test.md"));
  EXPECT_THAT(Walked(dir, "s/pdf"), ElementsAre("s/pdf/SKILL.md", "s/pdf/SKILL.test.md"));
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
  ASSERT_EQ(::symlink(dir.Path("elsewhere/e.md").c_str(), dir.Path("s/file-link.md").c_str()), 0);
  auto plain = [](const std::string& d) {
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
  EXPECT_THAT(SkillFoldersIn(dir.Path("missing")), IsEmpty());
}

TEST(WalkSkillFilesTest, FileSystemErrorsStopTheWalk) {
  TempDir dir;
  auto missing = WalkSkillFiles(dir.Path("missing"), {}, [](const std::string&) {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message,
            "lstat " + dir.Path("missing") + ": no such file or directory");
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not apply to root";
  dir.Write("s/a/x.md", "");
  dir.Write("s/b/y.md", "");
  ASSERT_EQ(::chmod(dir.Path("s/a").c_str(), 0), 0);
  std::vector<std::string> seen;
  auto locked = WalkSkillFiles(dir.Path("s"), {}, [&](const std::string& p) { seen.push_back(p); });
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error().message, "open " + dir.Path("s/a") + ": permission denied");
  EXPECT_THAT(seen, IsEmpty());
}

}  // namespace
}  // namespace quindle::scanner
