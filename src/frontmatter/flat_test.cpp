/*
 * Holds the fast path to its contract: for a given block ParseFlat either returns the record
 * DecodeYaml returns or declines with nullopt. Two tables drive this, kTaken with blocks it must
 * accept and kLeftToYaml with blocks it must decline, and both are run directly and again through
 * Parse between "---" lines. Other tests spell out the expected values, because agreement alone
 * would not notice both readers being wrong in the same way. A change to the accepted subset means
 * moving blocks between the tables.
 */
#include "frontmatter/flat.hpp"

#include <gtest/gtest.h>

#include <string>

#include "frontmatter/frontmatter.hpp"

namespace quindle::frontmatter {
namespace {

// Blocks as skills really write them: what the generator of `get` writes, hand-written ones,
// CRLF files, and the values YAML reads in surprising ways. The fast path must take the
// common ones, and on every block it takes it must agree with the YAML decoder.
const std::string_view kTaken[] = {
    "description: >\n  folded, a carriage return ends the text\r",  // a line break of its own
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
    // Agent Skills as they are written: nested blocks, lists, block scalars, long values.
    "name: pdf\ndescription: Read PDFs (see https://x.y) when the user asks.\nlicense: MIT\n"
    "metadata:\n  author: someone\n  version: \"1.0\"\n  tags: [a, b]\n",
    "name: x\nmetadata:\n    skill-author: K. Inc.\n    nested:\n      deep: 1\n"
    "      list:\n        - a\n    after: 'it''s'\nallowed-tools:\n  - Bash(git:*)\n  - Read\n",
    "topics:\n  - a\n  -\n  - ~\n  - 'b c'\ntags:\n- x\n- \"y\"\nname: n",
    "authors:\n  - name: A\n    org: B / @c\n  - name: D\ndescription: d",
    "description: >\n  Folded over\n  two lines.\n\n  New paragraph.\nname: f\n",
    "description: >-\n  stripped\n  fold\n\n\nname: f",
    "description: |\n  literal: # kept\n    more indented\n\n  end\n# comment\nname: l",
    "description: |-\n  no final break\n",
    "description: |\n  at the very end",
    "description: first line\n  continued, and:more\n  https://x.y/z\nname: c",
    "description:\n  starts on the next line\n  and goes on\nlicense: MIT",
    "description:\n  ~\nname: n",
    "source: https://example.com/a.md\nname: C# and a [b] {c}, it's 100%",
    "name: 'it''s'\ndescription: ''''\nreviewed: ''",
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
    "name: &x anchored\ndescription: *x",
    "name: !!str 5",
    "topics: [why?]",
    "topics: [a, ]",
    "topics: [a,\n b]",
    "unknown: {a: b}",
    "name: \"esc\\\"aped\"",
    "name: a # trailing comment",
    "description: - b",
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
    "description: |+\n  kept\n\n",
    "description: |2\n  explicit",
    "description: >\n  a\n    more indented\n  b",
    "description: |\n  trailing space \n  b",
    "description: |\n\n  leading blank",
    "description: >\n  spaces end the text\n  ",
    "description: |\n   a\n  less indented",
    "description: >\nname: empty block",
    "description: > # comment\n  a",
    "description: a\n  \"quoted continuation\"",
    "description: a\n\n  after a blank",
    "description: a\n  b: c",
    "description: 'a'\n  b",
    "name:\n  a: b",
    "topics:\n  a: b",
    "tags:\n  - [a]",
    "topics:\n  - a\n    b",
    "topics:\n  - a\n - b",
    "metadata:\n  a: 1\n   b: 2",
    "metadata:\n  a: 1\n b: 2",
    "metadata:\n  - - a",
    "metadata:\n  just text: [",
    "allowed-tools:\n  - |\n    block item",
};

TEST(FlatFrontmatterTest, TakesCommonBlocksAndAgreesWithYaml) {
  for (std::string_view block : kTaken) {
    SCOPED_TRACE(block);
    auto flat = ParseFlat(block);
    // Declining would still give correct results through the YAML decoder, but the block would
    // lose the fast path, so it counts as a failure here.
    ASSERT_TRUE(flat.has_value());
    auto full = DecodeYaml(block);
    ASSERT_TRUE(full.has_value()) << full.error().message;
    EXPECT_EQ(*flat, *full);
  }
}

TEST(FlatFrontmatterTest, ReadsValuesAsYamlDoes) {
  // Scalars keep their written text, so 42 stays "42". The quoted comma does not split its item,
  // and null inside the list becomes an empty item rather than being dropped, which leaves four
  // topics. The bare "tags:" is followed by a key at the same indentation, so it is null and gives
  // an empty list.
  auto fm = ParseFlat(
      "name: 42\ndescription: ~\ntopics: [a b, \"c, d\", null, 'e']\ntags:\nreviewed: 2024-05-01");
  ASSERT_TRUE(fm.has_value());
  EXPECT_EQ(fm->name, "42");
  EXPECT_EQ(fm->description, "");
  EXPECT_EQ(fm->topics, (std::vector<std::string>{"a b", "c, d", "", "e"}));
  EXPECT_TRUE(fm->tags.empty());
  EXPECT_EQ(fm->reviewed, "2024-05-01");
}

TEST(FlatFrontmatterTest, ReadsNestedBlocksAndBlockScalarsAsYamlDoes) {
  struct Case {
    std::string_view block;
    std::string_view description;
    std::vector<std::string> topics;
  };
  // In the first case "a" and "b" have no blank line between them and join with a space, one blank
  // line before "c" gives one "\n", and two before "d" give two. A literal scalar adds one more,
  // so the single blank line before its "c" gives "\n\n". The final "\n" appears only when a line
  // break follows the last text, which is why "|\n  a" yields just "a". In the last case the lone
  // "-" is an empty item, because the next "-" stands at the same indentation and starts a new
  // one.
  const Case cases[] = {
      {"description: >\n  a\n  b\n\n  c\n\n\n  d\nname: x", "a b\nc\n\nd\n", {}},
      {"description: >-\n  a\n  b\n\nname: x", "a b", {}},
      {"description: |\n  a\n    b\n\n  c\n\nname: x", "a\n  b\n\nc\n", {}},
      {"description: |\n  a", "a", {}},
      {"description: a\n  b  \n   c\nname: x", "a b c", {}},
      {"metadata:\n  description: inner\ndescription: outer", "outer", {}},
      {"topics:\n- a\n-\n- 'b'\nmetadata:\n  topics: [z]", "", {"a", "", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    auto fm = ParseFlat(c.block);
    ASSERT_TRUE(fm.has_value());
    EXPECT_EQ(fm->description, c.description);
    EXPECT_EQ(fm->topics, c.topics);
  }
}

TEST(FlatFrontmatterTest, QuindleKeysUnderMetadataFillTheRecordEitherWay) {
  struct Case {
    std::string_view block;
    std::vector<std::string> topics, tags;
    std::string source, reviewed;
  };
  // Text under metadata is split at commas, trimmed, and stripped of empty parts, so ' a ,, b '
  // gives "a" and "b". A key present at the top level hides the one under metadata even when its
  // value is null. Keys nested deeper than metadata's own mapping do not count. A key repeated
  // under metadata takes its last value, although ParseFlat declines a block that repeats a
  // top-level key.
  const Case cases[] = {
      {"name: x\nmetadata:\n  topics: \"auth, oauth\"\n  tags: security\n  source: "
       "https://e.x/s.md\n  reviewed: 2026-01-02\n  version: \"1.2\"",
       {"auth", "oauth"},
       {"security"},
       "https://e.x/s.md",
       "2026-01-02"},
      {"metadata:\n  topics: ' a ,, b '", {"a", "b"}, {}, "", ""},
      {"metadata:\n  topics: [a, b]\n  tags:\n    - c", {"a", "b"}, {"c"}, "", ""},
      {"topics: [top]\nmetadata:\n  topics: under\n  tags: t", {"top"}, {"t"}, "", ""},
      {"tags:\nmetadata:\n  tags: under", {}, {}, "", ""},  // present at the top, though empty
      {"metadata:\n  topics:\n  source: ~", {}, {}, "", ""},
      {"metadata:\n  nested:\n    topics: deep", {}, {}, "", ""},
      {"metadata:\n  topics: a\n  topics: b", {"b"}, {}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    auto full = DecodeYaml(c.block);
    ASSERT_TRUE(full.has_value()) << full.error().message;
    // The expected values are checked against the YAML decoder, since it defines what a block
    // means.
    EXPECT_EQ(full->topics, c.topics);
    EXPECT_EQ(full->tags, c.tags);
    EXPECT_EQ(full->source, c.source);
    EXPECT_EQ(full->reviewed, c.reviewed);
    // ParseFlat may decline a block here. Only when it accepts one must its record match.
    if (auto flat = ParseFlat(c.block)) {
      EXPECT_EQ(*flat, *full);
    }
  }
}

TEST(FlatFrontmatterTest, LeavesEverythingElseToYaml) {
  for (std::string_view block : kLeftToYaml) {
    SCOPED_TRACE(block);
    // Declining says nothing about validity: "name: a # trailing comment" is good YAML, while
    // "name: 'unclosed" is an error that only the decoder reports.
    EXPECT_FALSE(ParseFlat(block).has_value());
  }
}

TEST(FlatFrontmatterTest, ParseGivesTheSameRecordEitherWay) {
  // Through Parse the fast path is invisible: the same records, bodies and errors as before.
  for (std::string_view block : kTaken) {
    SCOPED_TRACE(block);
    // The line break before the closing "---" must not count as part of the block. Otherwise the
    // literal scalar that ends one of the kTaken blocks without a line break would gain a final
    // "\n" and differ from DecodeYaml(block).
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
    // An assertion, because each branch below reads either the error or the value of `full` and
    // relies on both sides having the same outcome.
    ASSERT_EQ(p.error.has_value(), !full.has_value());
    if (p.error) {
      EXPECT_EQ(p.error->message, full.error().message);
      // When the block fails to decode, the body is the entire document, "---" lines included, so
      // no text is lost.
      EXPECT_EQ(p.parsed.body, doc);
    } else {
      // Reached by blocks that ParseFlat declines but the decoder can read, which shows that Parse
      // falls back to it.
      EXPECT_EQ(p.parsed.fm, *full);
    }
  }
}

}  // namespace
}  // namespace quindle::frontmatter
