/*
 * Runs MemberDirs and IsBoundaryPattern against real directories in a temporary repository. The
 * member cases share one tree of members and near misses, so a directory added to it can change
 * several expected lists.
 */
#include "scanner/workspaces.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/temp_dir.hpp"

namespace quindle::scanner {
namespace {

using quindle::testing::TempDir;
using Dirs = std::vector<std::string>;

TEST(MemberDirsTest, PatternsNameTheDirectoriesWithAPackageJson) {
  TempDir repo;
  for (const char* member :
       {"packages/web", "packages/api", "packages/old", "apps/site", "apps/deep/tool",
        "packages/[w]", "packages/.hidden", "packages/web/node_modules/dep", "tools/a"}) {
    repo.Write(std::string(member) + "/package.json", "{}");
  }
  repo.Mkdir("packages/docs");  // no package.json: no member
  // The walk starts at "deep" and takes in 32 levels below it, so the package.json 40 levels down
  // stays out while deep/d/d is found.
  std::string deep = "deep";
  for (int i = 0; i < 40; ++i) deep += "/d";
  repo.Write(deep + "/package.json", "{}");  // too deep to be a member
  repo.Write("deep/d/d/package.json", "{}");
  repo.Mkdir("elsewhere/linked");
  repo.Write("elsewhere/linked/package.json", "{}");
  ASSERT_EQ(::symlink("../elsewhere/linked", repo.Path("packages/linked").c_str()), 0);
  struct Case {
    std::string base;
    Dirs patterns;
    Dirs want;
  };
  // Expected lists are in byte order: "[" sorts before "a", so packages/[w] comes first. The NUL
  // patterns pass a length because a plain literal would end at the NUL.
  const Case cases[] = {
      {".", {"packages/*"}, {"packages/[w]", "packages/api", "packages/old", "packages/web"}},
      {".", {"packages/*", "!packages/old", "!packages/[[]w]"}, {"packages/api", "packages/web"}},
      {".", {"apps/**"}, {"apps/deep/tool", "apps/site"}},
      {".", {"./apps/site/", "apps/site", "packages/docs", "missing/*"}, {"apps/site"}},
      {"tools", {"a", "../apps/site"}, {"apps/site", "tools/a"}},
      {".", {"../*", "/etc", "packages/[", ".."}, {}},
      {".", {"deep/**"}, {"deep/d/d"}},
      {".", {std::string("x\0/**", 5), std::string("packages\0/../*", 14)}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.patterns.front());
    EXPECT_EQ(MemberDirs(repo.path(), c.base, c.patterns), c.want);
  }
}

TEST(MemberDirsTest, ABoundaryIsAPatternOnlyWhenNoDirectoryHasItsName) {
  TempDir repo;
  repo.Mkdir("packages/[w]");
  EXPECT_TRUE(IsBoundaryPattern(repo.path(), "packages/*"));
  EXPECT_FALSE(IsBoundaryPattern(repo.path(), "packages/[w]"));
  EXPECT_FALSE(IsBoundaryPattern(repo.path(), "packages/web"));
}

}  // namespace
}  // namespace quindle::scanner
