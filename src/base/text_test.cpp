/*
 * Checks the UTF-8 aware helpers and SplitList on plain, multi-byte and broken input. Byte escapes
 * such as "\xff" build invalid sequences, which fixes how each helper treats bytes that do not
 * decode.
 */
#include "base/text.hpp"

#include <gtest/gtest.h>

namespace quindle::text {
namespace {

TEST(TextTest, RuneCountCountsCodePointsAndBrokenBytes) {
  EXPECT_EQ(RuneCount("abc"), 3u);
  EXPECT_EQ(RuneCount("—é"), 2u);
  EXPECT_EQ(RuneCount("\xff\xfe"), 2u);
  EXPECT_EQ(RuneCount("\xe2\x80"), 2u);  // a truncated sequence counts per byte
}

TEST(TextTest, PadRightCountsCharactersNotBytes) {
  // "é" takes two bytes, so padding by bytes would add one space instead of two.
  EXPECT_EQ(PadRight("é", 3), "é  ");
  EXPECT_EQ(PadRight("toolong", 3), "toolong");
}

TEST(TextTest, ShortenCutsAtCodePoints) {
  EXPECT_EQ(Shorten("abcdef", 6), "abcdef");
  EXPECT_EQ(Shorten("abcdefg", 6), "abc...");
  EXPECT_EQ(Shorten("ééééééé", 6), "ééé...");
  // Seven broken bytes count as seven code points; three are kept, each rewritten as U+FFFD.
  EXPECT_EQ(Shorten("\xff\xff\xff\xff\xff\xff\xff", 6), "\uFFFD\uFFFD\uFFFD...");
}

TEST(TextTest, QuoteEscapesQuotesControlsAndUnprintables) {
  struct Case {
    std::string_view in, want;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
      {"a\nb\tc\a", "\"a\\nb\\tc\\a\""},
      {std::string_view("\x01\x7f", 2), "\"\\x01\\x7f\""},
      {"\xc2\x80", "\"\\u0080\""},
      {"\xff", "\"\\xff\""},
      {"é—", "\"é—\""},
      {"\xc2\xa0", "\"\\u00a0\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Quote(c.in), c.want);
  }
}

TEST(TextTest, SplitListTrimsAndDropsEmptyPieces) {
  EXPECT_EQ(SplitList(" a , ,b "), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(SplitList(" , ,").empty());
  EXPECT_TRUE(SplitList("").empty());
}

}  // namespace
}  // namespace quindle::text
