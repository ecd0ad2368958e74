/*
 * Checks which skills QueryByPath and UniversalSkills return, on a registry filled with one skill
 * for each kind of scope. The first test holds scope::ScopeCoversPath and the database lookup
 * against each other, because both answer the same question by different routes. The fixture tests
 * then compare whole result lists, including order, and push the lookup to its limits with an
 * empty path, a very long one and a tiny parameter limit. FillRegistry replaces the registry's
 * contents, so a test that calls it again starts from its own skills alone.
 */
#include "registry/scope_lookup.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/path.hpp"
#include "base/scope.hpp"
#include "registry/queries.hpp"
#include "registry/test_util.hpp"

namespace quindle::registry {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::TempDir;
using namespace testutil;

// One skill per kind of scope, inserted out of path order.
// The test of one scope must give what the lookup gives for a skill with that scope alone,
// whatever kind the scope is stored as.
TEST(ScopeCoversPathTest, AgreesWithTheLookup) {
  // Twelve scopes against fourteen paths give 168 pairs. They include patterns with an unclosed
  // bracket, one with a backslash and the empty scope.
  const std::string scopes[] = {"**",
                                "cfg/",
                                "cfg",
                                "cfg/app.json",
                                "src/**",
                                "src/*.ts",
                                "src/{a,b}/x.ts",
                                "src/[x/**",
                                "docs/[d/**",
                                "src\\lib/**",
                                "",
                                "a/b/"};
  // Several paths are near misses: cfgx/a shares the letters of cfg/ without lying below it, and
  // a/bc does the same to a/b/.
  const std::string paths[] = {
      "cfg/app.json",   "cfg",      "cfg/",      "cfg/a/b.json", "cfgx/a", "src/a.ts", "src/a/x.ts",
      "src/{a,b}/x.ts", "src/[x/y", "docs/[d/e", "src/lib/a.ts", "a/b/c",  "a/bc",     "src\\a.ts"};
  TempDir dir;
  Registry reg = OpenIn(dir);
  for (const std::string& scope : scopes) {
    FillRegistry(reg, {MakeSkill("s.md", {scope})});
    for (const std::string& path : paths) {
      SCOPED_TRACE(scope + " / " + path);
      auto found = QueryByPath(reg, path);
      ASSERT_TRUE(found.has_value()) << found.error().message;
      // QueryByPath converts backslashes itself, while ScopeCoversPath is handed the converted
      // path. The registry holds one skill, so a size of 1 means covered.
      EXPECT_EQ(scope::ScopeCoversPath(scope, path::ToSlash(path)), found->size() == 1);
    }
  }
  // Agreement alone would also hold if both sides refused everything, so one pair is fixed to a
  // known answer.
  EXPECT_TRUE(scope::ScopeCoversPath("cfg/", "cfg/app.json"));
}

class QueryByPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FillRegistry(reg_, {
                           MakeSkill("z-universal.md", {"**"}),
                           MakeSkill("components.md", {"src/components/**"}),
                           MakeSkill("index.md", {"src/index.ts"}),
                           MakeSkill("dir.md", {"src/"}),
                           MakeSkill("twice.md", {"src/**", "src/*.ts"}),
                           MakeSkill("brace.md", {"src/{a,b}/x.ts"}),
                           MakeSkill("broken.md", {"src/*/[x/**"}),
                           MakeSkill("draft.md", {"docs/[draft/**"}),
                           MakeSkill("ts.md", {"**/*.ts"}),
                           MakeSkill("win.md", {"lib\\util\\**"}),
                       });
  }

  std::vector<std::string> Lookup(const std::string& path) {
    auto skills = QueryByPath(reg_, path);
    EXPECT_TRUE(skills.has_value()) << skills.error().message;
    // The EXPECT above does not stop the function, so a failed lookup returns a marker that no
    // expected list contains instead of reading a missing value.
    return skills ? Paths(*skills) : std::vector<std::string>{"<error>"};
  }

  // Must stay ahead of reg_, whose initializer uses it; members are initialized in the order of
  // declaration.
  TempDir dir_;
  Registry reg_ = OpenIn(dir_);
};

