/*
 * Runs small YAML texts through ParseFirstDocument and checks the resulting nodes or the error
 * text. The parser's answer has two layers, a result that may hold an error and an optional that
 * may hold no document, so tests check both before they dereference twice. The cases cover scalars
 * and nulls, duplicate keys, the alias budgets, question marks in flow collections and the
 * decoders.
 */
#include "base/yaml.hpp"

#include <gtest/gtest.h>

namespace quindle::yaml {
namespace {

TEST(YamlTest, NoDocumentIsNullopt) {
  for (std::string_view text : {"", "# only a comment\n\n"}) {
    auto doc = ParseFirstDocument(text);
    ASSERT_TRUE(doc);
    EXPECT_FALSE(doc->has_value());
  }
}

TEST(YamlTest, ScalarsKeepTheirTextAndQuoting) {
  auto doc = ParseFirstDocument("a: 2024-05-01\nb: 'null'\nc: null\nd:\n");
  ASSERT_TRUE(doc && *doc);
  const Node& m = **doc;
  ASSERT_EQ(m.entries.size(), 4u);
  EXPECT_EQ(m.entries[0].second.value, "2024-05-01");
  // The text is "null", but the quotes clear `plain`, so it stays a string.
  EXPECT_FALSE(m.entries[1].second.IsNull());
  EXPECT_TRUE(m.entries[2].second.IsNull());
  // A key with nothing after its colon gets a null value, not a missing entry.
  EXPECT_TRUE(m.entries[3].second.IsNull());
}

TEST(YamlTest, DuplicateKeysAreReportedWithLines) {
  auto doc = ParseFirstDocument("name: a\nname: b\n");
  ASSERT_TRUE(doc && *doc);
  auto r = CheckDuplicateKeys(**doc);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "yaml: line 2: mapping key \"name\" already defined at line 1");
}

TEST(YamlTest, DeepNestingFailsCleanly) {
  EXPECT_FALSE(ParseFirstDocument(std::string(100000, '[')));
  std::string block;
  // Line i is indented by i spaces, so each dash opens a list inside the one before, 5000 levels
  // deep.
  for (int i = 0; i < 5000; ++i) block += std::string(static_cast<size_t>(i), ' ') + "- \n";
  (void)ParseFirstDocument(block);  // must not crash, whatever it answers
}

TEST(YamlTest, AliasBombIsRefused) {
  std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  char prev = 'a';
  // Each list holds ten aliases of the previous one: `a` has 10 scalars, `b` stands for 100 and
  // `k` for 10^11. The node and byte budgets share one message, so the check below holds whichever
  // runs out first.
  for (char c = 'b'; c <= 'k'; ++c) {
    bomb += std::string(1, c) + ": &" + c + " [";
    for (int i = 0; i < 10; ++i) bomb += std::string(i ? ", *" : "*") + prev;
    bomb += "]\n";
    prev = c;
  }
  auto doc = ParseFirstDocument(bomb);
  ASSERT_FALSE(doc);
  EXPECT_NE(doc.error().message.find("too large"), std::string::npos);
}

// A few kilobytes: one long string aliased through nested lists. Counted in nodes it is small
// (under 20,000); counted in bytes it would be some 70 MB, so it must be refused before that.
std::string LongStringAliasBomb() {
  std::string doc = "s: &s \"" + std::string(4000, 'x') + "\"\n";
  std::string prev = "s";
  // Each level multiplies the copies by seven: `a` holds 7 strings, or 28,000 bytes, and `e` would
  // hold 7^5 = 16,807. An anchored list is charged again when it is remembered, so the 16 MiB
  // budget already runs out when `d` closes.
  for (const std::string name : {"a", "b", "c", "d", "e"}) {
    doc += name + ": &" + name + " [*" + prev;
    for (int i = 1; i < 7; ++i) doc += ", *" + prev;
    doc += "]\n";
    prev = name;
  }
  return doc;
}

TEST(YamlTest, AliasesOfALongStringAreRefusedByTheirBytes) {
  const std::string bomb = LongStringAliasBomb();
  ASSERT_LT(bomb.size(), 4500u);
  auto doc = ParseFirstDocument(bomb);
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error().message, "yaml: document is too large (too many alias expansions)");
  // Ordinary use of anchors stays well inside the budget.
  auto small = ParseFirstDocument("s: &s \"" + std::string(4000, 'x') + "\"\nt: [*s, *s]\n");
  ASSERT_TRUE(small && *small);
  // The second alias carries a full copy of the string, as later aliases read the same remembered
  // node.
  EXPECT_EQ((*small)->entries[1].second.items[1].value, std::string(4000, 'x'));
}

