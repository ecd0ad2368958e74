#include "base/yaml.hpp"

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <map>
#include <sstream>

#include "base/text.hpp"

namespace quindle::yaml {

namespace {

constexpr size_t kNodeBudget = 200000;
// Every alias copies its anchored subtree, strings included, and every anchor keeps a copy of
// its node for later aliases. Counting nodes alone lets a few kilobytes of aliases to one long
// string grow into gigabytes, so the bytes of these copies have a budget of their own.
constexpr size_t kCopyByteBudget = 16u << 20;

// What a node costs in memory: its own record and the text it owns.
size_t OwnBytes(const Node& n) {
  return sizeof(Node) + n.value.size() + n.tag.size();
}

// Thrown by the builder to stop at the first node past a budget.
struct OverBudget {};

class Builder : public YAML::EventHandler {
 public:
  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}

  void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    Node n;
    n.line = mark.line + 1;
    Finish(std::move(n), anchor);
  }
  void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    Node n;
    n.line = mark.line + 1;
    size_t bytes = sizeof(Node);
    if (auto it = anchors_.find(anchor); it != anchors_.end()) {
      Spend(it->second.nodes, it->second.bytes);
      n = it->second.node;
      bytes = it->second.bytes;
    }
    Finish(std::move(n), 0, bytes);
  }
  void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                const std::string& value) override {
    Node n;
    n.kind = Node::Kind::kScalar;
    n.value = value;
    // yaml-cpp reports the non-specific tag "?" for plain scalars and "!" for quoted ones.
    n.plain = tag == "?";
    if (tag != "?" && tag != "!") n.tag = tag;
    n.line = mark.line + 1;
    const size_t bytes = OwnBytes(n);
    Finish(std::move(n), anchor, bytes);
  }
  void OnSequenceStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    Open(Node::Kind::kSequence, mark, tag, anchor);
  }
  void OnSequenceEnd() override { Close(); }
  void OnMapStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    Open(Node::Kind::kMap, mark, tag, anchor);
  }
  void OnMapEnd() override { Close(); }

  std::optional<Node> root() { return std::move(root_); }

 private:
  struct Anchored {
    Node node;
    size_t nodes = 0;  // the subtree's size, for the node budget of each alias
    size_t bytes = 0;  // and its memory, for the byte budget
  };
  struct Frame {
    Node node;
    YAML::anchor_t anchor = 0;
    size_t first_count = 0;
    size_t bytes = 0;  // memory of the subtree built so far
    std::optional<Node> pending_key;
  };

  // Accounts for one copy of a subtree before it is made; the first copy past either budget
  // ends the parse, so nothing more is built.
  void Spend(size_t nodes, size_t bytes) {
    count_ += nodes;
    copied_bytes_ += bytes;
    if (count_ > kNodeBudget || copied_bytes_ > kCopyByteBudget) throw OverBudget{};
  }

  void Open(Node::Kind kind, const YAML::Mark& mark, const std::string& tag,
            YAML::anchor_t anchor) {
    Frame f;
    f.node.kind = kind;
    f.node.line = mark.line + 1;
    if (tag != "?" && tag != "!") f.node.tag = tag;
    f.anchor = anchor;
    f.first_count = count_;
    f.bytes = OwnBytes(f.node);
    stack_.push_back(std::move(f));
  }
  void Close() {
    Frame f = std::move(stack_.back());
    stack_.pop_back();
    if (f.anchor != 0) Remember(f.anchor, f.node, count_ - f.first_count + 1, f.bytes);
    Add(std::move(f.node), f.bytes);
  }
  void Finish(Node n, YAML::anchor_t anchor, size_t bytes = sizeof(Node)) {
    if (anchor != 0) Remember(anchor, n, 1, bytes);
    Add(std::move(n), bytes);
  }
  void Remember(YAML::anchor_t anchor, const Node& n, size_t nodes, size_t bytes) {
    Spend(0, bytes);
    anchors_[anchor] = Anchored{n, nodes, bytes};
  }
  void Add(Node n, size_t bytes) {
    Spend(1, 0);
    if (stack_.empty()) {
      root_ = std::move(n);
      return;
    }
    Frame& top = stack_.back();
    top.bytes += bytes;
    if (top.node.kind == Node::Kind::kSequence) {
      top.node.items.push_back(std::move(n));
    } else if (!top.pending_key) {
      top.pending_key = std::move(n);
    } else {
      top.node.entries.emplace_back(std::move(*top.pending_key), std::move(n));
      top.pending_key.reset();
    }
  }

  std::vector<Frame> stack_;
  std::map<YAML::anchor_t, Anchored> anchors_;
  std::optional<Node> root_;
  size_t count_ = 0;
  size_t copied_bytes_ = 0;
};

std::string LineError(int line, std::string_view msg) {
  return "yaml: line " + std::to_string(line) + ": " + std::string(msg);
}

