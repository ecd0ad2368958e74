#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

// The safety review of a skill taken in from elsewhere, and the reading of the answer to its
// confirmation question.
namespace quindle::vendor {

// The safety review: one message per suspicious pattern found anywhere in the text, in a
// fixed order; empty when nothing is found.
std::vector<std::string> ReviewContent(std::string_view content);

// The first word of the next line of `in`, lower-cased; "" at the end of input. Only the
// start of an overlong line is kept.
std::string ReadAnswer(std::istream& in);

}  // namespace quindle::vendor
