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
  EXPECT_FALSE(m.entries[1].second.IsNull());
  EXPECT_TRUE(m.entries[2].second.IsNull());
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
  for (int i = 0; i < 5000; ++i) block += std::string(static_cast<size_t>(i), ' ') + "- \n";
  (void)ParseFirstDocument(block);  // must not crash, whatever it answers
}

TEST(YamlTest, AliasBombIsRefused) {
  std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  char prev = 'a';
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

TEST(YamlTest, DecodersFollowFieldTypes) {
  auto doc = ParseFirstDocument("s: [a]\ni: \"4\"\nl: auth\nok: [a, 2, ~]\n");
  ASSERT_TRUE(doc && *doc);
  const auto& e = (*doc)->entries;
  std::string s;
  int64_t i = 0;
  std::vector<std::string> l;
  EXPECT_FALSE(DecodeString(e[0].second, s));
  EXPECT_FALSE(DecodeInt(e[1].second, i));
  auto bad = DecodeStringList(e[2].second, l);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "yaml: line 3: cannot unmarshal !!str `auth` into []string");
  ASSERT_TRUE(DecodeStringList(e[3].second, l));
  EXPECT_EQ(l, (std::vector<std::string>{"a", "2", ""}));
}

}  // namespace
}  // namespace quindle::yaml