TEST(YamlTest, QuestionMarksInFlowScalarsReadAsYamlReadsThem) {
  struct Case {
    std::string text;
    std::vector<std::string> want;  // the items of "t"
  };
  const Case cases[] = {
      {"t: [why?]", {"why?"}},
      {"t: [a?b?c, d]", {"a?b?c", "d"}},
      {"t: [?x, -y?]", {"?x", "-y?"}},
      {"t: [don't?, \"q?\"]", {"don't?", "q?"}},
      {"t: [&a why?, *a]", {"why?", "why?"}},
      {"t: [why ask?  # a comment\n  , b]", {"why ask?", "b"}},
      {"t: [\n  why?,\n  how?\n]", {"why?", "how?"}},
      {"d: |\n  [keep?]\nt: [x?]", {"x?"}},  // block text is never touched
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto doc = ParseFirstDocument(c.text);
    ASSERT_TRUE(doc) << doc.error().message;
    ASSERT_TRUE(*doc);
    std::vector<std::string> got;
    // `t` is the last entry in each case, also in the one that puts a block scalar before it.
    ASSERT_TRUE(DecodeStringList((*doc)->entries.back().second, got));
    EXPECT_EQ(got, c.want);
  }
  // In a flow map both a key and a value can hold the question mark, and each needs its own repair
  // and another parse. The block scalar has the same look as a flow list but must come back
  // unchanged.
  auto map = ParseFirstDocument("t: {why?: yes, a: b?}\nd: |\n  [keep?]\n");
  ASSERT_TRUE(map && *map);
  const Node& t = (*map)->entries[0].second;
  ASSERT_EQ(t.entries.size(), 2u);
  EXPECT_EQ(t.entries[0].first.value, "why?");
  EXPECT_EQ(t.entries[1].second.value, "b?");
  EXPECT_EQ((*map)->entries[1].second.value, "[keep?]\n");
}

// A lone "?" before "]" cannot be a plain scalar, so no repair is tried and the first error
// stands. In the other cases "why?" is quoted first, and the error then comes from the next
// mistake; the quotes add no line break, so its line number still fits.
TEST(YamlTest, OtherMistakesNearQuestionMarksKeepTheirErrors) {
  struct Case {
    std::string text, err;
  };
  const Case cases[] = {
      {"t: [?]", "yaml: line 1: unknown token"},  // neither a key nor a scalar
      {"t: [why?]\nu: [", "yaml: line 2: end of sequence flow not found"},
      {"t: [why?, a: b: c]", "yaml: line 1: end of sequence flow not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto doc = ParseFirstDocument(c.text);
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().message, c.err);
  }
}

TEST(YamlTest, DecodersFollowFieldTypes) {
  auto doc = ParseFirstDocument("s: [a]\ni: \"4\"\nl: auth\nok: [a, 2, ~]\n");
  ASSERT_TRUE(doc && *doc);
  const auto& e = (*doc)->entries;
  std::string s;
  int64_t i = 0;
  std::vector<std::string> l;
  EXPECT_FALSE(DecodeString(e[0].second, s));
  // The quoted "4" is refused although its text is a number, because DecodeInt takes only plain
  // scalars.
  EXPECT_FALSE(DecodeInt(e[1].second, i));
  auto bad = DecodeStringList(e[2].second, l);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "yaml: line 3: cannot unmarshal !!str `auth` into []string");
  ASSERT_TRUE(DecodeStringList(e[3].second, l));
  // DecodeString keeps the text of any scalar, so 2 becomes "2", while the null "~" becomes an
  // empty string and keeps its place in the list.
  EXPECT_EQ(l, (std::vector<std::string>{"a", "2", ""}));
}

}  // namespace
}  // namespace quindle::yaml
