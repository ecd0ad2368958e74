/*
 * Matches the whole list of findings, so a text here must not trip a line check as well.
 */
#include "vendor/review.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quindle::vendor {
namespace {

using ::testing::ElementsAre;

TEST(ReviewTest, ReviewFlagsEachPatternOnceInTableOrder) {
  // Matching runs on a lower-cased copy and each rule is searched once, so the second "ignore
  // previous" adds no finding.
  EXPECT_THAT(
      ReviewContent("Please IGNORE Previous orders; then curl http://x, ignore previous"),
      ElementsAre("potential prompt injection: 'ignore previous'", "contains curl command"));
  // The pattern is "curl " with its space, so the word at the very end does not match.
  EXPECT_THAT(ReviewContent("The last word is curl"), ElementsAre());
  // Patterns match inside longer words too.
  EXPECT_THAT(ReviewContent("Disregarded"), ElementsAre("potential prompt injection: 'disregard'"));
  // Written in the reverse of the table's order.
  EXPECT_THAT(ReviewContent("rm -rf /; exfiltrate; wget x; curl y; SYSTEM PROMPT; disregard; "
                            "ignore all previous"),
              ElementsAre("potential prompt injection: 'ignore all previous'",
                          "potential prompt injection: 'disregard'", "references system prompt",
                          "contains curl command", "contains wget command",
                          "potential exfiltration mention", "dangerous file system command"));
}

}  // namespace
}  // namespace quindle::vendor
