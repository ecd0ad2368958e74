#include "frontmatter/flat_scalar.hpp"

#include "base/text.hpp"

namespace quindle::frontmatter::flat {

namespace {

// YAML limits implicit keys to 1024 characters; the keys that matter are short.
constexpr size_t kMaxKey = 64;

// The characters with which a plain scalar may not begin.
constexpr std::string_view kIndicators = "-?:,[]{}#&*!|>'\"%@`";

bool IsIndicator(char c) {
  return kIndicators.find(c) != std::string_view::npos;
}

bool IsAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Inside a plain item of a flow list only letters, digits, spaces and a few harmless marks:
// flow context gives most punctuation a meaning.
bool IsFlowItemChar(char c) {
  return IsAsciiAlnum(c) || c == ' ' || static_cast<unsigned char>(c) >= 0x80 ||
         std::string_view("-_./+()=~^$;<\\").find(c) != std::string_view::npos;
}

bool IsKeyStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsKeyChar(char c) {
  return IsAsciiAlnum(c) || c == '_' || c == '-';
}

std::string_view TrimRightSpaces(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

void SkipSpaces(std::string_view s, size_t& pos) {
  while (pos < s.size() && s[pos] == ' ') ++pos;
}

// Text that a plain scalar of a block mapping holds unchanged: no ": " or final ":" (a key),
// no " #" (a comment). Flow indicators mean nothing outside a flow collection.
bool IsPlainBlockText(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == ':' && (i + 1 == s.size() || s[i + 1] == ' ')) return false;
    if (s[i] == '#' && i > 0 && s[i - 1] == ' ') return false;
  }
  return true;
}

// A one-line quoted scalar starting at `pos`: "..." holding no backslash, or '...' in which
// "''" stands for one quote. Advances `pos` past the closing quote.
std::optional<std::string> ParseQuoted(std::string_view s, size_t& pos) {
  const char quote = s[pos];
  std::string out;
  size_t from = pos + 1;
  while (true) {
    const size_t close = s.find(quote, from);
    if (close == std::string_view::npos) return std::nullopt;
    out.append(s.substr(from, close - from));
    if (quote == '\'' && close + 1 < s.size() && s[close + 1] == '\'') {
      out += '\'';
      from = close + 2;
      continue;
    }
    pos = close + 1;
    break;
  }
  if (quote == '"' && out.find('\\') != std::string::npos) return std::nullopt;
  return out;
}

// One item of a flow list at `pos`, up to the "," or "]" that follows it.
std::optional<std::string> ParseFlowItem(std::string_view s, size_t& pos) {
  if (s[pos] == '"' || s[pos] == '\'') return ParseQuoted(s, pos);
  if (IsIndicator(s[pos])) return std::nullopt;
  const size_t start = pos;
  while (pos < s.size() && s[pos] != ',' && s[pos] != ']') {
    if (!IsFlowItemChar(s[pos])) return std::nullopt;
    ++pos;
  }
  std::string_view item = TrimRightSpaces(s.substr(start, pos - start));
  if (item.empty()) return std::nullopt;
  return IsNullWord(item) ? std::string() : std::string(item);
}

// "[a, b c, 'd']": items on one line, no trailing comma.
std::optional<Value> ParseFlowList(std::string_view s) {
  Value out;
  out.kind = Value::Kind::kList;
  size_t pos = 1;
  SkipSpaces(s, pos);
  if (pos < s.size() && s[pos] == ']')
    return pos + 1 == s.size() ? std::optional(out) : std::nullopt;
  while (true) {
    SkipSpaces(s, pos);
    if (pos >= s.size()) return std::nullopt;
    auto item = ParseFlowItem(s, pos);
    if (!item) return std::nullopt;
    out.items.push_back(std::move(*item));
    SkipSpaces(s, pos);
    if (pos >= s.size()) return std::nullopt;
    if (s[pos] == ']') break;
    if (s[pos] != ',') return std::nullopt;
    ++pos;
    SkipSpaces(s, pos);
    if (pos >= s.size() || s[pos] == ']') return std::nullopt;
  }
  if (pos + 1 != s.size()) return std::nullopt;
  return out;
}

}  // namespace

