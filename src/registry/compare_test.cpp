/*
 * Fills one registry with a fixed pair of skills and another with a variation of it, case by case,
 * and expects the comparison to reach the same verdict whichever registry comes first.
 */
#include "registry/compare.hpp"

#include <gtest/gtest.h>

#include "registry/test_util.hpp"

namespace quindle::registry {
namespace {

using testing::TempDir;
using namespace testutil;

Skill Named(std::string path, std::string name, std::string description) {
  Skill s = MakeSkill(std::move(path), {"**"});
  s.name = std::move(name);
  s.description = std::move(description);
  return s;
}

TEST(CompareTest, NamesAndDescriptionsAreComparedPathByPath) {
  const std::vector<Skill> base = {Named("a.md", "A", "first"), Named("b.md", "", "second")};
  struct Case {
    std::string name;
    std::vector<Skill> other;
    bool same;
  };
  // The moved name leaves the joined text equal, "A" + "first" against "" + "Afirst", so only a
  // field-by-field comparison tells them apart. The reversed insertion must still match, since
  // rows pair up by path.
  const Case cases[] = {
      {"equal, inserted in another order", {base[1], base[0]}, true},
      {"a description", {Named("a.md", "A", "changed"), base[1]}, false},
      {"a name", {base[0], Named("b.md", "B", "second")}, false},
      {"a name moved into the description", {Named("a.md", "", "Afirst"), base[1]}, false},
      {"a skill more", {base[0], base[1], Named("c.md", "", "")}, false},
      {"a skill fewer", {base[0]}, false},
      {"another path", {Named("a2.md", "A", "first"), base[1]}, false},
      {"empty", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Registry a = OpenIn(dir, "a.db");
    Registry b = OpenIn(dir, "b.db");
    FillRegistry(a, base);
    FillRegistry(b, c.other);
    auto same = SameNamesAndDescriptions(a, b);
    ASSERT_TRUE(same.has_value()) << same.error().message;
    EXPECT_EQ(*same, c.same);
    // Swapping the arguments puts the extra or missing skill on the other side, so running out of
    // rows first is covered for both.
    auto reverse = SameNamesAndDescriptions(b, a);
    ASSERT_TRUE(reverse.has_value()) << reverse.error().message;
    EXPECT_EQ(*reverse, c.same);
  }
}

}  // namespace
}  // namespace quindle::registry
