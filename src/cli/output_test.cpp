/*
 * Compares the exact bytes Output writes to string streams: padding, escape codes, and which text
 * survives quiet mode.
 */
#include "cli/output.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace quindle::cli {
namespace {

TEST(OutputTest, PlainRenderingHasNoEscapesButKeepsPadding) {
  std::ostringstream out, err;
  Output o(out, err);
  EXPECT_EQ(o.Banner("refresh"), "   quindle refresh   ");
  // The empty first line is padded to the seven characters of "Topics:".
  EXPECT_EQ(o.Render(Style::kSuccess, "\nTopics:"), "       \nTopics:");
  EXPECT_EQ(o.Check(), "✓");
}

TEST(OutputTest, ColourRenderingWrapsEachLine) {
  std::ostringstream out, err;
  Output o(out, err, {.color = true});
  EXPECT_EQ(o.Render(Style::kError, "✗"), "\x1b[31m✗\x1b[0m");
  // The width is two, so "a" gains a blank inside its own pair of escape codes.
  EXPECT_EQ(o.Render(Style::kDim, "a\nbb"), "\x1b[90ma \x1b[0m\n\x1b[90mbb\x1b[0m");
}

TEST(OutputTest, QuietDropsStatusButNotErrorsOrResults) {
  std::ostringstream out, err;
  Output o(out, err, {.quiet = true});
  o.Status("progress\n");
  o.Status("kept\n", Quiet::kKeep);
  o.PrintError(Error{"boom"});
  o.PrintResult("result\n");
  EXPECT_EQ(err.str(), "kept\nError: boom\n");
  EXPECT_EQ(out.str(), "result\n");
}

}  // namespace
}  // namespace quindle::cli