bool ParseIntLiteral(std::string_view s, int64_t& out) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (s.starts_with("0x")) {
    base = 16, s.remove_prefix(2);
  } else if (s.starts_with("0o")) {
    base = 8, s.remove_prefix(2);
  }
  if (s.empty()) return false;
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (ec != std::errc() || p != s.data() + s.size()) return false;
  if (neg) {
    if (v > static_cast<uint64_t>(INT64_MAX) + 1) return false;
    out = static_cast<int64_t>(0 - v);
  } else {
    if (v > static_cast<uint64_t>(INT64_MAX)) return false;
    out = static_cast<int64_t>(v);
  }
  return true;
}

// A number std::from_chars reads whole in its general format: an optional "-", then decimal
// digits with an optional fraction and exponent, or "inf", "infinity" or "nan" in any case.
// (Not every C++ library has from_chars for floating point; strtod in the "C" locale reads the
// same numbers once hexadecimal ones and a leading "+" or space are refused.)
bool IsFloatLiteral(std::string_view s) {
  size_t i = !s.empty() && s[0] == '-' ? 1 : 0;
  if (i >= s.size()) return false;
  const char c = s[i];
  const bool digit = c >= '0' && c <= '9';
  if (!digit && c != '.' && c != 'i' && c != 'I' && c != 'n' && c != 'N') return false;
  if (c == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) return false;
  if (c == '.' && (i + 1 >= s.size() || s[i + 1] < '0' || s[i + 1] > '9')) return false;
  const std::string copy(s);
  char* end = nullptr;
  errno = 0;
  std::strtod(copy.c_str(), &end);
  return end == copy.c_str() + copy.size() && errno != ERANGE;
}

}  // namespace

bool Node::IsNull() const {
  if (kind == Kind::kNull) return true;
  if (kind != Kind::kScalar || !tag.empty() || !plain) return tag == "!!null";
  return value.empty() || value == "~" || value == "null" || value == "Null" || value == "NULL";
}

std::string Node::ShortTag() const {
  if (!tag.empty()) {
    if (tag.starts_with("tag:yaml.org,2002:")) return "!!" + tag.substr(18);
    return tag;
  }
  switch (kind) {
    case Kind::kNull:
      return "!!null";
    case Kind::kSequence:
      return "!!seq";
    case Kind::kMap:
      return "!!map";
    case Kind::kScalar:
      break;
  }
  if (!plain) return "!!str";
  if (IsNull()) return "!!null";
  int64_t i;
  if (ParseIntLiteral(value, i)) return "!!int";
  static const char* const kBools[] = {"true", "True", "TRUE", "false", "False", "FALSE"};
  for (const char* b : kBools) {
    if (value == b) return "!!bool";
  }
  if (IsFloatLiteral(value)) return "!!float";
  return "!!str";
}

Error UnmarshalError(const Node& n, std::string_view into) {
  std::string what = n.ShortTag();
  if (n.kind == Node::Kind::kScalar) what += " `" + text::Shorten(n.value, 40) + "`";
  return Error{LineError(n.line, "cannot unmarshal " + what + " into " + std::string(into))};
}

