/*
 * Checks reading and writing of frontmatter, mostly through Parse and FormatFrontmatter. The first
 * tests cover where a block starts and ends and what the body holds when there is no block or a
 * bad one. The later ones cover how values are decoded, how hostile nesting is refused, and which
 * strings get quotes. The round-trip tests join both directions: a formatted record must parse
 * back to an equal one.
 */
#include "frontmatter/frontmatter.hpp"

#include <gtest/gtest.h>

namespace quindle::frontmatter {
namespace {

// In the "\r\n" case the YAML text handed on is "name: a\r", since the block is cut at the "\n";
// the name must still come out as "a".
TEST(FrontmatterTest, SplitsBlockAndBody) {
  struct Case {
    std::string_view in, name, body;
  };
  const Case cases[] = {
      {"---\nname: a\n---\nBody", "a", "Body"},
      {"---\r\nname: a\r\n---\r\nBody", "a", "Body"},
      {"---\nname: a\n---", "a", ""},
      {"---name: a\n---\nBody", "a", "Body"},  // text right after the opening dashes
      {"---\nname: a\n--- tail\nBody", "a", " tail\nBody"},
      {"\xEF\xBB\xBF---\nname: a\n---\nBody", "a", "Body"},  // a byte-order mark first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    ParseOutcome p = Parse(c.in);
    ASSERT_FALSE(p.error) << p.error->message;
    EXPECT_EQ(p.parsed.fm.name, c.name);
    EXPECT_EQ(p.parsed.body, c.body);
  }
}

// "---\n---\nBody" has no block because the closing dashes need a newline of their own before
// them. The last input checks that the byte-order mark is kept in the body, though FindBlock skips
// it while looking.
TEST(FrontmatterTest, TextWithoutBlockIsAllBody) {
  for (std::string_view in : {"# Title\n", "---\nname: a\nnever closed", "---\n---\nBody", "---",
                              "\xEF\xBB\xBF# Title\n"}) {
    SCOPED_TRACE(in);
    ParseOutcome p = Parse(in);
    EXPECT_FALSE(p.error);
    EXPECT_EQ(p.parsed.fm, Frontmatter{});
    EXPECT_EQ(p.parsed.body, in);
  }
}

// "---\n\n---\nBody" differs from the blockless "---\n---\nBody" by one newline: here a block is
// found, its YAML text is empty, and decoding that fails.
TEST(FrontmatterTest, BadBlocksFailWithWholeTextAsBody) {
  struct Case {
    std::string_view in, error_part;
  };
  const Case cases[] = {
      {"---\n\n---\nBody", "EOF"},
      {"---\n# just a comment\n---\nBody", "EOF"},
      {"---\nname: a\nname: b\n---\n", "already defined"},
      {"---\ntopics: auth\n---\n", "cannot unmarshal"},
      {"---\nname: [a, b]\n---\n", "cannot unmarshal"},
      {"---\njust text\n---\n", "cannot unmarshal"},
      {"---\nname: 'unclosed\n---\n", "yaml: line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    ParseOutcome p = Parse(c.in);
    ASSERT_TRUE(p.error);
    EXPECT_NE(p.error->message.find(c.error_part), std::string::npos) << p.error->message;
    EXPECT_EQ(p.parsed.fm, Frontmatter{});
    EXPECT_EQ(p.parsed.body, c.in);
  }
  // The loop only looks for a part of the message; this one must match in full.
  EXPECT_EQ(Parse("---\n\n---\nBody").error->message, "EOF");
}

// Unquoted numbers, booleans and dates keep their spelling, so "1.50" does not turn into "1.5".
// "~" and a bare "tags:" leave their fields empty, and the mapping under "unknown" causes no
// error.
TEST(FrontmatterTest, ScalarsKeepTheirLiteralText) {
  ParseOutcome p = Parse(
      "---\nname: 42\ndescription: ~\nreviewed: 2024-05-01\ntopics: [auth, 1.50, true]\n"
      "tags:\nsource: \"x\"\nunknown: {a: b}\n---\n");
  ASSERT_FALSE(p.error) << p.error->message;
  EXPECT_EQ(p.parsed.fm.name, "42");
  EXPECT_EQ(p.parsed.fm.description, "");
  EXPECT_EQ(p.parsed.fm.reviewed, "2024-05-01");
  EXPECT_EQ(p.parsed.fm.topics, (std::vector<std::string>{"auth", "1.50", "true"}));
  EXPECT_TRUE(p.parsed.fm.tags.empty());
  EXPECT_EQ(p.parsed.fm.source, "x");
}

// The first input opens 50000 nested lists. In the second, "a" holds ten items and each of the ten
// keys "b" to "k" refers eight times to the key before it, so "k" expands to 8^10 * 10, over ten
// billion items. The valid "name: x" at the end must not rescue the block.
TEST(FrontmatterTest, DeepOrExplosiveYamlFailsCleanly) {
  ParseOutcome deep = Parse("---\ntopics: " + std::string(50000, '[') + "\n---\n");
  EXPECT_TRUE(deep.error);
  std::string bomb = "---\na: &a [x, x, x, x, x, x, x, x, x, x]\n";
  char prev = 'a';
  for (char c = 'b'; c <= 'k'; ++c) {
    bomb += std::string(1, c) + ": &" + c + " [*" + prev + ", *" + prev + ", *" + prev + ", *" +
            prev + ", *" + prev + ", *" + prev + ", *" + prev + ", *" + prev + "]\n";
    prev = c;
  }
  bomb += "name: x\n---\n";
  EXPECT_TRUE(Parse(bomb).error);
}

TEST(FrontmatterTest, YamlScalarQuotesOnlyWhatYamlWouldMisread) {
  struct Case {
    std::string_view in, want;
  };
  const Case cases[] = {
      {"Yes", "\"Yes\""},
      {"no", "\"no\""},
      {"nope", "nope"},
      {"a: b", "\"a: b\""},
      {"-x", "\"-x\""},
      {" x", "\" x\""},
      {"2024-05-01", "2024-05-01"},
      {"", "\"\""},
      {"50%", "\"50%\""},
      {"tab\there", "\"tab\\there\""},
      {"\xc2\x85", "\"\\u0085\""},
      {"héllo", "héllo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(YamlScalar(c.in), c.want);
  }
  EXPECT_EQ(YamlFlowSeq({"a", "b c", "d,e"}), "[a, b c, \"d,e\"]");
  EXPECT_EQ(YamlFlowSeq({"why?", "?x"}), "[\"why?\", \"?x\"]");
  EXPECT_EQ(YamlScalar("why?"), "why?");  // outside brackets a "?" is read fine
}

// The name "faq?" is written plain while the list items are quoted, and both must survive.
// FormatFrontmatter ends without a newline, so one is added before the body.
TEST(FrontmatterTest, QuestionMarksInTopicsAndTagsSurviveTheRoundTrip) {
  Frontmatter fm;
  fm.name = "faq?";
  fm.topics = {"why?", "a?b", "?"};
  fm.tags = {"how?"};
  ParseOutcome back = Parse(FormatFrontmatter(fm) + "\nbody");
  ASSERT_FALSE(back.error) << back.error->message;
  EXPECT_EQ(back.parsed.fm, fm);
  // Written by hand the YAML way, without quotes, the lists read the same.
  ParseOutcome by_hand =
      Parse("---\nname: faq?\ntopics: [why?, a?b, \"?\"]\ntags: [how?]\n---\nbody");
  ASSERT_FALSE(by_hand.error) << by_hand.error->message;
  EXPECT_EQ(by_hand.parsed.fm, fm);
}

TEST(FrontmatterTest, FormatWritesNonEmptyFieldsAndReadsBack) {
  EXPECT_EQ(FormatFrontmatter({}), "");
  Frontmatter only_source;
  only_source.source = "https://example.com/a.md";
  EXPECT_EQ(FormatFrontmatter(only_source), "---\nsource: \"https://example.com/a.md\"\n---");

  // Each value needs care for its own reason: a colon, quotes with a line break, a comma inside an
  // item, a reserved word and a leading "#". Comparing whole records shows if any of them changes.
  Frontmatter fm{
      "Name: with colon", "say \"hi\"\nnext", {"auth", "a,b", "yes", "#x"}, {"t1"}, "src",
      "2024-05-01"};
  const std::string block = FormatFrontmatter(fm);
  ParseOutcome back = Parse(block + "\nbody");
  ASSERT_FALSE(back.error) << back.error->message << "\n" << block;
  EXPECT_EQ(back.parsed.fm, fm);
  EXPECT_EQ(back.parsed.body, "body");
}

}  // namespace
}  // namespace quindle::frontmatter
