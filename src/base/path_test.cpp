/*
 * Checks the path functions on literal strings, chiefly at their edges: empty paths, the root,
 * trailing slashes and ".." elements.
 */
#include "base/path.hpp"

#include <gtest/gtest.h>

namespace quindle::path {
namespace {

TEST(PathTest, CleanIsLexical) {
  struct Case {
    std::string_view in, want;
  };
  // "a/b/../../../c" has one ".." more than it has names to cancel, so one survives; under a root
  // the surplus is dropped instead.
  const Case cases[] = {
      {"", "."},         {"a/b/", "a/b"}, {"./packages/app", "packages/app"}, {"a//b", "a/b"},
      {"a/../..", ".."}, {"/../x", "/x"}, {"a/b/../../../c", "../c"},         {"/", "/"},
      {".", "."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Clean(c.in), c.want);
  }
}

TEST(PathTest, JoinKeepsSecondElementUnderTheFirst) {
  EXPECT_EQ(Join("/repo", "/x.md"), "/repo/x.md");
  EXPECT_EQ(Join("/repo", "packages/app/"), "/repo/packages/app");
  // Only a leading slash is neutralized: ".." in the second element still climbs out of the first.
  EXPECT_EQ(Join("/repo", "../x.md"), "/x.md");
  EXPECT_EQ(Join("", "a"), "a");
}

TEST(PathTest, DirAndBase) {
  EXPECT_EQ(Dir("a/b/c"), "a/b");
  EXPECT_EQ(Dir("c"), ".");
  EXPECT_EQ(Dir("/c"), "/");
  EXPECT_EQ(Base("a/b/"), "b");
  EXPECT_EQ(Base("/"), "/");
  EXPECT_EQ(Base(""), ".");
}

TEST(PathTest, RelBetweenPaths) {
  EXPECT_EQ(Rel("/repo", "/repo/src/a.ts"), "src/a.ts");
  EXPECT_EQ(Rel("/repo", "/repo"), ".");
  EXPECT_EQ(Rel("/repo/a", "/repo/b/c"), "../b/c");
  EXPECT_EQ(Rel("/repo", "/elsewhere"), "../elsewhere");
  EXPECT_EQ(Rel("/repo", "relative"), std::nullopt);
}

TEST(PathTest, EscapesUp) {
  EXPECT_TRUE(EscapesUp(".."));
  EXPECT_TRUE(EscapesUp("../x"));
  EXPECT_FALSE(EscapesUp("..x"));
  // Not in cleaned form, but it shows that the test looks at the start of the path alone.
  EXPECT_FALSE(EscapesUp("a/.."));
}

}  // namespace
}  // namespace quindle::path
