/*
 * Runs ReviewAndConfirm through a table of contents, modes and typed answers, and compares the
 * error message and the exact text of both streams. Whether a person is present is passed in as a
 * flag, so string streams can play the terminal.
 */
#include "cli/intake.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace quindle::cli {
namespace {

TEST(GetTest, ConfirmationProceedsOnlyOnY) {
  struct Case {
    std::string_view name, content;
    bool interactive, quiet;
    std::string_view answer;
    std::string_view want_error;  // empty: succeeds
    std::string_view want_err;    // standard error
  };
  const std::string_view flagged_lines =
      "\n! Safety review flagged 1 issue(s):\n  • dangerous file system command\n";
  const std::string refused =
      "safety review flagged 1 issue(s); rerun interactively to confirm, or use --skip-review for "
      "trusted sources";
  // Only the cases that reach the question expect this text. The two refused ones have "y" waiting
  // in the input and still expect the bare list, which shows they stop before asking.
  const std::string asked = std::string(flagged_lines) + "\nProceed anyway? [y/N] ";
  // In "empty line" a "y" follows on the second line and must not count.
  const Case cases[] = {
      {"clean", "hello", true, false, "", "", "  ✓ Safety review passed\n"},
      {"clean quiet", "hello", true, true, "", "", ""},
      {"not interactive", "rm -rf /", false, false, "y\n", refused, flagged_lines},
      {"quiet terminal", "rm -rf /", true, true, "y\n", refused, flagged_lines},
      {"y", "rm -rf /", true, false, "y\n", "", asked},
      {"Y with spaces", "rm -rf /", true, false, "  Y \r\n", "", asked},
      {"y and more", "rm -rf /", true, false, "y please\n", "", asked},
      {"yes", "rm -rf /", true, false, "yes\n", "aborted by user", asked},
      {"empty line", "rm -rf /", true, false, "\ny\n", "aborted by user", asked},
      {"end of input", "rm -rf /", true, false, "", "aborted by user", asked},
      {"n", "rm -rf /", true, false, "n\n", "aborted by user", asked},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out, err;
    Output o(out, err, {.quiet = c.quiet});
    std::istringstream in{std::string(c.answer)};
    auto r =
        ReviewAndConfirm(c.content, {.announce_pass = true, .interactive = c.interactive}, in, o);
    if (c.want_error.empty()) {
      EXPECT_TRUE(r.has_value()) << r.error().message;
    } else {
      // Ends the test on an unexpected success, since error() below may only be read from a
      // failure.
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().message, c.want_error);
    }
    EXPECT_EQ(err.str(), c.want_err);
    EXPECT_EQ(out.str(), "");
  }
}

}  // namespace
}  // namespace quindle::cli