// Tabs, control characters, the C1 range (NEL among it), the Unicode line and paragraph
// separators, byte-order marks and non-characters are left to the YAML decoder.
bool HasOnlyPlainCharacters(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if ((c >= 0x20 && c < 0x7f) || c == '\n') {
      ++i;
      continue;
    }
    if (c == '\r') {
      if (i + 1 < s.size() && s[i + 1] != '\n') return false;
      ++i;
      continue;
    }
    if (c < 0x80) return false;
    bool valid = true;
    const char32_t r = text::DecodeRune(s, i, &valid);
    if (!valid || r <= 0x9f || r == 0x2028 || r == 0x2029 || r == 0xfeff ||
        (r >= 0xfdd0 && r <= 0xfdef) || (r & 0xfffe) == 0xfffe) {
      return false;
    }
  }
  return true;
}

bool IsNullWord(std::string_view s) {
  return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL";
}

size_t KeyLength(std::string_view line) {
  if (line.empty() || !IsKeyStart(line[0])) return 0;
  size_t k = 1;
  while (k < line.size() && IsKeyChar(line[k])) ++k;
  if (k > kMaxKey || k == line.size() || line[k] != ':') return 0;
  if (k + 1 < line.size() && line[k + 1] != ' ') return 0;
  // A key YAML reads as null is no string key at all.
  return IsNullWord(line.substr(0, k)) ? 0 : k;
}

std::optional<Value> ParseValue(std::string_view s) {
  s = TrimRightSpaces(s);
  Value out;
  if (s.empty()) return out;
  if (s[0] == '"' || s[0] == '\'') {
    size_t pos = 0;
    auto text = ParseQuoted(s, pos);
    if (!text || pos != s.size()) return std::nullopt;
    out.kind = Value::Kind::kText;
    out.text = std::move(*text);
    return out;
  }
  if (s[0] == '[') return ParseFlowList(s);
  if (IsIndicator(s[0]) || !IsPlainBlockText(s)) return std::nullopt;
  out.plain = s;
  if (IsNullWord(s)) return out;
  out.kind = Value::Kind::kText;
  out.text = std::string(s);
  return out;
}

bool IsPlainContinuation(std::string_view line) {
  line = TrimRightSpaces(line);
  return !line.empty() && !IsIndicator(line[0]) && IsPlainBlockText(line);
}

std::optional<BlockHeader> ParseBlockHeader(std::string_view s) {
  s = TrimRightSpaces(s);
  if (s.empty() || (s[0] != '|' && s[0] != '>')) return std::nullopt;
  BlockHeader header;
  header.folded = s[0] == '>';
  if (s == "|" || s == ">") return header;
  if (s.size() == 2 && s[1] == '-') {
    header.strip = true;
    return header;
  }
  return std::nullopt;
}

std::optional<std::string> BlockScalarValue(const BlockHeader& header,
                                            const std::vector<ContentLine>& lines,
                                            bool line_break_after) {
  std::string out;
  size_t blanks = 0;
  bool first = true;
  for (const ContentLine& line : lines) {
    if (line.text.empty()) {
      ++blanks;
      continue;
    }
    // A folded scalar keeps the line breaks around more indented lines; that is for the
    // decoder, as are trailing spaces, which some readers drop.
    if (header.folded && line.extra_indent > 0) return std::nullopt;
    if (line.text.back() == ' ') return std::nullopt;
    if (!first) {
      if (header.folded && blanks == 0) {
        out += ' ';
      } else {
        out.append(header.folded ? blanks : blanks + 1, '\n');
      }
    }
    out.append(line.extra_indent, ' ');
    out.append(line.text);
    blanks = 0;
    first = false;
  }
  if (!header.strip && line_break_after) out += '\n';
  return out;
}

}  // namespace quindle::frontmatter::flat
