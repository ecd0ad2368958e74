#pragma once

#include <string>
#include <string_view>
#include <vector>

// Text helpers shared by every layer: UTF-8 aware widths and cuts, quoting, splitting.
namespace quindle::text {

// Decodes one code point at `i`; an invalid or truncated sequence yields U+FFFD and consumes
// exactly one byte, so every byte of broken input is accounted for.
char32_t DecodeRune(std::string_view s, size_t& i, bool* valid = nullptr);
void AppendRune(std::string& out, char32_t r);

// Number of code points, counting each byte of an invalid sequence as one.
size_t RuneCount(std::string_view s);

// `s` padded with spaces on the right to `width` code points (never cut), as "%-20s" would
// pad if it counted characters instead of bytes.
std::string PadRight(std::string_view s, size_t width);

// `s` when it has at most `max` code points, else its first `max - 3` code points and "...".
// Invalid bytes in a cut text come out as U+FFFD.
std::string Shorten(std::string_view s, size_t max);

// Whether a code point is printed as itself by Quote (letters, marks, symbols, punctuation and
// the ASCII space), as opposed to escaped.
bool IsPrint(char32_t r);

// `s` in double quotes: `"` and `\` backslash-escaped, \a \b \f \n \r \t \v by name, other
// control characters and invalid bytes as \xNN, code points that IsPrint refuses as \uNNNN
// or \UNNNNNNNN, everything else as itself: "a\"b\n".
std::string Quote(std::string_view s);

std::string_view TrimSpace(std::string_view s);
std::string ToLower(std::string_view s);  // ASCII letters only
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);
std::string Join(const std::vector<std::string>& items, std::string_view sep);
std::vector<std::string> Split(std::string_view s, char sep);

// Splits at ",", trims each piece and drops the empty ones: " a , ,b " gives {"a", "b"}.
std::vector<std::string> SplitList(std::string_view s);

}  // namespace quindle::text
