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

// The search as one SQL statement: a LIKE condition over name, description, topics and tags
// per pattern. QueryBySearch answers the same question by matching in memory, which is several
// times faster on a large registry; this form is kept as the reference it is tested against.
std::string SearchStatement(size_t pattern_count);

// Whether `value` holds `needle` (already lower-cased) the way `LOWER(value) LIKE '%needle%'`
// decides it: ASCII letters fold, every other character compares exactly, and the value ends
// at its first NUL as SQLite's pattern matcher reads it.
bool MatchesLowered(std::string_view value, std::string_view needle, std::string& scratch);

}  // namespace quindle::registry
