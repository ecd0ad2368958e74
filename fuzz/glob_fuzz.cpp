// The glob matcher of scopes and query paths against a plain reference: braces expanded into
// flat patterns, each matched by textbook dynamic programming over code points. Both agree on
// which patterns are malformed and on every match. Input: pattern, a 0 byte, path.
#include <optional>

#include "base/glob.hpp"
#include "base/text.hpp"
#include "fuzz/fuzz_support.hpp"

using namespace quindle;

namespace {

// Code points as the matcher sees them: each byte of broken UTF-8 is a value of its own.
std::vector<char32_t> Runes(std::string_view s) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < s.size();) {
    const size_t start = i;
    bool valid = true;
    const char32_t r = text::DecodeRune(s, i, &valid);
    out.push_back(valid ? r : 0x110000 + static_cast<unsigned char>(s[start]));
  }
  return out;
}

struct Range {
  char32_t lo, hi;
};
struct Item {
  enum Kind { kChar, kOne, kStar, kStars, kClass } kind = kChar;
  char32_t ch = 0;
  bool negated = false;
  std::vector<Range> ranges;
};
Item Of(Item::Kind kind, char32_t ch = 0) {
  Item item;
  item.kind = kind;
  item.ch = ch;
  return item;
}
using Flat = std::vector<Item>;

// Reads p[i..] up to an unmatched "," or "}" (when inside braces) into every flat pattern
// it can stand for. nullopt when malformed or when there would be too many alternatives.
class Expander {
 public:
  explicit Expander(std::vector<char32_t> p) : p_(std::move(p)) {}

  std::optional<std::vector<Flat>> All() {
    auto out = Sequence(0);
    if (!out || i_ != p_.size()) return std::nullopt;
    return out;
  }
  bool too_many() const { return too_many_; }

 private:
  static constexpr size_t kMaxAlternatives = 64;

  std::optional<std::vector<Flat>> Sequence(int depth) {
    std::vector<Flat> acc = {Flat{}};
    while (i_ < p_.size()) {
      const char32_t c = p_[i_];
      if (depth > 0 && (c == ',' || c == '}')) break;
      std::vector<Flat> next;
      if (c == '{') {
        ++i_;
        std::vector<Flat> alts;
        while (true) {
          auto alt = Sequence(depth + 1);
          if (!alt || i_ >= p_.size()) return std::nullopt;
          alts.insert(alts.end(), alt->begin(), alt->end());
          if (alts.size() > kMaxAlternatives) return TooMany();
          if (p_[i_++] == '}') break;
        }
        for (const Flat& a : acc) {
          for (const Flat& b : alts) {
            Flat joined = a;
            joined.insert(joined.end(), b.begin(), b.end());
            next.push_back(std::move(joined));
          }
        }
        if (next.size() > kMaxAlternatives) return TooMany();
        acc = std::move(next);
        continue;
      }
      auto item = One();
      if (!item) return std::nullopt;
      for (Flat& a : acc) a.push_back(*item);
    }
    return acc;
  }

  std::optional<Item> One() {
    const char32_t c = p_[i_++];
    if (c == '*') {
      size_t stars = 1;
      while (i_ < p_.size() && p_[i_] == '*') ++i_, ++stars;
      return Of(stars >= 2 ? Item::kStars : Item::kStar);
    }
    if (c == '?') return Of(Item::kOne);
    if (c == '\\') {
      if (i_ >= p_.size()) return std::nullopt;
      return Of(Item::kChar, p_[i_++]);
    }
    if (c != '[') return Of(Item::kChar, c);
    Item cls = Of(Item::kClass);
    if (i_ < p_.size() && p_[i_] == '!') cls.negated = true, ++i_;
    while (true) {
      if (i_ >= p_.size()) return std::nullopt;
      char32_t lo = p_[i_++];
      if (lo == ']') {
        if (cls.ranges.empty()) return std::nullopt;
        return cls;
      }
      if (lo == '\\') {
        if (i_ >= p_.size()) return std::nullopt;
        lo = p_[i_++];
      }
      char32_t hi = lo;
      if (i_ + 1 < p_.size() && p_[i_] == '-' && p_[i_ + 1] != ']') {
        ++i_;
        hi = p_[i_++];
        if (hi == '\\') {
          if (i_ >= p_.size()) return std::nullopt;
          hi = p_[i_++];
        }
        if (hi < lo) return std::nullopt;
      }
      cls.ranges.push_back({lo, hi});
    }
  }

  std::nullopt_t TooMany() {
    too_many_ = true;
    return std::nullopt;
  }

  std::vector<char32_t> p_;
  size_t i_ = 0;
  bool too_many_ = false;
};

bool Accepts(const Item& item, char32_t c) {
  switch (item.kind) {
    case Item::kChar:
      return c == item.ch;
    case Item::kOne:
      return c != '/';
    case Item::kClass: {
      if (c == '/') return false;
      bool in = false;
      for (const Range& r : item.ranges) in = in || (r.lo <= c && c <= r.hi);
      return in != item.negated;
    }
    default:
      return false;
  }
}

bool MatchFlat(const Flat& p, const std::vector<char32_t>& s) {
  // at[j]: the first i items of the pattern can match the first j characters.
  std::vector<char> at(s.size() + 1, 0), next(s.size() + 1, 0);
  at[0] = 1;
  for (const Item& item : p) {
    std::fill(next.begin(), next.end(), 0);
    for (size_t j = 0; j <= s.size(); ++j) {
      if (item.kind == Item::kStar || item.kind == Item::kStars) {
        // Empty run, or extend a run that already matched up to j - 1.
        next[j] = at[j] || (j > 0 && next[j - 1] && (item.kind == Item::kStars || s[j - 1] != '/'));
      } else {
        next[j] = j > 0 && at[j - 1] && Accepts(item, s[j - 1]);
      }
    }
    std::swap(at, next);
  }
  return at[s.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto [pattern, path] = fuzz::SplitFirst(fuzz::AsText(data, size), '\0');
  if (pattern.size() > 256 || path.size() > 256) return 0;
  const auto compiled = glob::Glob::Compile(pattern);
  Expander expander(Runes(pattern));
  auto flats = expander.All();
  if (!flats) {
    // Too many alternatives for the reference is no verdict; malformed is.
    if (!expander.too_many())
      fuzz::Require(!compiled.has_value(), "a malformed pattern is refused");
    return 0;
  }
  fuzz::Require(compiled.has_value(), "a well-formed pattern compiles");
  bool want = false;
  const std::vector<char32_t> s = Runes(path);
  for (const Flat& f : *flats) want = want || MatchFlat(f, s);
  fuzz::Require(compiled->Match(path) == want, "the matcher agrees with the reference");
  return 0;
}
