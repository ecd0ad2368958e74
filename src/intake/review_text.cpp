/*
 * Finds words and commands in a line by substring search, then checks the bytes on either side of
 * each match. It also cuts a text into lines whose views point into the caller's two buffers, so a
 * Line must not outlive them. Offsets found in the lower-cased copy are used on the original,
 * which holds only while both have the same length.
 */
#include "intake/review_text.hpp"

#include <algorithm>

namespace quindle::intake::rules {

// ASCII only: a byte of a multi-byte UTF-8 character counts as a word boundary.
bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool HasWord(std::string_view s, std::string_view word) {
  // Goes on after a rejected match: in "circle ci", "ci" fails at 0 but matches at 7.
  for (size_t at = s.find(word); at != std::string_view::npos; at = s.find(word, at + 1)) {
    const bool start = at == 0 || !IsWordChar(s[at - 1]);
    const size_t end = at + word.size();
    if (start && (end == s.size() || !IsWordChar(s[end]))) return true;
  }
  return false;
}

bool HasAny(std::string_view s, std::initializer_list<std::string_view> needles) {
  return std::any_of(needles.begin(), needles.end(),
                     [&](std::string_view n) { return s.find(n) != std::string_view::npos; });
}

bool HasAnyWord(std::string_view s, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return HasWord(s, w); });
}

bool HasCommand(std::string_view line, std::string_view lower,
                std::initializer_list<std::string_view> words, bool any_case) {
  const std::string_view haystack = any_case ? lower : line;
  for (std::string_view word : words) {
    for (size_t at = haystack.find(word); at != std::string_view::npos;
         at = haystack.find(word, at + 1)) {
      const size_t end = at + word.size();
      if ((at > 0 && IsWordChar(lower[at - 1])) || (end < lower.size() && IsWordChar(lower[end]))) {
        continue;
      }
      // Blanks before the word are optional: "$ curl" gives p = 1 and finds "$", as "$(curl" finds
      // "(" directly.
      size_t p = at;
      while (p > 0 && (lower[p - 1] == ' ' || lower[p - 1] == '\t')) --p;
      if (p == 0 || std::string_view("|;&(`$-*>").find(lower[p - 1]) != std::string_view::npos ||
          lower.substr(0, p).ends_with("sudo")) {
        return true;
      }
    }
  }
  return false;
}

void ForEachLine(std::string_view content, std::string_view lower,
                 const std::function<void(const Line&)>& visit) {
  size_t start = 0;
  // With "<=", "a\n" also yields an empty last line at offset 2, and empty content yields one
  // empty line.
  while (start <= content.size()) {
    const size_t nl = content.find('\n', start);
    size_t end = nl == std::string_view::npos ? content.size() : nl;
    if (end > start && content[end - 1] == '\r') --end;
    visit({content.substr(start, end - start), lower.substr(start, end - start), start});
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
}

bool IsTableRow(std::string_view lower) {
  const size_t first = lower.find_first_not_of(" \t");
  return first != std::string_view::npos && lower[first] == '|';
}

std::string WithoutMentions(std::string_view s) {
  std::string out(s);
  for (size_t open = out.find('`'); open != std::string::npos;) {
    const size_t close = out.find('`', open + 1);
    if (close == std::string::npos) break;
    const std::string_view body = std::string_view(out).substr(open + 1, close - open - 1);
    // A span with a space, such as `curl -s`, is kept, since it may be a real command.
    const bool name_only = !body.empty() && std::all_of(body.begin(), body.end(), [](char c) {
      return IsWordChar(c) || c == '.' || c == '-' || c == ':';
    });
    if (name_only) {
      // Overwrites both backticks too, keeping the length, so `close` stays valid.
      std::fill(out.begin() + static_cast<std::ptrdiff_t>(open),
                out.begin() + static_cast<std::ptrdiff_t>(close) + 1, ' ');
    }
    open = out.find('`', close + 1);
  }
  return out;
}

}  // namespace quindle::intake::rules