namespace {

// Where and why yaml-cpp stopped on a syntax error.
struct Stop {
  size_t pos = std::string::npos;
  bool unknown_token = false;  // no token at all could start there
};

// Parses the first document of `text`, noting where a syntax error stopped it.
Result<std::optional<Node>> ParseOnce(const std::string& text, Stop& stop) {
  stop = Stop{};
  std::stringstream in{text};
  Builder builder;
  try {
    YAML::Parser parser(in);
    if (!parser.HandleNextDocument(builder)) return std::optional<Node>{};
  } catch (const OverBudget&) {
    return Fail("yaml: document is too large (too many alias expansions)");
  } catch (const YAML::Exception& e) {
    if (e.mark.pos >= 0)
      stop = {static_cast<size_t>(e.mark.pos), e.msg == YAML::ErrorMsg::UNKNOWN_TOKEN};
    return Fail(LineError(e.mark.line + 1, e.msg));
  } catch (const std::exception& e) {
    return Fail(std::string("yaml: ") + e.what());
  }
  std::optional<Node> root = builder.root();
  if (!root) return std::optional<Node>{Node{}};
  return root;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}
bool IsFlowIndicator(char c) {
  return c == ',' || c == '[' || c == ']' || c == '{' || c == '}';
}
// A character that may follow "?", ":" or "-" at the start of a plain scalar in a flow
// collection.
bool IsPlainSafe(const std::string& text, size_t i) {
  return i < text.size() && !IsBlank(text[i]) && text[i] != '\n' && !IsFlowIndicator(text[i]);
}

// yaml-cpp ends a plain scalar inside a flow collection at "?" and will not start one with it,
// although YAML 1.2 allows both: "[why?]" is the list of the one string "why?", "[why? ]" too.
// Given the "?" where yaml-cpp stopped, this puts the plain scalar around it in single quotes,
// which reads as the same string (a plain scalar holding "?" is never a null, number or
// boolean). False, with `text` unchanged, when the text there is not such a scalar on one line.
bool QuoteFlowScalarAt(std::string& text, const Stop& stop) {
  const size_t pos = stop.pos;
  if (pos >= text.size() || text[pos] != '?') return false;
  // Only inside a flow collection can yaml-cpp find no token at a "?"; elsewhere it always
  // starts a key or a plain scalar. A "?" right after the text of a scalar is never a key
  // indicator in YAML, and only the flow scanner stops there.
  if (!stop.unknown_token && (pos == 0 || IsBlank(text[pos - 1]) || text[pos - 1] == '\n')) {
    return false;
  }
  size_t start = pos;
  while (start > 0 && text[start - 1] != '\n' && !IsFlowIndicator(text[start - 1])) --start;
  // Within the entry the scalar follows a key's ": ", an explicit key's "? " and node
  // properties, each followed by blanks.
  for (size_t i = start; i + 1 < pos; ++i) {
    if (text[i] == ':' && IsBlank(text[i + 1])) start = i + 1;
  }
  auto skip_blanks = [&] {
    while (start < pos && IsBlank(text[start])) ++start;
  };
  skip_blanks();
  if (start < pos && text[start] == '?' && IsBlank(text[start + 1])) {
    ++start;
    skip_blanks();
  }
  while (start < pos && (text[start] == '&' || text[start] == '!')) {
    while (start < pos && !IsBlank(text[start])) ++start;
    if (start == pos) return false;
    skip_blanks();
  }
  const char first = text[start];
  const bool indicator_first =
      std::string_view("-?:,[]{}#&*!|>'\"%@`").find(first) != std::string_view::npos;
  if (indicator_first &&
      !((first == '-' || first == '?' || first == ':') && IsPlainSafe(text, start + 1))) {
    return false;
  }
  size_t end = pos + 1;
  for (; end < text.size(); ++end) {
    const char c = text[end];
    if (c == '\n' || IsFlowIndicator(c)) break;
    if (c == ':' && !IsPlainSafe(text, end + 1)) break;
    if (IsBlank(c) && end + 1 < text.size() && text[end + 1] == '#') break;
  }
  while (end > pos + 1 && IsBlank(text[end - 1])) --end;
  std::string quoted = "'" + text::ReplaceAll(text.substr(start, end - start), "'", "''") + "'";
  text.replace(start, end - start, quoted);
  return true;
}

// Each repair parses the document again; this bounds the work of a document full of them.
constexpr size_t kRepairWork = 4u << 20;

}  // namespace

Result<std::optional<Node>> ParseFirstDocument(std::string_view text) {
  // YAML counts a lone "\r" as a line break, yaml-cpp does not: normalise line ends first, so
  // a frontmatter block cut out of a CRLF file reads the same as one from an LF file.
  std::string normalised = text::ReplaceAll(text, "\r\n", "\n");
  for (char& c : normalised) {
    if (c == '\r') c = '\n';
  }
  Stop stop;
  auto doc = ParseOnce(normalised, stop);
  if (doc) return doc;
  // A document that also holds a real mistake reports the first one found with the question
  // marks read as YAML reads them; line numbers are unchanged by the quotes.
  const size_t max_repairs = std::max<size_t>(16, kRepairWork / (normalised.size() + 1));
  for (size_t repairs = 0; !doc && repairs < max_repairs; ++repairs) {
    if (!QuoteFlowScalarAt(normalised, stop)) break;
    doc = ParseOnce(normalised, stop);
  }
  return doc;
}

Result<void> CheckDuplicateKeys(const Node& map) {
  std::map<std::string, int> seen;
  for (const auto& [key, value] : map.entries) {
    if (key.kind != Node::Kind::kScalar) continue;
    auto [it, inserted] = seen.emplace(key.value, key.line);
    if (!inserted) {
      return Fail(LineError(key.line, "mapping key " + text::Quote(key.value) +
                                          " already defined at line " +
                                          std::to_string(it->second)));
    }
  }
  return {};
}

Result<void> DecodeString(const Node& n, std::string& out) {
  if (n.IsNull()) {
    out.clear();
    return {};
  }
  if (n.kind != Node::Kind::kScalar) return std::unexpected(UnmarshalError(n, "string"));
  out = n.value;
  return {};
}

Result<void> DecodeInt(const Node& n, int64_t& out) {
  if (n.IsNull()) {
    out = 0;
    return {};
  }
  int64_t v;
  if (n.kind != Node::Kind::kScalar || !n.plain || !ParseIntLiteral(n.value, v)) {
    return std::unexpected(UnmarshalError(n, "int"));
  }
  out = v;
  return {};
}

Result<void> DecodeStringList(const Node& n, std::vector<std::string>& out) {
  if (n.IsNull()) {
    out.clear();
    return {};
  }
  if (n.kind != Node::Kind::kSequence) return std::unexpected(UnmarshalError(n, "[]string"));
  std::vector<std::string> values;
  for (const Node& item : n.items) {
    std::string s;
    if (auto r = DecodeString(item, s); !r) return r;
    values.push_back(std::move(s));
  }
  out = std::move(values);
  return {};
}

}  // namespace quindle::yaml
