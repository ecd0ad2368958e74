#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace quindle::json {

using Json = nlohmann::ordered_json;

// The one JSON writer. `indent` 2 gives the indented documents of the command line, -1 the
// compact form of protocol messages. Keys keep their insertion order; "<", ">" and "&" (and
// the line separators U+2028, U+2029) are written as \u escapes so output can be pasted into
// HTML or script safely; invalid UTF-8 inside strings becomes U+FFFD instead of failing.
// No newline is added.
std::string Dump(const Json& doc, int indent = 2);

// A parsed JSON value that keeps every object member in document order, duplicates included,
// so decoders can apply "the later key wins" and case-insensitive matching the way users
// expect from hand-edited files.
struct Node {
  enum class Type { kNull, kBool, kInt, kUint, kFloat, kString, kArray, kObject };
  // Declared, not implied: clang with libstdc++ otherwise fails to check the pair members
  // below while Node is still incomplete (the fuzz build compiles with clang).
  Node() = default;
  Type type = Type::kNull;
  bool boolean = false;
  int64_t integer = 0;
  uint64_t unsigned_integer = 0;
  std::string text;  // a string's value, or a number's literal text
  std::vector<Node> items;
  std::vector<std::pair<std::string, Node>> members;

  bool IsNull() const { return type == Type::kNull; }
  bool IsString() const { return type == Type::kString; }
  bool IsObject() const { return type == Type::kObject; }
  bool IsArray() const { return type == Type::kArray; }
  // A short name of the kind of value for messages: "string", "number", "array", ...
  std::string_view KindName() const;
};

// Parses one JSON document (trailing white space allowed). Nesting deeper than `max_depth`
// is refused with an error rather than risking the stack on hostile input.
Result<Node> Parse(std::string_view text, size_t max_depth = 512);

// The member of `obj` that a field called `name` takes: walking members in order, each member whose
// key equals `name` exactly, or else equals it ignoring ASCII case, replaces the previous pick.
// Null when none matches.
const Node* FindMember(const Node& obj, std::string_view name);

// Reads an integer field; fails on any other kind of value (null leaves `out` unchanged).
Result<void> ReadInt(const Node& n, std::string_view field, int64_t& out);
// Reads a string field; fails on any other kind of value (null leaves `out` unchanged).
Result<void> ReadString(const Node& n, std::string_view field, std::string& out);
// Reads a list of strings; null gives an empty list.
Result<void> ReadStringList(const Node& n, std::string_view field, std::vector<std::string>& out);

}  // namespace quindle::json
