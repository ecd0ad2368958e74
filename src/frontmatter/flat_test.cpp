#include "frontmatter/flat.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quindle::frontmatter {
namespace {

// Blocks as skills really write them: what the generator of `get` writes, hand-written ones,
// CRLF files, and the values YAML reads in surprising ways. The fast path must take the
// common ones, and on every block it takes it must agree with the YAML decoder.
const std::string_view kTaken[] = {
    "name: \"Skill 12\"\ndescription: How to handle case 12 of the api area without surprises.\n"
    "topics: [api, testing]\ntags: [new]",
    "name: retry\ndescription: Retry failed requests with backoff, not loops.\n"
    "topics: [http, error-handling]\ntags: [howto, reference]\nreviewed: 2024-05-01\n",
    "name: a\r\ndescription: CRLF line ends\r\ntopics: [x, y]\r",
    "# written by hand\nname: commented\n\ndescription: ~\ntopics:\ntags: []\n",
    "name: 'single quoted'\ndescription: \"double: quoted # not a comment\"\n"
    "topics: ['a', \"b c\", d]",
    "name: 42\ndescription: true\nreviewed: 2024-05-01\ntopics: [1.50, true, null, ~, 0x1F]",
    "name: café\ndescription: Ça marche — même avec des accents? Oui, 100% sûr.\n"
    "tags: [日本語, emoji 🎉]",
    "description: what is it? a test, with commas; and (parens) & more*stuff! it's \"fine\"",
    "x-custom_key: 1\nunknown: [a, b]\nname: under_score-and-dash",
    "topics: [ a , b ]\ntags: [a,b]\nname:\ndescription: \"\"",
    "name: a  b   c   \ndescription: .inf\nsource: =",
    "topics: [\"\"]\ntags: ['null']",
};

// Blocks that need the YAML decoder: its errors, and syntax the fast path leaves alone.
const std::string_view kLeftToYaml[] = {
    "",
    "\n\n",
    "# only a comment",
    "name: a\nname: b",
    "topics: auth",
    "name: [a, b]",
    "just text",
    "name: 'unclosed",
    "description: >\n  folded\n  text",
    "description: |\n  literal",
    "name: &x anchored\ndescription: *x",
    "name: !!str 5",
    "description: first line\n  continued",
    "topics:\n  - a\n  - b",
    "topics:\n- a",
    "topics: [why?]",
    "topics: [a, ]",
    "topics: [a,\n b]",
    "unknown: {a: b}",
    "name: \"esc\\\"aped\"",
    "name: 'it''s'",
    "name: a # trailing comment",
    "source: https://example.com/a.md",
    "description: - b",
    "name: a [b]",
    " name: indented",
    "name : spaced",
    "name:x",
    "null: a",
    "name: a\tb",
    "name: a\rb",
    "\xEF\xBB\xBFname: bom",
    "name: \xC2\x85",
    "name: \xff",
    "---\nname: a",
    "%YAML 1.2\n---\nname: a",
    "? complex\n: key",
    "<<: {name: a}",
};

TEST(FlatFrontmatterTest, TakesCommonBlocksAndAgreesWithYaml) {
  for (std::string_view block : kTaken) {
    SCOPED_TRACE(block);
    auto flat = ParseFlat(block);
    ASSERT_TRUE(flat.has_value());
    auto full = DecodeYaml(block);
    ASSERT_TRUE(full.has_value()) << full.error().message;
    EXPECT_EQ(*flat, *full);
  }
}

TEST(FlatFrontmatterTest, ReadsValuesAsYamlDoes) {
  auto fm = ParseFlat(
      "name: 42\ndescription: ~\ntopics: [a b, \"c, d\", null, 'e']\ntags:\nreviewed: 2024-05-01");
  ASSERT_TRUE(fm.has_value());
  EXPECT_EQ(fm->name, "42");
  EXPECT_EQ(fm->description, "");
  EXPECT_EQ(fm->topics, (std::vector<std::string>{"a b", "c, d", "", "e"}));
  EXPECT_TRUE(fm->tags.empty());
  EXPECT_EQ(fm->reviewed, "2024-05-01");
}

TEST(FlatFrontmatterTest, LeavesEverythingElseToYaml) {
  for (std::string_view block : kLeftToYaml) {
    SCOPED_TRACE(block);
    EXPECT_FALSE(ParseFlat(block).has_value());
  }
}

TEST(FlatFrontmatterTest, ParseGivesTheSameRecordEitherWay) {
  // Through Parse the fast path is invisible: the same records, bodies and errors as before.
  for (std::string_view block : kTaken) {
    SCOPED_TRACE(block);
    const std::string doc = "---\n" + std::string(block) + "\n---\nBody\n";
    ParseOutcome p = Parse(doc);
    ASSERT_FALSE(p.error);
    EXPECT_EQ(p.parsed.fm, *DecodeYaml(block));
    EXPECT_EQ(p.parsed.body, "Body\n");
  }
  for (std::string_view block : kLeftToYaml) {
    // A block holding its own "---" line would be cut there.
    if (block.find("---") != std::string_view::npos) continue;
    SCOPED_TRACE(block);
    const std::string doc = "---\n" + std::string(block) + "\n---\nBody\n";
    ParseOutcome p = Parse(doc);
    auto full = DecodeYaml(block);
    ASSERT_EQ(p.error.has_value(), !full.has_value());
    if (p.error) {
      EXPECT_EQ(p.error->message, full.error().message);
      EXPECT_EQ(p.parsed.body, doc);
    } else {
      EXPECT_EQ(p.parsed.fm, *full);
    }
  }
}

}  // namespace
}  // namespace quindle::frontmatter
