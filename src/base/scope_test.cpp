#include "base/scope.hpp"

#include <gtest/gtest.h>

namespace quindle::scope {
namespace {

TEST(ClassifyScopeTest, GivesPatternTypeAndLiteralPrefix) {
  struct Case {
    std::string_view scope, type, prefix;
  };
  const Case cases[] = {
      {"**", "universal", ""},
      {"src/index.ts", "exact", "src/index.ts"},
      {"src\\lib\\util.ts", "exact", "src/lib/util.ts"},
      {"src/", "exact", "src/"},
      {"src/components/**", "prefix", "src/components/"},
      {"/**", "prefix", "/"},
      {"src/**/*.test.ts", "glob", "src/"},
      {"*.md", "glob", ""},
      {"packages/*/src/**", "glob", "packages/"},
      {"a/b?/c", "glob", "a/"},
      {"**/*.ts", "glob", ""},
      // Brackets and braces start a pattern too.
      {"src/{a,b}/x.ts", "glob", "src/"},
      {"packages/{web,api}/**", "glob", "packages/"},
      {"docs/[draft/**", "glob", "docs/"},
      {"lib/[abc].ts", "glob", "lib/"},
      // Closing brackets, closing braces and commas alone are literal text.
      {"src/a],b}.ts", "exact", "src/a],b}.ts"},
      // A directory whose pattern characters are each written as a class of one is one
      // directory.
      {"packages/[[]w]/**", "prefix", "packages/[w]/"},
      {"a/[*]b[?]/[{]c}/**", "prefix", "a/*b?/{c}/"},
      {"packages/[w]/**", "glob", "packages/"},
      {"packages/[[]w]/*.md", "glob", "packages/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scope);
    Class got = Classify(c.scope);
    EXPECT_EQ(KindName(got.kind), c.type);
    EXPECT_EQ(got.path_prefix, c.prefix);
  }
}

// A scope made from a directory covers what is in that directory and nothing else, whatever
// characters its name holds.
TEST(UnderDirTest, CoversExactlyTheNamedDirectory) {
  struct Case {
    std::string_view dir, scope, inside, beside;
  };
  const Case cases[] = {
      {"packages/web", "packages/web/**", "packages/web/src/a.ts", "packages/webapp/a.ts"},
      {"packages/[w]", "packages/[[]w]/**", "packages/[w]/a.ts", "packages/w/a.ts"},
      {"a*b/{c,d}?", "a[*]b/[{]c,d}[?]/**", "a*b/{c,d}?/x", "axb/c/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    const std::string scope = UnderDir(c.dir);
    EXPECT_EQ(scope, c.scope);
    EXPECT_EQ(Classify(scope).kind, Kind::kPrefix);
    EXPECT_TRUE(ScopeCoversPath(scope, c.inside));
    EXPECT_TRUE(GlobMatchPath(scope, c.inside));
    EXPECT_FALSE(ScopeCoversPath(scope, c.beside));
    EXPECT_FALSE(GlobMatchPath(scope, c.beside));
  }
  EXPECT_EQ(UnderDir("."), "**");
  EXPECT_EQ(UnderDir(""), "**");
}

TEST(PathPrefixesTest, AncestorsWithSlashThenTheWholePath) {
  struct Case {
    std::string_view path;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"src/components/Button.tsx", {"src/", "src/components/", "src/components/Button.tsx"}},
      {"README.md", {"README.md"}},
      {"src/", {"src/", "src/", "src"}},
      {"/abs/file.ts", {"/", "/abs/", "/abs/file.ts"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(PathPrefixes(c.path), c.want);
  }
}

TEST(GlobMatchPathTest, TurnsBackslashesIntoSlashesAndFallsBackToAPrefixTest) {
  struct Case {
    std::string_view pattern, path;
    bool want;
  };
  const Case cases[] = {
      {"**", "anything/at/all", true},
      {"src\\**", "src/a.ts", true},
      {"src\\*.ts", "src/a.ts", true},  // no escape ever reaches the matcher
      {"src/index.ts", "src/index.ts", true},
      {"src/index.ts", "src/index.tsx", false},
      // Patterns that do not compile: their literal text, less a trailing "/**", is a prefix.
      {"src/*/[x/**", "src/*/[x/y.ts", true},
      {"src/*/[x/**", "src/a/[x/y.ts", false},
      {"docs/[draft/**", "docs/[draft/a.md", true},
      {"docs/[draft/**", "docs/[drafts.md", true},
      {"docs/[draft/**", "docs/other.md", false},
      {"{a,b", "{a,b/c", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + std::string(c.path));
    EXPECT_EQ(GlobMatchPath(c.pattern, c.path), c.want);
  }
}

}  // namespace
}  // namespace quindle::scope
