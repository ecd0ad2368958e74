// The fast path for flat frontmatter. It accepts a deliberately narrow subset of YAML and
// refuses everything else, so that a block it reads means the same to it as to the YAML
// decoder; the differential fuzz target and the corpus test hold it to that.

#include "frontmatter/flat.hpp"

#include <string>
#include <vector>

#include "base/text.hpp"

namespace quindle::frontmatter {

namespace {

// Real frontmatter is a few hundred bytes; past this the YAML decoder's own limits (its node
// budget) could come into play, so such blocks are left to it.
constexpr size_t kMaxText = size_t{64} * 1024;
// YAML limits implicit keys to 1024 characters; the keys that matter are short.
constexpr size_t kMaxKey = 64;

// The characters with which a plain scalar may not begin.
constexpr std::string_view kIndicators = "-?:,[]{}#&*!|>'\"%@`";
// Never inside a plain value of a block mapping: ": " and " #" end or break it, brackets and
// braces are left to the decoder.
constexpr std::string_view kNotInPlainValue = ":#[]{}";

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

// The plain scalars that YAML reads as null.
bool IsNullWord(std::string_view s) {
  return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL";
}

// Printable ASCII, line feeds, a carriage return only at a line end, and valid UTF-8 for
// printable code points. Tabs, control characters, the C1 range (NEL among it), the Unicode
// line and paragraph separators, byte-order marks and non-characters all go to the decoder.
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

std::string_view TrimRightSpaces(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

void SkipSpaces(std::string_view s, size_t& pos) {
  while (pos < s.size() && s[pos] == ' ') ++pos;
}

// A one-line quoted scalar starting at `pos`, without escapes: "..." holding no backslash, or
// '...' holding no doubled quote. Advances `pos` past the closing quote.
std::optional<std::string> ParseQuoted(std::string_view s, size_t& pos) {
  const char quote = s[pos];
  const size_t close = s.find(quote, pos + 1);
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view inside = s.substr(pos + 1, close - pos - 1);
  if (quote == '"' && inside.find('\\') != std::string_view::npos) return std::nullopt;
  if (quote == '\'' && close + 1 < s.size() && s[close + 1] == '\'') return std::nullopt;
  pos = close + 1;
  return std::string(inside);
}

struct Value {
  enum class Kind { kNull, kText, kList };
  Kind kind = Kind::kNull;
  std::string text;
  std::vector<std::string> items;
};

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

// The value after "key:", leading spaces already skipped.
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
  if (IsIndicator(s[0]) || s.find_first_of(kNotInPlainValue) != std::string_view::npos) {
    return std::nullopt;
  }
  if (IsNullWord(s)) return out;
  out.kind = Value::Kind::kText;
  out.text = std::string(s);
  return out;
}

bool AssignText(const Value& v, std::string& field) {
  if (v.kind == Value::Kind::kList) return false;
  field = v.text;
  return true;
}

bool AssignList(Value& v, std::vector<std::string>& field) {
  if (v.kind == Value::Kind::kText) return false;
  field = std::move(v.items);
  return true;
}

// Stores one entry; false when its value has the wrong kind for its field (an error the
// decoder reports).
bool Assign(std::string_view key, Value& v, Frontmatter& fm) {
  const Field field = FieldFor(fm, key);
  if (field.text) return AssignText(v, *field.text);
  if (field.list) return AssignList(v, *field.list);
  return true;
}

}  // namespace

std::optional<Frontmatter> ParseFlat(std::string_view yaml_text) {
  if (yaml_text.size() > kMaxText || !HasOnlyPlainCharacters(yaml_text)) return std::nullopt;
  Frontmatter fm;
  std::vector<std::string_view> keys;
  size_t pos = 0;
  while (pos <= yaml_text.size()) {
    size_t eol = yaml_text.find('\n', pos);
    if (eol == std::string_view::npos) eol = yaml_text.size();
    std::string_view line = yaml_text.substr(pos, eol - pos);
    pos = eol + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;  // blank lines and whole-line comments

    if (!IsKeyStart(line[0])) return std::nullopt;
    size_t k = 1;
    while (k < line.size() && IsKeyChar(line[k])) ++k;
    if (k > kMaxKey || k == line.size() || line[k] != ':') return std::nullopt;
    const std::string_view key = line.substr(0, k);
    // A key YAML reads as null is no string key at all.
    if (IsNullWord(key)) return std::nullopt;
    for (std::string_view seen : keys) {
      if (seen == key) return std::nullopt;  // the decoder reports the duplicate
    }
    keys.push_back(key);

    std::string_view rest = line.substr(k + 1);
    if (!rest.empty() && rest[0] != ' ') return std::nullopt;
    size_t start = 0;
    SkipSpaces(rest, start);
    auto value = ParseValue(rest.substr(start));
    if (!value || !Assign(key, *value, fm)) return std::nullopt;
  }
  // A text without a single entry is no document; the decoder says "EOF".
  if (keys.empty()) return std::nullopt;
  return fm;
}

}  // namespace quindle::frontmatter
