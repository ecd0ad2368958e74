#include "base/yaml.hpp"

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>
#include <yaml-cpp/yaml.h>

#include <charconv>
#include <map>
#include <sstream>

#include "base/text.hpp"

namespace quindle::yaml {

namespace {

constexpr size_t kNodeBudget = 200000;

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
    auto it = anchors_.find(anchor);
    Node n;
    n.line = mark.line + 1;
    if (it != anchors_.end()) {
      size_t size = it->second.second;
      count_ += size;
      if (count_ > kNodeBudget) {
        over_budget_ = true;
      } else {
        n = it->second.first;
      }
    }
    Finish(std::move(n), 0);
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
    Finish(std::move(n), anchor);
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

  bool over_budget() const { return over_budget_; }
  std::optional<Node> root() { return std::move(root_); }

 private:
  struct Frame {
    Node node;
    YAML::anchor_t anchor = 0;
    size_t first_count = 0;
    std::optional<Node> pending_key;
  };

  void Open(Node::Kind kind, const YAML::Mark& mark, const std::string& tag,
            YAML::anchor_t anchor) {
    Frame f;
    f.node.kind = kind;
    f.node.line = mark.line + 1;
    if (tag != "?" && tag != "!") f.node.tag = tag;
    f.anchor = anchor;
    f.first_count = count_;
    stack_.push_back(std::move(f));
  }
  void Close() {
    Frame f = std::move(stack_.back());
    stack_.pop_back();
    if (f.anchor != 0) anchors_[f.anchor] = {f.node, count_ - f.first_count + 1};
    Add(std::move(f.node));
  }
  void Finish(Node n, YAML::anchor_t anchor) {
    if (anchor != 0) anchors_[anchor] = {n, 1};
    Add(std::move(n));
  }
  void Add(Node n) {
    if (++count_ > kNodeBudget) over_budget_ = true;
    if (over_budget_) return;
    if (stack_.empty()) {
      root_ = std::move(n);
      return;
    }
    Frame& top = stack_.back();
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
  std::map<YAML::anchor_t, std::pair<Node, size_t>> anchors_;
  std::optional<Node> root_;
  size_t count_ = 0;
  bool over_budget_ = false;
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
    case Kind::kNull: return "!!null";
    case Kind::kSequence: return "!!seq";
    case Kind::kMap: return "!!map";
    case Kind::kScalar: break;
  }
  if (!plain) return "!!str";
  if (IsNull()) return "!!null";
  int64_t i;
  if (ParseIntLiteral(value, i)) return "!!int";
  static const char* const kBools[] = {"true", "True", "TRUE", "false", "False", "FALSE"};
  for (const char* b : kBools) {
    if (value == b) return "!!bool";
  }
  double d;
  auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), d);
  if (ec == std::errc() && p == value.data() + value.size()) return "!!float";
  return "!!str";
}

Error UnmarshalError(const Node& n, std::string_view into) {
  std::string what = n.ShortTag();
  if (n.kind == Node::Kind::kScalar) what += " `" + text::Shorten(n.value, 40) + "`";
  return Error{LineError(n.line, "cannot unmarshal " + what + " into " + std::string(into))};
}

Result<std::optional<Node>> ParseFirstDocument(std::string_view text) {
  // YAML counts a lone "\r" as a line break, yaml-cpp does not: normalise line ends first, so
  // a frontmatter block cut out of a CRLF file reads the same as one from an LF file.
  std::string normalised = text::ReplaceAll(text, "\r\n", "\n");
  for (char& c : normalised) {
    if (c == '\r') c = '\n';
  }
  std::stringstream in{normalised};
  Builder builder;
  try {
    YAML::Parser parser(in);
    if (!parser.HandleNextDocument(builder)) return std::optional<Node>{};
  } catch (const YAML::Exception& e) {
    return Fail(LineError(e.mark.line + 1, e.msg));
  } catch (const std::exception& e) {
    return Fail(std::string("yaml: ") + e.what());
  }
  if (builder.over_budget()) return Fail("yaml: document is too large (too many alias expansions)");
  std::optional<Node> root = builder.root();
  if (!root) return std::optional<Node>{Node{}};
  return root;
}

Result<void> CheckDuplicateKeys(const Node& map) {
  std::map<std::string, int> seen;
  for (const auto& [key, value] : map.entries) {
    if (key.kind != Node::Kind::kScalar) continue;
    auto [it, inserted] = seen.emplace(key.value, key.line);
    if (!inserted) {
      return Fail(LineError(key.line, "mapping key " + text::Quote(key.value) +
                                          " already defined at line " + std::to_string(it->second)));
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
