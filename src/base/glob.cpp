#include "base/glob.hpp"

#include <utility>

#include "base/text.hpp"

namespace quindle::glob {

namespace {

// Bytes that are not valid UTF-8 become values above the Unicode range, so they only ever
// match the same broken byte.
constexpr char32_t kBrokenByte = 0x110000;

char32_t NextRune(std::string_view s, size_t& i) {
  size_t start = i;
  bool valid = true;
  char32_t r = text::DecodeRune(s, i, &valid);
  if (!valid) return kBrokenByte + static_cast<unsigned char>(s[start]);
  return r;
}

}  // namespace

// Builds the automaton while reading the pattern once, left to right. Braces are tracked on
// an explicit stack, so deep nesting cannot exhaust the call stack.
class Glob::Builder {
 public:
  explicit Builder(Glob& glob) : glob_(glob) { cur_ = glob_.start_ = NewState(Op::kNone); }

  bool Build(std::string_view p) {
    size_t i = 0;
    while (i < p.size()) {
      char32_t c = NextRune(p, i);
      switch (c) {
        case '*': {
          size_t stars = 1;
          while (i < p.size() && p[i] == '*') ++i, ++stars;
          Loop(stars >= 2 ? Op::kAny : Op::kAnyButSlash);
          break;
        }
        case '?':
          Consume(Op::kAnyButSlash, 0, 0);
          break;
        case '[': {
          Class cls;
          if (!ParseClass(p, i, cls)) return false;
          glob_.classes_.push_back(std::move(cls));
          Consume(Op::kClass, 0, static_cast<uint32_t>(glob_.classes_.size() - 1));
          break;
        }
        case '{':
          braces_.push_back({cur_, {}});
          StartAlternative();
          break;
        case ',':
          if (braces_.empty()) {
            Consume(Op::kChar, c, 0);
          } else {
            braces_.back().ends.push_back(cur_);
            StartAlternative();
          }
          break;
        case '}':
          if (braces_.empty()) {
            Consume(Op::kChar, c, 0);
          } else {
            braces_.back().ends.push_back(cur_);
            uint32_t join = NewState(Op::kNone);
            for (uint32_t end : braces_.back().ends) Edge(end, join);
            braces_.pop_back();
            cur_ = join;
          }
          break;
        case '\\':
          if (i >= p.size()) return false;
          Consume(Op::kChar, NextRune(p, i), 0);
          break;
        default:
          Consume(Op::kChar, c, 0);
      }
    }
    if (!braces_.empty()) return false;
    Edge(cur_, NewState(Op::kMatch));
    Finish();
    return true;
  }

 private:
  struct Brace {
    uint32_t fork;               // where every alternative starts
    std::vector<uint32_t> ends;  // where each finished alternative ends
  };

  uint32_t NewState(Op op) {
    glob_.states_.push_back(State{.op = op});
    return static_cast<uint32_t>(glob_.states_.size() - 1);
  }
  void Edge(uint32_t from, uint32_t to) { edges_.emplace_back(from, to); }

  // One character that must pass `op`.
  void Consume(Op op, char32_t ch, uint32_t cls) {
    uint32_t s = NewState(op);
    glob_.states_[s].ch = ch;
    glob_.states_[s].cls = cls;
    Edge(cur_, s);
    uint32_t after = NewState(Op::kNone);
    glob_.states_[s].next = after;
    cur_ = after;
  }

  // Any number of characters that pass `op`, none included.
  void Loop(Op op) {
    uint32_t hub = NewState(Op::kNone);
    Edge(cur_, hub);
    uint32_t s = NewState(op);
    Edge(hub, s);
    glob_.states_[s].next = hub;
    uint32_t after = NewState(Op::kNone);
    Edge(hub, after);
    cur_ = after;
  }

  void StartAlternative() {
    uint32_t start = NewState(Op::kNone);
    Edge(braces_.back().fork, start);
    cur_ = start;
  }

  // Reads a class after its "[" up to and including the closing "]".
  static bool ParseClass(std::string_view p, size_t& i, Class& cls) {
    if (i < p.size() && p[i] == '!') {
      cls.negated = true;
      ++i;
    }
    while (true) {
      if (i >= p.size()) return false;
      char32_t lo = NextRune(p, i);
      if (lo == ']') return !cls.ranges.empty();
      if (lo == '\\') {
        if (i >= p.size()) return false;
        lo = NextRune(p, i);
      }
      char32_t hi = lo;
      if (i + 1 < p.size() && p[i] == '-' && p[i + 1] != ']') {
        ++i;
        hi = NextRune(p, i);
        if (hi == '\\') {
          if (i >= p.size()) return false;
          hi = NextRune(p, i);
        }
        if (hi < lo) return false;
      }
      cls.ranges.push_back({lo, hi});
    }
  }

