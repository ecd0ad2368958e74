/*
 * Pins down the exact text Dump produces, and which input Parse and the typed readers accept or
 * refuse.
 */
#include "base/json.hpp"

#include <gtest/gtest.h>

namespace quindle::json {
namespace {

TEST(JsonTest, DumpEscapesHtmlCharactersAndKeepsOrder) {
  Json doc = Json::object();
  doc["z"] = "<a href=\"x\">&</a>";
  doc["a"] = Json::array({1, 2});
  EXPECT_EQ(Dump(doc),
            "{\n  \"z\": \"\\u003ca href=\\\"x\\\"\\u003e\\u0026\\u003c/a\\u003e\",\n"
            "  \"a\": [\n    1,\n    2\n  ]\n}");
  EXPECT_EQ(Dump(doc, -1),
            "{\"z\":\"\\u003ca href=\\\"x\\\"\\u003e\\u0026\\u003c/a\\u003e\",\"a\":[1,2]}");
}

TEST(JsonTest, DumpReplacesInvalidUtf8) {
  // The literal is split because a hex escape takes as many hex digits as follow: "\xffb" would be
  // read as one escape.
  EXPECT_EQ(Dump(Json("a\xff"
                      "b")),
            "\"a\xEF\xBF\xBD"
            "b\"");
  EXPECT_EQ(Dump(Json("— é")), "\"— é\"");
}

TEST(JsonTest, ParseKeepsDuplicateMembersInOrder) {
  auto n = Parse(R"({"version": 1, "Version": 2, "VERSION": 3, "other": null})");
  ASSERT_TRUE(n) << n.error().message;
  ASSERT_EQ(n->members.size(), 4u);
  const Node* v = FindMember(*n, "Version");
  ASSERT_NE(v, nullptr);
  // The last of the three spellings wins. Its value is readable as `integer` although it was
  // parsed as unsigned, because the Builder fills both fields.
  EXPECT_EQ(v->integer, 3);
  EXPECT_EQ(FindMember(*n, "missing"), nullptr);
}

TEST(JsonTest, ParseRefusesDeepNestingWithoutCrashing) {
  // The brackets are never closed, yet the error is about nesting: the depth limit stops the parse
  // long before the end of the text is reached.
  std::string deep(100000, '[');
  auto n = Parse(deep);
  ASSERT_FALSE(n);
  EXPECT_NE(n.error().message.find("nesting"), std::string::npos);
}

TEST(JsonTest, ParseErrors) {
  // In order: no value at all, an unclosed object, text after the document, and a trailing comma.
  for (std::string_view bad : {"", "{", "{\"a\":1} x", "[1,]"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(Parse(bad));
  }
}

TEST(JsonTest, ReadersCheckTypes) {
  // "big" is 2^64-1, which parses as unsigned but does not fit the int64_t that ReadInt fills.
  auto n = Parse(R"({"s": 5, "i": "x", "l": "y", "big": 18446744073709551615, "f": 4.5})");
  ASSERT_TRUE(n);
  std::string s;
  int64_t i = 0;
  std::vector<std::string> l;
  EXPECT_FALSE(ReadString(*FindMember(*n, "s"), "s", s));
  EXPECT_FALSE(ReadInt(*FindMember(*n, "i"), "i", i));
  EXPECT_FALSE(ReadStringList(*FindMember(*n, "l"), "l", l));
  EXPECT_FALSE(ReadInt(*FindMember(*n, "big"), "big", i));
  auto f = ReadInt(*FindMember(*n, "f"), "f", i);
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error().message, "cannot unmarshal number 4.5 into field f of type int");
}

}  // namespace
}  // namespace quindle::json
