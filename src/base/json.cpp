/*
 * Writes JSON text with HTML-sensitive characters escaped, and parses JSON into Node trees that
 * are read field by field with type checks. Parse drives the library's event parser with a
 * Builder, whose callbacks turn events into Nodes and attach them to the innermost open container;
 * Take then hands out the root or the recorded error. Decoders look a member up with FindMember
 * and pass it to a Read function, which fills the caller's variable or returns an error that names
 * the field.
 */
#include "base/json.hpp"

#include <cctype>
#include <limits>

#include "base/text.hpp"

namespace quindle::json {

std::string Dump(const Json& doc, int indent) {
  const std::string raw = doc.dump(indent, ' ', false, Json::error_handler_t::replace);
  std::string out;
  out.reserve(raw.size());
  // Outside strings JSON text holds none of these characters, so a plain scan is exact.
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else if (c == '\xE2' && i + 2 < raw.size() && raw[i + 1] == '\x80' &&
               (raw[i + 2] == '\xA8' || raw[i + 2] == '\xA9')) {
      out += raw[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      // U+2028 is E2 80 A8 and U+2029 is E2 80 A9; skipping two here and one in the loop header
      // passes over all three bytes.
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string_view Node::KindName() const {
  switch (type) {
    case Type::kNull:
      return "null";
    case Type::kBool:
      return "bool";
    case Type::kInt:
    case Type::kUint:
    case Type::kFloat:
      return "number";
    case Type::kString:
      return "string";
    case Type::kArray:
      return "array";
    case Type::kObject:
      return "object";
  }
  return "value";
}

namespace {

// Builds Nodes from the parser's events with an explicit stack, so neither building nor the
// depth check recurses.
class Builder : public nlohmann::json_sax<Json> {
 public:
  explicit Builder(size_t max_depth) : max_depth_(max_depth) {}

  bool null() override { return Put(Node{}); }
  bool boolean(bool v) override {
    Node n;
    n.type = Node::Type::kBool;
    n.boolean = v;
    return Put(std::move(n));
  }
  // The parser reports integers with a minus sign here; those without one arrive in
  // number_unsigned.
  bool number_integer(number_integer_t v) override {
    Node n;
    n.type = Node::Type::kInt;
    n.integer = v;
    n.text = std::to_string(v);
    return Put(std::move(n));
  }
  bool number_unsigned(number_unsigned_t v) override {
    Node n;
    n.type = Node::Type::kUint;
    n.unsigned_integer = v;
    // Values up to 2^63-1 are mirrored into `integer`, so code may read that field for ordinary
    // positive numbers. Above that it stays 0, so the type has to be checked first.
    if (v <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      n.integer = static_cast<int64_t>(v);
    }
    n.text = std::to_string(v);
    return Put(std::move(n));
  }
  // The converted value is dropped and the literal kept, so messages can quote the number as it
  // was written. Integers too large for 64 bits also arrive here.
  bool number_float(number_float_t, const string_t& s) override {
    Node n;
    n.type = Node::Type::kFloat;
    n.text = s;
    return Put(std::move(n));
  }
  bool string(string_t& v) override {
    Node n;
    n.type = Node::Type::kString;
    n.text = std::move(v);
    return Put(std::move(n));
  }
  bool binary(binary_t&) override { return Put(Node{}); }
  bool start_object(std::size_t) override { return Open(Node::Type::kObject); }
  bool key(string_t& k) override {
    // Held until the member's value arrives: Put consumes it for a plain value, Open stores it for
    // a container.
    key_ = std::move(k);
    return true;
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(Node::Type::kArray); }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    error_ = ex.what();
    // "[json.exception.parse_error.101] parse error at ..." reads better without the tag.
    if (size_t p = error_.find("] ");
        error_.starts_with("[json.exception") && p != std::string::npos) {
      error_.erase(0, p + 2);
    }
    return false;
  }

  // Call once, after parsing has ended: the root is moved out. A recorded error wins over a partly
  // built tree.
  Result<Node> Take() {
    if (!error_.empty()) return Fail(error_);
    return std::move(root_);
  }

 private:
  struct Frame {
    Node node;
    std::string key;  // the key under which this container goes into its parent
  };

  bool Put(Node n) {
    // With no container open, the value is the document itself.
    if (stack_.empty()) {
      root_ = std::move(n);
      return true;
    }
    Node& top = stack_.back().node;
    if (top.type == Node::Type::kObject) {
      top.members.emplace_back(std::move(key_), std::move(n));
    } else {
      top.items.push_back(std::move(n));
    }
    return true;
  }
  bool Open(Node::Type t) {
    // Checked before the push, so a limit of 512 admits 512 open containers and refuses the 513th.
    // Returning false stops the parser.
    if (stack_.size() >= max_depth_) {
      error_ = "nesting deeper than " + std::to_string(max_depth_) + " levels";
      return false;
    }
    Frame f;
    f.node.type = t;
    // Keys inside the container overwrite key_, so its own key waits in the frame. In
    // {"a":{"b":1}} the frame keeps "a" while "b" is read, and Close puts "a" back.
    f.key = std::move(key_);
    stack_.push_back(std::move(f));
    return true;
  }
  bool Close() {
    Frame f = std::move(stack_.back());
    // The frame must be off the stack before Put runs, or the container would be added to itself
    // rather than to its parent.
    stack_.pop_back();
    key_ = std::move(f.key);
    return Put(std::move(f.node));
  }

  size_t max_depth_;
  std::vector<Frame> stack_;
  std::string key_;
  Node root_;
  std::string error_;
};

bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative values, which a plain char may hold for non-ASCII bytes;
    // hence the casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

Error TypeError(const Node& n, std::string_view field, std::string_view want) {
  std::string what(n.KindName());
  if (n.type == Node::Type::kInt || n.type == Node::Type::kUint || n.type == Node::Type::kFloat) {
    // Numbers are quoted with their literal, giving for example "number 4.5"; other kinds are
    // named without their value.
    what += " " + n.text;
  }
  return Error{"cannot unmarshal " + what + " into field " + std::string(field) + " of type " +
               std::string(want)};
}

}  // namespace

Result<Node> Parse(std::string_view text, size_t max_depth) {
  Builder builder(max_depth);
  bool ok = false;
  try {
    ok = Json::sax_parse(text.begin(), text.end(), &builder);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  // The Builder's own message, such as the one about nesting, takes precedence; the generic one
  // below covers a parse that failed without leaving any.
  auto node = builder.Take();
  if (!node) return node;
  if (!ok) return Fail("invalid JSON");
  return node;
}

// An exact match gets no preference over a later one that differs in case: for "name",
// {"name":1,"NAME":2} yields 2. The result points into `obj` and is valid while its members stay
// unchanged.
const Node* FindMember(const Node& obj, std::string_view name) {
  const Node* pick = nullptr;
  for (const auto& [k, v] : obj.members) {
    if (k == name || EqualFold(k, name)) pick = &v;
  }
  return pick;
}

Result<void> ReadInt(const Node& n, std::string_view field, int64_t& out) {
  switch (n.type) {
    case Node::Type::kNull:
      return {};
    case Node::Type::kInt:
      out = n.integer;
      return {};
    case Node::Type::kUint:
      if (n.unsigned_integer <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        out = static_cast<int64_t>(n.unsigned_integer);
        return {};
      }
      // Too large for int64_t, for example 18446744073709551615: reported as a type error, with
      // `out` untouched.
      break;
    default:
      break;
  }
  return std::unexpected(TypeError(n, field, "int"));
}

Result<void> ReadString(const Node& n, std::string_view field, std::string& out) {
  if (n.IsNull()) return {};
  if (!n.IsString()) return std::unexpected(TypeError(n, field, "string"));
  out = n.text;
  return {};
}

Result<void> ReadStringList(const Node& n, std::string_view field, std::vector<std::string>& out) {
  if (n.IsNull()) {
    out.clear();
    return {};
  }
  if (!n.IsArray()) return std::unexpected(TypeError(n, field, "[]string"));
  // Collected aside, so a bad item halfway through leaves `out` as it was. Null items become empty
  // strings.
  std::vector<std::string> values;
  for (const Node& item : n.items) {
    if (item.IsNull()) {
      values.emplace_back();
      continue;
    }
    if (!item.IsString()) return std::unexpected(TypeError(item, field, "string"));
    values.push_back(item.text);
  }
  out = std::move(values);
  return {};
}

}  // namespace quindle::json