TEST_F(QueryByPathTest, ReturnsTheSkillsWhoseScopesCoverThePathSortedByPath) {
  struct Case {
    std::string path;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"src/components/Button.tsx", {"components.md", "dir.md", "twice.md", "z-universal.md"}},
      {"src\\components\\Button.tsx", {"components.md", "dir.md", "twice.md", "z-universal.md"}},
      // A prefix scope covers what is below its directory, not the directory itself.
      {"src/components", {"dir.md", "twice.md", "z-universal.md"}},
      {"src/index.ts", {"dir.md", "index.md", "ts.md", "twice.md", "z-universal.md"}},
      {"src/index.tsx", {"dir.md", "twice.md", "z-universal.md"}},
      // Braces make a glob, so each alternative is covered.
      {"src/a/x.ts", {"brace.md", "dir.md", "ts.md", "twice.md", "z-universal.md"}},
      {"src/c/x.ts", {"dir.md", "ts.md", "twice.md", "z-universal.md"}},
      // Globs that do not compile cover the paths that begin with their literal text.
      {"src/*/[x/y", {"broken.md", "dir.md", "twice.md", "z-universal.md"}},
      {"docs/[draft/a.md", {"draft.md", "z-universal.md"}},
      {"SRC/a.js", {"z-universal.md"}},
      {"lib/util/x.js", {"win.md", "z-universal.md"}},
      {"README.md", {"z-universal.md"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Lookup(c.path), c.want);
  }
  auto skills = QueryByPath(reg_, "src/index.ts");
  ASSERT_TRUE(skills.has_value());
  // Index 3 is twice.md, after dir.md, index.md and ts.md. It is found by its prefix scope, and
  // the glob pass skips it as already found, yet both scopes are loaded.
  EXPECT_THAT((*skills)[3].scopes, ElementsAre("src/**", "src/*.ts"));  // each skill once
}

TEST_F(QueryByPathTest, EmptyPathTouchesNothing) {
  ASSERT_TRUE(reg_.Close().has_value());
  auto skills = QueryByPath(reg_, "");
  ASSERT_TRUE(skills.has_value());  // a closed handle would fail any statement
  EXPECT_THAT(*skills, IsEmpty());
}

TEST_F(QueryByPathTest, UniversalSkillsAreThoseWithAnEverywhereScope) {
  auto skills = UniversalSkills(reg_);
  ASSERT_TRUE(skills.has_value());
  EXPECT_THAT(Paths(*skills), ElementsAre("z-universal.md"));
  EXPECT_THAT((*skills)[0].scopes, ElementsAre("**"));
}

TEST_F(QueryByPathTest, AVeryLongPathIsAnsweredWithoutCopyingItsEveryPrefix) {
  FillRegistry(reg_, {MakeSkill("deep.md", {"d/d/**"}), MakeSkill("exact.md", {"d/d/d/x"}),
                      MakeSkill("glob.md", {"d/**/x"})});
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "d/";  // every prefix together: 10 GB
  // The path has 200001 bytes, over kLongPath, so candidates are capped at the longest stored
  // prefix, the seven bytes of d/d/d/x. That leaves d/, d/d/ and d/d/d/ to look up.
  EXPECT_THAT(Lookup(deep + "x"), ElementsAre("deep.md", "glob.md"));
  EXPECT_THAT(Lookup(deep + "y"), ElementsAre("deep.md"));
}

TEST_F(QueryByPathTest, ListsLongerThanTheParameterLimitAreSplit) {
  std::vector<std::string> want = Lookup("src/a/x.ts");
  // With at most two parameters per statement every id and prefix list needs several.
  sqlite3_limit(reg_.db(), SQLITE_LIMIT_VARIABLE_NUMBER, 2);
  // The prefixes src/, src/a/ and the path itself now take two statements. The five ids found need
  // at least three, each sorted only within itself, so the order has to be restored across them.
  EXPECT_EQ(Lookup("src/a/x.ts"), want);
  auto all = AllSkills(reg_);
  ASSERT_TRUE(all.has_value()) << all.error().message;
  // Each fixture skill has at least one scope, so an empty list would mean that a part of the
  // split id list was lost.
  for (const Skill& s : *all) EXPECT_FALSE(s.scopes.empty()) << s.path;
}

}  // namespace
}  // namespace quindle::registry
