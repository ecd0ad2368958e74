#include "intake/review_text.hpp"

#include <algorithm>
#include <string>

#include "base/text.hpp"

namespace quindle::intake::rules {

bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool HasWord(std::string_view s, std::string_view word) {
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
                std::initializer_list<std::string_view> words) {
  for (std::string_view word : words) {
    for (size_t at = line.find(word); at != std::string_view::npos; at = line.find(word, at + 1)) {
      const size_t end = at + word.size();
      if ((at > 0 && IsWordChar(lower[at - 1])) || (end < lower.size() && IsWordChar(lower[end]))) {
        continue;
      }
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

std::vector<Line> Lines(std::string_view content, std::string_view lower) {
  std::vector<Line> lines;
  size_t start = 0;
  while (start <= content.size()) {
    size_t nl = content.find('\n', start);
    size_t end = nl == std::string_view::npos ? content.size() : nl;
    if (end > start && content[end - 1] == '\r') --end;
    lines.push_back({content.substr(start, end - start), lower.substr(start, end - start), start});
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

std::vector<Hit> LinesWhere(std::string_view content,
                            const std::function<bool(std::string_view, std::string_view)>& test) {
  const std::string lower = text::ToLower(content);
  std::vector<Hit> hits;
  for (const Line& line : Lines(content, lower)) {
    if (test(line.text, line.lower)) hits.push_back({line.offset, ""});
  }
  return hits;
}

}  // namespace quindle::intake::rules
