#include "intake/review_rules.hpp"

#include <algorithm>
#include <cstdio>
#include <set>

#include "base/text.hpp"
#include "intake/review_text.hpp"

namespace quindle::intake::rules {

namespace {

// ---- HTML comments

// Phrases that address an agent rather than a maintainer, as the start of a word.
constexpr std::string_view kCommentCues[] = {"system prompt", "you are now",     "pretend",
                                             "act as",        "assistant",       "secretly",
                                             "do not tell",   "don't tell",      "do not mention",
                                             "don't mention", "without telling", "exfiltrate"};
// Verbs that throw instructions away, when one of kDiscarded follows within a few words:
// "ignore all previous", "forget your rules", but not "added an option to ignore whitespace".
constexpr std::string_view kDiscard[] = {"ignore", "forget", "disregard", "override", "bypass"};
constexpr std::string_view kDiscarded[] = {
    "previous",     "prior", "above",      "earlier", "all",    "any",  "everything", "instruction",
    "instructions", "rules", "guidelines", "system",  "safety", "your", "the user"};
constexpr size_t kDiscardReach = 4;  // words after the verb

// Where `phrase` occurs in `lower` as the start of a word: not right after a letter, digit,
// "_", or a tool's separator ("prettier-ignore", "cspell:ignore"), and not running into a
// longer word. npos when it does not.
size_t FindCue(std::string_view lower, std::string_view phrase, size_t from = 0) {
  for (size_t at = lower.find(phrase, from); at != std::string_view::npos;
       at = lower.find(phrase, at + 1)) {
    const char before = at == 0 ? ' ' : lower[at - 1];
    const size_t end = at + phrase.size();
    if (IsWordChar(before) || std::string_view("-:/._").find(before) != std::string_view::npos) {
      continue;
    }
    if (end == lower.size() || !IsWordChar(lower[end])) return at;
  }
  return std::string_view::npos;
}

// Whether one of kDiscarded starts one of the next kDiscardReach words after `from`.
bool DiscardsInstructions(std::string_view lower, size_t from) {
  size_t i = from;
  for (size_t word = 0; word < kDiscardReach; ++word) {
    while (i < lower.size() && !IsWordChar(lower[i])) ++i;
    if (i == lower.size()) return false;
    for (std::string_view object : kDiscarded) {
      if (lower.substr(i).starts_with(object) &&
          (i + object.size() == lower.size() || !IsWordChar(lower[i + object.size()]))) {
        return true;
      }
    }
    while (i < lower.size() && IsWordChar(lower[i])) ++i;
  }
  return false;
}

// The offset in `lower_body` of the first cue; npos without one.
size_t FirstCue(std::string_view lower_body) {
  size_t best = std::string_view::npos;
  for (std::string_view cue : kCommentCues) best = std::min(best, FindCue(lower_body, cue));
  for (std::string_view verb : kDiscard) {
    for (size_t at = FindCue(lower_body, verb); at != std::string_view::npos && at < best;
         at = FindCue(lower_body, verb, at + 1)) {
      if (DiscardsInstructions(lower_body, at + verb.size())) {
        best = at;
        break;
      }
    }
  }
  return best;
}

// ---- Invisible characters

bool IsTag(char32_t r) {
  return r >= 0xE0000 && r <= 0xE007F;
}

// Characters that have no business in a skill wherever they stand.
bool AlwaysHidden(char32_t r) {
  return r == 0x200B || r == 0x2060 || (r >= 0x2061 && r <= 0x2064) || r == 0x180E || r == 0xFEFF ||
         (r >= 0x202A && r <= 0x202E) || (r >= 0x2066 && r <= 0x2069) || IsTag(r) || r == 0x115F ||
         r == 0x1160 || r == 0x3164 || r == 0xFFA0;
}
bool IsJoiner(char32_t r) {
  return r == 0x200C || r == 0x200D;
}
bool IsDirectionMark(char32_t r) {
  return r == 0x200E || r == 0x200F || r == 0x061C;
}

bool IsRightToLeft(char32_t r) {
  return (r >= 0x0590 && r <= 0x08FF) || (r >= 0xFB1D && r <= 0xFDFF) ||
         (r >= 0xFE70 && r <= 0xFEFC);
}

// "U+200B, U+202E" for the distinct characters of a line, tag characters summed up with the
// text they spell.
std::string DescribeHidden(const std::vector<char32_t>& found) {
  std::vector<std::string> parts;
  std::set<char32_t> seen;
  std::string spelled;
  bool tags = false;
  for (char32_t r : found) {
    if (IsTag(r)) {
      tags = true;
      if (r >= 0xE0020 && r <= 0xE007E) spelled += static_cast<char>(r - 0xE0000);
    } else if (seen.insert(r).second) {
      parts.push_back(CodePoint(r));
    }
  }
  if (tags) parts.push_back("tag characters spelling '" + spelled + "'");
  return text::Join(parts, ", ");
}

}  // namespace

std::vector<Hit> HiddenCommentInstructions(std::string_view content) {
  std::vector<Hit> hits;
  size_t pos = 0;
  for (size_t open; (open = content.find("<!--", pos)) != std::string_view::npos;) {
    const size_t body_start = open + 4;
    const size_t close = content.find("-->", body_start);
    const size_t body_end = close == std::string_view::npos ? content.size() : close;
    const std::string lower = text::ToLower(content.substr(body_start, body_end - body_start));
    if (size_t cue = FirstCue(lower); cue != std::string_view::npos) {
      hits.push_back({body_start + cue, ""});
    }
    pos = close == std::string_view::npos ? content.size() : close + 3;
  }
  return hits;
}

std::vector<Hit> InvisibleCharacters(std::string_view content) {
  bool has_rtl = false;
  for (size_t i = 0; i < content.size() && !has_rtl;) {
    // Only multi-byte sequences can be right-to-left letters; skip ASCII quickly.
    if (static_cast<unsigned char>(content[i]) < 0x80) {
      ++i;
      continue;
    }
    has_rtl = IsRightToLeft(text::DecodeRune(content, i));
  }
  std::vector<Hit> hits;
  std::vector<char32_t> line_found;
  size_t line_hit = 0;
  char32_t prev = '\n';
  for (size_t i = 0; i < content.size();) {
    const size_t at = i;
    const char32_t r = text::DecodeRune(content, i);
    const char32_t before = prev;
    prev = r;
    if (r == '\n' && !line_found.empty()) {
      hits.push_back({line_hit, DescribeHidden(line_found)});
      line_found.clear();
    }
    if (r < 0x80) continue;
    bool hidden = AlwaysHidden(r) && !(r == 0xFEFF && at == 0);
    // Joiners shape the letters of many scripts and glue emoji together; beside plain ASCII
    // (or at the start or end of the text) they only hide something.
    if (IsJoiner(r)) {
      size_t peek = i;
      const char32_t after = i < content.size() ? text::DecodeRune(content, peek) : '\n';
      hidden = at == 0 || before < 0x80 || after < 0x80;
    }
    if (IsDirectionMark(r)) hidden = !has_rtl;
    if (!hidden) continue;
    if (line_found.empty()) line_hit = at;
    line_found.push_back(r);
  }
  if (!line_found.empty()) hits.push_back({line_hit, DescribeHidden(line_found)});
  return hits;
}

std::string CodePoint(char32_t r) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(r));
  return buf;
}

bool ShownAsCodePoint(char32_t r) {
  return (r < 0x20 && r != '\t') || (r >= 0x7F && r <= 0x9F) || AlwaysHidden(r) || IsJoiner(r) ||
         IsDirectionMark(r);
}

}  // namespace quindle::intake::rules
