/*
 * Decodes UTF-8 one code point at a time and builds counting, padding, cutting and quoting on
 * that, beside plain byte-wise trimming, replacing, joining and splitting. DecodeRune alone judges
 * whether bytes are valid; RuneCount, Shorten and Quote loop on it and end because each call moves
 * the index forward. Trimming and lowercasing need no decoding, since ASCII bytes do not occur
 * inside a multi-byte sequence. No state is kept between calls.
 */
#include "base/text.hpp"

#include <cstdio>

namespace quindle::text {

// Needs `i` below s.size(), because s[i] is read before any check. The lead byte gives the length
// and the top bits, and each continuation byte adds six more: C3 A9 starts with 0x03 and becomes
// (0x03 << 6) | 0x29 = 0xE9.
char32_t DecodeRune(std::string_view s, size_t& i, bool* valid) {
  // Skips one byte even when the lead byte announced more, so what follows is decoded afresh: E2
  // 80 41 gives U+FFFD twice, then "A".
  auto bad = [&]() -> char32_t {
    ++i;
    if (valid) *valid = false;
    return 0xFFFD;
  };
  const unsigned char c0 = static_cast<unsigned char>(s[i]);
  if (valid) *valid = true;
  if (c0 < 0x80) {
    ++i;
    return c0;
  }
  size_t len;
  char32_t r;
  char32_t min;
  if ((c0 & 0xE0) == 0xC0) {
    len = 2, r = c0 & 0x1F, min = 0x80;
  } else if ((c0 & 0xF0) == 0xE0) {
    len = 3, r = c0 & 0x0F, min = 0x800;
  } else if ((c0 & 0xF8) == 0xF0) {
    len = 4, r = c0 & 0x07, min = 0x10000;
  } else {
    // A continuation byte without a lead (80 to BF) or a byte from F8 up.
    return bad();
  }
  // Must come before the loop, which reads s[i + k] unchecked.
  if (i + len > s.size()) return bad();
  for (size_t k = 1; k < len; ++k) {
    const unsigned char c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return bad();
    r = (r << 6) | (c & 0x3F);
  }
  // `min` refuses overlong forms: C0 AF decodes to 0x2F, which is below 0x80 and belongs in one
  // byte.
  if (r < min || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) return bad();
  i += len;
  return r;
}

// Does no range check: a surrogate would come out as three bytes that DecodeRune refuses.
void AppendRune(std::string& out, char32_t r) {
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    out += static_cast<char>(0xC0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xE0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
}

size_t RuneCount(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) DecodeRune(s, i);
  return n;
}

std::string PadRight(std::string_view s, size_t width) {
  std::string out(s);
  for (size_t n = RuneCount(s); n < width; ++n) out += ' ';
  return out;
}

std::string Shorten(std::string_view s, size_t max) {
  if (RuneCount(s) <= max) return std::string(s);
  std::string out;
  size_t i = 0;
  // Written as n + 3 < max because max - 3 would wrap around for a `max` below 3; there no text is
  // kept and the result is just the dots. With max 6, n runs from 0 to 2.
  for (size_t n = 0; n + 3 < max && i < s.size(); ++n) AppendRune(out, DecodeRune(s, i));
  return out + "...";
}

bool IsPrint(char32_t r) {
  if (r < 0x20 || (r >= 0x7F && r <= 0xA0)) return false;
  if (r == 0xAD || r == 0x061C || r == 0x180E || r == 0x1680) return false;
  if (r >= 0x2000 && r <= 0x200F) return false;  // spaces other than U+0020, zero-width marks
  if (r >= 0x2028 && r <= 0x202F) return false;  // separators, bidi controls, narrow nbsp
  if (r >= 0x205F && r <= 0x206F) return false;
  if (r == 0x3000 || r == 0xFEFF) return false;
  if (r >= 0xD800 && r <= 0xDFFF) return false;
  if (r >= 0xE000 && r <= 0xF8FF) return false;  // private use
  if (r >= 0xFFF9 && r <= 0xFFFB) return false;
  // The mask drops the lowest bit and the plane number, so U+FFFE, U+FFFF and U+1FFFE all match.
  if ((r & 0xFFFE) == 0xFFFE) return false;  // non-characters at the end of each plane
  if (r >= 0xF0000) return false;            // supplementary private use planes
  return r <= 0x10FFFF;
}

std::string Quote(std::string_view s) {
  std::string out = "\"";
  char buf[16];
  for (size_t i = 0; i < s.size();) {
    bool valid = true;
    const size_t start = i;
    char32_t r = DecodeRune(s, i, &valid);
    // The flag decides, not the value: a U+FFFD properly encoded in the input decodes to the same
    // code point but is no error.
    if (!valid) {
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(s[start]));
      out += buf;
      continue;
    }
    switch (r) {
      case '"':
        out += "\\\"";
        // Goes on with the loop over `s`, past the IsPrint test below.
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\a':
        out += "\\a";
        continue;
      case '\b':
        out += "\\b";
        continue;
      case '\f':
        out += "\\f";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\v':
        out += "\\v";
        continue;
      default:
        break;
    }
    if (IsPrint(r)) {
      out.append(s.substr(start, i - start));
    } else if (r < 0x20 || r == 0x7F) {
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(r));
      out += buf;
    } else if (r < 0x10000) {
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(r));
      out += buf;
    } else {
      std::snprintf(buf, sizeof buf, "\\U%08x", static_cast<unsigned>(r));
      out += buf;
    }
  }
  return out + "\"";
}

// The result points into the caller's text and must not outlive it.
std::string_view TrimSpace(std::string_view s) {
  auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

std::string ToLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  // An empty `from` would be found at every position without moving `i`, and the loop would not
  // end.
  if (from.empty()) return std::string(s);
  std::string out;
  size_t i = 0;
  // The search resumes after the match, so inserted text is not searched again: "aaa" with "aa"
  // replaced by "b" gives "ba".
  for (size_t j; (j = s.find(from, i)) != std::string_view::npos; i = j + from.size()) {
    out.append(s.substr(i, j - i));
    out.append(to);
  }
  out.append(s.substr(i));
  return out;
}

std::string Join(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (size_t k = 0; k < items.size(); ++k) {
    if (k > 0) out.append(sep);
    out += items[k];
  }
  return out;
}

// Gives one piece more than there are separators, so empty text yields one empty piece and "a,"
// yields "a" and "".
std::vector<std::string> Split(std::string_view s, char sep) {
  std::vector<std::string> out;
  size_t i = 0;
  for (;;) {
    size_t j = s.find(sep, i);
    if (j == std::string_view::npos) {
      out.emplace_back(s.substr(i));
      return out;
    }
    out.emplace_back(s.substr(i, j - i));
    i = j + 1;
  }
}

std::vector<std::string> SplitList(std::string_view s) {
  std::vector<std::string> out;
  if (s.empty()) return out;
  for (const std::string& piece : Split(s, ',')) {
    std::string_view t = TrimSpace(piece);
    if (!t.empty()) out.emplace_back(t);
  }
  return out;
}

}  // namespace quindle::text
