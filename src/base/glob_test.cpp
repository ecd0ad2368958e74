#include "base/glob.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quindle::glob {
namespace {

TEST(GlobTest, MatchesWholePathsWithSlashAsTheOnlySeparator) {
  struct Case {
    std::string_view pattern, path;
    bool want;
  };
  const Case cases[] = {
      // * stays within one path element, ** crosses them; both may match nothing.
      {"*.md", "a.md", true},
      {"*.md", ".md", true},
      {"*.md", "x/a.md", false},
      {"*", "", true},
      {"*", "a/b", false},
      {"src/**", "src/a.ts", true},
      {"src/**", "src/a/b.ts", true},
      {"src/**", "src/", true},
      {"src/**", "src", false},
      {"src/**/*.ts", "src/a/b.ts", true},
      {"src/**/*.ts", "src/index.ts", false},
      {"**/*.ts", "src/index.ts", true},
      {"**/*.ts", "index.ts", false},
      {"***", "a/b", true},
      {"a/*/c", "a/b/c", true},
      {"a/*/c", "a/b/x/c", false},
      // The whole path must match, not a part of it.
      {"src", "src/a", false},
      {"a.ts", "src/a.ts", false},
      // ? is one character (a code point), never "/".
      {"?", "a", true},
      {"?", "é", true},
      {"?", "/", false},
      {"?", "ab", false},
      {"a?c", "a/c", false},
      // Classes and ranges, negated with "!"; a class never matches "/".
      {"[abc].ts", "b.ts", true},
      {"[abc].ts", "d.ts", false},
      {"[a-c]x", "bx", true},
      {"[a-c]x", "dx", false},
      {"[!a-c]x", "dx", true},
      {"[!a-c]x", "bx", false},
      {"[!a-c]x", "/x", false},
      {"[é-ë]", "ê", true},
      {"[a-]", "-", true},
      {"[\\]]", "]", true},
      // Braces: alternatives may hold wildcards and braces of their own, or nothing.
      {"{a,b}.ts", "a.ts", true},
      {"{a,b}.ts", "c.ts", false},
      {"src/{a,b/**}/x", "src/a/x", true},
      {"src/{a,b/**}/x", "src/b/c/d/x", true},
      {"src/{a,b/**}/x", "src/c/x", false},
      {"{*.md,docs/**}", "readme.md", true},
      {"{*.md,docs/**}", "docs/a/b", true},
      {"{*.md,docs/**}", "x/readme.md", false},
      {"{a,{b,c}d}", "cd", true},
      {"{a,{b,c}d}", "c", false},
      {"{,x}y", "y", true},
      {"{,x}y", "xy", true},
      // Escapes and characters that are special only in context.
      {"\\*", "*", true},
      {"\\*", "a", false},
      {"a\\?", "a?", true},
      {"a\\?", "ab", false},
      {"a,b}", "a,b}", true},
      {"a]b", "a]b", true},
      // Case counts.
      {"Src/**", "src/a", false},
      {"src/**", "SRC/a", false},
      // Bytes that are not UTF-8 match only themselves.
      {"a\xff", "a\xff", true},
      {"a?", "a\xfe", true},
      {"a\xff", "a\xfe", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + std::string(c.path));
    auto glob = Glob::Compile(c.pattern);
    ASSERT_TRUE(glob.has_value());
    EXPECT_EQ(glob->Match(c.path), c.want);
  }
}

TEST(GlobTest, CanMatchBelowTellsWhetherADirectoryCanHoldAMatch) {
  struct Case {
    std::string_view pattern, dir;
    bool want;
  };
  const Case cases[] = {
      {".claude/skills/*/SKILL.md", ".claude", true},
      {".claude/skills/*/SKILL.md", ".claude/skills/pdf", true},
      {".claude/skills/*/SKILL.md", ".claude/skills/pdf/references", false},
      {".claude/skills/*/SKILL.md", ".cursor", false},
      {"skills/*.md", "skills", true},
      {"skills/*.md", "skills/sub", false},
      {"**/*.md", "a/b/c", true},
      {"docs/**", "docs", true},
      {"docs/**", "doc", false},
      {"{docs,guides}/*.md", "guides", true},
      {"{docs,guides/deep}/*.md", "guides", true},
      {"{docs,guides/deep}/*.md", "guides/other", false},
      {"a.md", "a.md", false},  // a match itself, with nothing below it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " below " + std::string(c.dir));
    auto glob = Glob::Compile(c.pattern);
    ASSERT_TRUE(glob.has_value());
    EXPECT_EQ(glob->CanMatchBelow(c.dir), c.want);
  }
}

TEST(GlobTest, RejectsMalformedPatterns) {
  for (std::string_view pattern :
       {"[", "[abc", "[]", "[!]", "[z-a]", "{a,b", "{a,{b}", "a\\", "[a\\"}) {
    SCOPED_TRACE(pattern);
    EXPECT_FALSE(Glob::Compile(pattern).has_value());
  }
}

TEST(GlobTest, HostilePatternsStayCheap) {
  // A backtracking matcher takes exponential time on these; the automaton takes a few
  // thousand steps, and deep nesting does not recurse.
  std::string stars;
  for (int i = 0; i < 40; ++i) stars += "*a";
  stars += "*b";
  std::string many_a(200, 'a');
  ASSERT_TRUE(Glob::Compile(stars).has_value());
  EXPECT_FALSE(Glob::Compile(stars)->Match(many_a));
  EXPECT_TRUE(Glob::Compile(stars)->Match(many_a + "b"));

  std::string supers;
  for (int i = 0; i < 200; ++i) supers += "**/";
  supers += "x";
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "d/";
  EXPECT_FALSE(Glob::Compile(supers)->Match(deep + "y"));
  EXPECT_TRUE(Glob::Compile(supers)->Match(deep + "x"));

  std::string nested = std::string(100000, '{') + "a" + std::string(100000, '}');
  auto glob = Glob::Compile(nested);
  ASSERT_TRUE(glob.has_value());
  EXPECT_TRUE(glob->Match("a"));
  EXPECT_FALSE(glob->Match("b"));
}

}  // namespace
}  // namespace quindle::glob

namespace quindle::glob {
namespace {

// Reading a path one name at a time gives what matching it whole gives.
TEST(GlobStatesTest, AdvancingNameByNameAgreesWithWholeMatches) {
  const char* patterns[] = {"**/SKILL.md", ".claude/skills/*/SKILL.md", "a/{b,c/**}/*.md",
                            "x/[!y]*/z", "**"};
  const char* paths[] = {"SKILL.md",
                         "a/b/SKILL.md",
                         ".claude/skills/pdf/SKILL.md",
                         "a/c/d/e.md",
                         "a/b/e.md",
                         "x/q/z",
                         "x/y/z",
                         "a"};
  for (const char* pattern : patterns) {
    auto g = Glob::Compile(pattern);
    ASSERT_TRUE(g);
    for (const char* p : paths) {
      SCOPED_TRACE(std::string(pattern) + " over " + p);
      const std::string path = p;
      Glob::States states = g->Start();
      size_t from = 0;
      for (size_t slash; (slash = path.find('/', from)) != std::string::npos; from = slash + 1) {
        const std::string dir = path.substr(0, slash);
        states = g->Advance(states, path.substr(from, slash - from) + "/");
        EXPECT_EQ(g->CanGoOn(states), g->CanMatchBelow(dir)) << dir;
      }
      EXPECT_EQ(g->Matches(g->Advance(states, path.substr(from))), g->Match(path));
    }
  }
}

}  // namespace
}  // namespace quindle::glob
