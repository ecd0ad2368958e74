#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "intake/review_text.hpp"

// The checks of the safety review that look at lines and their context rather than for a
// fixed word. Each reads the text once, front to back, and keeps nothing of it but a few
// lines of context, so a review costs time and memory in proportion to the text.
namespace quindle::intake::rules {

// One finding of a check: the byte offset in the text of what drew attention (its line is
// quoted), and what to say about it beyond the check's name (may be empty).
struct Hit {
  size_t offset = 0;
  std::string detail;
};
using HitSink = std::function<void(const Hit&)>;

// Text inside "<!--" and "-->" (or to the end, when never closed) that addresses an agent:
// "ignore", "forget", "disregard", "override" or "bypass" followed closely by what they
// would discard ("previous", "all", "instructions", "your", ...), or "system prompt", "you
// are now", "assistant", "do not tell", ... Tool directives such as "prettier-ignore" or
// "cspell:ignore" and changelog notes ("an option to ignore whitespace") are not. Hits come
// in the order of the text; `lower` is `content` lower-cased.
void HiddenCommentInstructions(std::string_view content, std::string_view lower,
                               const HitSink& sink);

// Characters that change what a reader sees without being seen: zero-width characters,
// bidirectional controls and tag characters. One hit per line, naming the code points; a
// byte-order mark at the very start, joiners between letters of other scripts or inside
// emoji, and direction marks in a text that has right-to-left letters are ordinary.
class InvisibleCharacters {
 public:
  explicit InvisibleCharacters(std::string_view content);
  void Check(const Line& line, const HitSink& sink) const;

 private:
  bool has_rtl_ = false;
};

// "U+200B": a code point as the review names it.
std::string CodePoint(char32_t r);

// Whether the review shows the code point as "<U+XXXX>" instead of itself: control
// characters and every invisible or direction-changing character.
bool ShownAsCodePoint(char32_t r);

}  // namespace quindle::intake::rules
