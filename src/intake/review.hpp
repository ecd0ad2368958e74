#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

// The safety review of a skill taken in from elsewhere, and the reading of the answer to its
// confirmation question.
namespace quindle::intake {

// The safety review: one message per suspicious word of a fixed table found anywhere in the
// text, in table order; then one per line that a line check finds (instructions hidden in an
// HTML comment, invisible or direction-changing characters, a read of a credential file, an
// instruction in prose to read or send credentials, secrets from the environment sent over
// the network, a pipe into a shell or socket or a file upload), each naming its check and
// quoting the line. Empty when nothing is found. Time and memory grow in proportion to the
// text, whatever its shape.
std::vector<std::string> ReviewContent(std::string_view content);

// The first word of the next line of `in`, lower-cased; "" at the end of input. Only the
// start of an overlong line is kept.
std::string ReadAnswer(std::istream& in);

}  // namespace quindle::intake
