#pragma once

#include <string>
#include <string_view>
#include <vector>

// The pieces of the keyword search, exposed for tests.
namespace quindle::registry {

// Splits at spaces, tabs, line ends and commas; trims each piece and drops empty ones.
std::vector<std::string> SearchTokens(std::string_view search);

// Lower-cases every letter that has a lower-case form, not only ASCII ones. Bytes that are
// not valid UTF-8 are kept as they are.
std::string UnicodeLower(std::string_view s);

// A LIKE pattern (with "\" as escape) that finds `lowered` as a substring, its "%", "_" and
// "\" taken literally.
std::string LikePattern(std::string_view lowered);

// The distinct patterns of a search text, in token order: for each token its fully
// lower-cased form and, where that differs, its ASCII-lower-cased form.
std::vector<std::string> SearchPatterns(std::string_view search);

}  // namespace quindle::registry
