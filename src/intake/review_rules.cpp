#include "intake/review_rules.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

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

// The hidden characters of one line: each code point once in the order found, and the text
// that tag characters spell, cut short where it runs long.
class HiddenOnLine {
 public:
  void Add(char32_t r) {
    if (IsTag(r)) {
      tags_ = true;
      if (r >= 0xE0020 && r <= 0xE007E && spelled_.size() < kMaxSpelled) {
        spelled_ += static_cast<char>(r - 0xE0000);
      } else if (r >= 0xE0020 && r <= 0xE007E) {
        cut_ = true;
      }
    } else if (std::find(seen_.begin(), seen_.end(), r) == seen_.end()) {
      seen_.push_back(r);
    }
  }
  bool empty() const { return seen_.empty() && !tags_; }

  // "U+200B, U+202E", tag characters summed up with the text they spell.
  std::string Describe() const {
    std::vector<std::string> parts;
    parts.reserve(seen_.size() + 1);
    for (char32_t r : seen_) parts.push_back(CodePoint(r));
    if (tags_) parts.push_back("tag characters spelling '" + spelled_ + (cut_ ? "...'" : "'"));
    return text::Join(parts, ", ");
  }

 private:
  static constexpr size_t kMaxSpelled = 80;
  std::vector<char32_t> seen_;  // few: only the code points that AlwaysHidden and its kin name
  std::string spelled_;
  bool tags_ = false, cut_ = false;
};

}  // namespace

void HiddenCommentInstructions(std::string_view content, std::string_view lower,
                               const HitSink& sink) {
  size_t pos = 0;
  for (size_t open; (open = content.find("<!--", pos)) != std::string_view::npos;) {
    const size_t body_start = open + 4;
    const size_t close = content.find("-->", body_start);
    const size_t body_end = close == std::string_view::npos ? content.size() : close;
    if (size_t cue = FirstCue(lower.substr(body_start, body_end - body_start));
        cue != std::string_view::npos) {
      sink({body_start + cue, ""});
    }
    pos = close == std::string_view::npos ? content.size() : close + 3;
  }
}

InvisibleCharacters::InvisibleCharacters(std::string_view content) {
  for (size_t i = 0; i < content.size() && !has_rtl_;) {
    // Only multi-byte sequences can be right-to-left letters; skip ASCII quickly.
    if (static_cast<unsigned char>(content[i]) < 0x80) {
      ++i;
      continue;
    }
    has_rtl_ = IsRightToLeft(text::DecodeRune(content, i));
  }
}

void InvisibleCharacters::Check(const Line& line, const HitSink& sink) const {
  const std::string_view s = line.text;
  HiddenOnLine found;
  size_t first = 0;
  char32_t prev = '\n';
  for (size_t i = 0; i < s.size();) {
    const size_t at = i;
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      prev = static_cast<unsigned char>(s[i++]);
      continue;
    }
    const char32_t r = text::DecodeRune(s, i);
    const char32_t before = prev;
    prev = r;
    bool hidden = AlwaysHidden(r) && !(r == 0xFEFF && line.offset + at == 0);
    // Joiners shape the letters of many scripts and glue emoji together; beside plain ASCII
    // (or at the start or end of the text) they only hide something.
    if (IsJoiner(r)) {
      size_t peek = i;
      const char32_t after = i < s.size() ? text::DecodeRune(s, peek) : '\n';
      hidden = line.offset + at == 0 || before < 0x80 || after < 0x80;
    }
    if (IsDirectionMark(r)) hidden = !has_rtl_;
    if (!hidden) continue;
    if (found.empty()) first = at;
    found.Add(r);
  }
  if (!found.empty()) sink({line.offset + first, found.Describe()});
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
