#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

// A small YAML document model on top of yaml-cpp's event parser. It keeps what decoders of
// user files need and yaml-cpp's own nodes hide: whether a scalar was plain or quoted, the
// line of every node, and duplicate mapping keys. Aliases are expanded under a budget of nodes
// and of bytes, so a "billion laughs" document fails instead of eating memory.
namespace quindle::yaml {

struct Node {
  enum class Kind { kNull, kScalar, kSequence, kMap };
  // Declared, not implied: clang with libstdc++ otherwise fails to check the pair members
  // below while Node is still incomplete (the fuzz build compiles with clang).
  Node() = default;
  Kind kind = Kind::kNull;
  std::string value;        // a scalar's text
  bool plain = true;        // the scalar had no quotes (only plain scalars resolve to null/int)
  std::string tag;          // an explicit tag such as "!!str"; empty when none was written
  int line = 0;             // 1-based line where the node starts
  std::vector<Node> items;  // sequence items
  std::vector<std::pair<Node, Node>> entries;  // map entries in document order

  bool IsNull() const;  // an explicit or implicit null: nothing, "~", "null"
  // The YAML tag of the node's resolved kind for messages: "!!str", "!!int", "!!seq", ...
  std::string ShortTag() const;
};

// Parses the first document of `text`. nullopt when the text holds no document at all (only
// blanks and comments). Syntax errors come back as "yaml: line N: <reason>"; a document whose
// aliases expand past the budget fails with "yaml: document is too large (too many alias
// expansions)". A "?" inside a plain scalar of a flow collection ("[why?]") reads as YAML 1.2
// reads it, although yaml-cpp alone refuses it.
Result<std::optional<Node>> ParseFirstDocument(std::string_view text);

// "yaml: line N: mapping key "k" already defined at line M" for the first repeated scalar
// key of a map, else success.
Result<void> CheckDuplicateKeys(const Node& map);

// Decoding into fields. Null clears the field (0 for an int). A string takes any scalar, quoted
// or not; an int only a plain integer literal; a list a sequence of strings. Anything else
// fails with UnmarshalError.
Result<void> DecodeString(const Node& n, std::string& out);
Result<void> DecodeInt(const Node& n, int64_t& out);
Result<void> DecodeStringList(const Node& n, std::vector<std::string>& out);

// "yaml: line N: cannot unmarshal !!str `abc` into int".
Error UnmarshalError(const Node& n, std::string_view into);

}  // namespace quindle::yaml
