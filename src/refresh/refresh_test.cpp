/*
 * Checks that formatted errors keep their order, one bulleted line each, and that no errors give
 * "".
 */
#include "refresh/refresh.hpp"

#include <gtest/gtest.h>

namespace quindle::refresh {
namespace {

TEST(FormatErrorsTest, OneBulletLinePerError) {
  EXPECT_EQ(FormatErrors({}), "");
  EXPECT_EQ(FormatErrors({Error{"first"}, Error{"reading x: gone"}}),
            "  • first\n  • reading x: gone\n");
}

}  // namespace
}  // namespace quindle::refresh
