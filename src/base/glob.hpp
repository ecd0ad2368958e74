#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

namespace quindle::glob {

// A compiled glob over "/"-separated paths, matched against a whole path:
//   *        any run of characters without "/", also the empty run
//   **       any run of characters, "/" included (three or more "*" are the same)
//   ?        one character other than "/"
//   [abc] [a-z] [!abc] [!a-z]   one character (never "/") in or outside the class
//   {a,b,c}  any one alternative; alternatives may hold wildcards and braces of their own
//   \x       the character x itself
// Characters are UTF-8 code points; comparisons are case-sensitive. Outside braces "," and
// "}" are ordinary characters, and so is "]" outside a class.
//
// The pattern becomes a small automaton that is run over the path one character at a time,
// keeping the set of live states, so matching costs at most (path length x pattern length)
// steps however many "*" the pattern holds: no backtracking, no recursion.
class Glob {
 public:
  // Nothing when the pattern is malformed: an unclosed "[" or "{", an empty class, a
  // reversed range, or a "\" at the end.
  static std::optional<Glob> Compile(std::string_view pattern);

  bool Match(std::string_view path) const;

  // Whether some path below the directory `dir` ("dir/...") could match. Lets a walk that
  // looks for matches pass over the directories where none can be.
  bool CanMatchBelow(std::string_view dir) const;

  // The live states after some text, for a walk that extends a path one name at a time: the
  // states of "a/b/" come from those of "a/" and "b/" alone, so a walk as deep as paths go
  // costs each name once rather than each whole path.
  using States = std::vector<uint32_t>;
  States Start() const;
  States Advance(const States& from, std::string_view text) const;
  bool Matches(const States& after) const;  // the text read so far matches
  bool CanGoOn(const States& after) const;  // some longer text could match

 private:
  enum class Op : uint8_t { kNone, kChar, kAnyButSlash, kAny, kClass, kMatch };
  struct State {
    Op op = Op::kNone;   // what one character must be to move on; kNone: moves on freely
    char32_t ch = 0;     // kChar
    uint32_t cls = 0;    // kClass: index into classes_
    uint32_t next = 0;   // where a consumed character leads
    uint32_t edges = 0;  // free moves: edge_targets_[edges, edges_end)
    uint32_t edges_end = 0;
  };
  struct Range {
    char32_t lo, hi;
  };
  struct Class {
    bool negated = false;
    std::vector<Range> ranges;
  };
  class Builder;

  bool Accepts(const State& s, char32_t c) const;
  void AddClosure(uint32_t state, std::vector<uint32_t>& set, std::vector<uint32_t>& seen,
                  uint32_t mark, std::vector<uint32_t>& stack) const;
  // The live states after reading every part of `parts` in turn; empty once none is left.
  std::vector<uint32_t> Run(std::initializer_list<std::string_view> parts) const;
  std::vector<uint32_t> RunFrom(std::vector<uint32_t> current,
                                std::initializer_list<std::string_view> parts) const;

  std::vector<State> states_;
  std::vector<uint32_t> edge_targets_;
  std::vector<Class> classes_;
  uint32_t start_ = 0;
};

}  // namespace quindle::glob
