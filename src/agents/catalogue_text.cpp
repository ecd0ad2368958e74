#include "agents/catalogue_text.hpp"

#include <array>

#include "base/text.hpp"

namespace quindle::agents {
namespace {

bool IsControl(char32_t r) {
  return r < 0x20 || (r >= 0x7F && r <= 0x9F) || r == 0x2028 || r == 0x2029;
}

// Whether a sentence, in lower case, is the one that tells when the skill applies.
bool SaysWhenToUse(std::string_view sentence) {
  constexpr std::array<std::string_view, 4> kOpenings = {"use ", "when ", "trigger", "invoke"};
  constexpr std::array<std::string_view, 6> kPhrases = {
      "use when", "use this skill", "use this when", "use it when", "when to use", "use whenever"};
  for (std::string_view opening : kOpenings) {
    if (sentence.starts_with(opening)) return true;
  }
  for (std::string_view phrase : kPhrases) {
    if (sentence.find(phrase) != std::string_view::npos) return true;
  }
  return false;
}

// The byte offset just past the sentence that says when to use the skill, or 0 when there is
// none. Sentences end at ".", "!" or "?" followed by a space or the end of the text.
size_t EndOfWhenSentence(std::string_view text) {
  const std::string lower = text::ToLower(text);
  size_t start = 0;
  while (start < lower.size()) {
    size_t end = start;
    while (end < lower.size()) {
      char c = lower[end++];
      if ((c == '.' || c == '!' || c == '?') && (end == lower.size() || lower[end] == ' ')) break;
    }
    std::string_view sentence = text::TrimSpace(std::string_view(lower).substr(start, end - start));
    if (SaysWhenToUse(sentence)) return end;
    start = end;
  }
  return 0;
}

}  // namespace

std::string OneLine(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  bool folding = false;
  for (size_t i = 0; i < value.size();) {
    char32_t r = text::DecodeRune(value, i);
    if (IsControl(r)) {
      if (!folding) out += ' ';
      folding = true;
      continue;
    }
    folding = false;
    text::AppendRune(out, r);
  }
  return out;
}

std::string CatalogueDescription(std::string_view description, size_t max) {
  if (text::RuneCount(description) <= max) return std::string(description);
  if (size_t end = EndOfWhenSentence(description); end > 0) {
    std::string_view kept = description.substr(0, end);
    if (text::RuneCount(kept) <= kMaxWhenDescription) return std::string(kept);
  }
  return text::Shorten(description, max);
}

}  // namespace quindle::agents