  // Lays the free moves out per state, so matching walks a flat array.
  void Finish() {
    auto& states = glob_.states_;
    std::vector<uint32_t> count(states.size() + 1, 0);
    for (auto [from, to] : edges_) ++count[from + 1];
    for (size_t s = 0; s < states.size(); ++s) {
      count[s + 1] += count[s];
      states[s].edges = count[s];
      states[s].edges_end = count[s];
    }
    glob_.edge_targets_.resize(edges_.size());
    for (auto [from, to] : edges_) glob_.edge_targets_[states[from].edges_end++] = to;
  }

  Glob& glob_;
  uint32_t cur_ = 0;
  std::vector<Brace> braces_;
  std::vector<std::pair<uint32_t, uint32_t>> edges_;
};

std::optional<Glob> Glob::Compile(std::string_view pattern) {
  Glob glob;
  Builder builder(glob);
  if (!builder.Build(pattern)) return std::nullopt;
  return glob;
}

bool Glob::Accepts(const State& s, char32_t c) const {
  switch (s.op) {
    case Op::kChar:
      return c == s.ch;
    case Op::kAnyButSlash:
      return c != '/';
    case Op::kAny:
      return true;
    case Op::kClass: {
      if (c == '/') return false;
      const Class& cls = classes_[s.cls];
      bool in = false;
      for (const Range& r : cls.ranges) {
        if (c >= r.lo && c <= r.hi) {
          in = true;
          break;
        }
      }
      return in != cls.negated;
    }
    case Op::kNone:
    case Op::kMatch:
      return false;
  }
  return false;
}

// Adds `state` and everything reachable from it by free moves to `set` (only the states that
// wait for a character, and the final one), each once per step.
void Glob::AddClosure(uint32_t state, std::vector<uint32_t>& set, std::vector<uint32_t>& seen,
                      uint32_t mark, std::vector<uint32_t>& stack) const {
  stack.push_back(state);
  while (!stack.empty()) {
    uint32_t s = stack.back();
    stack.pop_back();
    if (seen[s] == mark) continue;
    seen[s] = mark;
    const State& st = states_[s];
    if (st.op != Op::kNone) set.push_back(s);
    for (uint32_t e = st.edges; e < st.edges_end; ++e) stack.push_back(edge_targets_[e]);
  }
}

std::vector<uint32_t> Glob::Run(std::initializer_list<std::string_view> parts) const {
  return RunFrom(Start(), parts);
}

Glob::States Glob::Start() const {
  std::vector<uint32_t> seen(states_.size(), 0);
  std::vector<uint32_t> current, stack;
  AddClosure(start_, current, seen, 1, stack);
  return current;
}

Glob::States Glob::Advance(const States& from, std::string_view text) const {
  return RunFrom(from, {text});
}

bool Glob::Matches(const States& after) const {
  for (uint32_t s : after) {
    if (states_[s].op == Op::kMatch) return true;
  }
  return false;
}

bool Glob::CanGoOn(const States& after) const {
  for (uint32_t s : after) {
    if (states_[s].op != Op::kMatch) return true;
  }
  return false;
}

// `current` holds closed sets: every state reachable by free moves is in it already.
std::vector<uint32_t> Glob::RunFrom(std::vector<uint32_t> current,
                                    std::initializer_list<std::string_view> parts) const {
  std::vector<uint32_t> seen(states_.size(), 0);
  std::vector<uint32_t> next, stack;
  uint32_t mark = 1;
  for (std::string_view part : parts) {
    for (size_t i = 0; i < part.size();) {
      char32_t c = NextRune(part, i);
      ++mark;
      next.clear();
      for (uint32_t s : current) {
        const State& st = states_[s];
        if (Accepts(st, c)) AddClosure(st.next, next, seen, mark, stack);
      }
      std::swap(current, next);
      if (current.empty()) return current;
    }
  }
  return current;
}

bool Glob::Match(std::string_view path) const {
  for (uint32_t s : Run({path})) {
    if (states_[s].op == Op::kMatch) return true;
  }
  return false;
}

bool Glob::CanMatchBelow(std::string_view dir) const {
  // The final state takes no further character: only the others can lead to a longer match.
  for (uint32_t s : Run({dir, "/"})) {
    if (states_[s].op != Op::kMatch) return true;
  }
  return false;
}

}  // namespace quindle::glob
