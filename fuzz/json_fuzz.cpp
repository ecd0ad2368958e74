// The JSON reader that decodes configuration and package.json files, against nlohmann-json:
// both accept the same documents and read the same values (the later of two equal keys
// winning, as decoders take it); and the writer's output reads back to the value written.
#include <nlohmann/json.hpp>

#include "base/json.hpp"
#include "fuzz/fuzz_support.hpp"

using namespace quindle;

namespace {

// Nesting depth, counted no further than `limit`.
size_t Depth(const nlohmann::json& j, size_t limit) {
  if (!j.is_structured() || limit == 0) return 0;
  size_t deepest = 0;
  for (const auto& item : j) deepest = std::max(deepest, Depth(item, limit - 1));
  return deepest + 1;
}

// Our node as nlohmann would hold it: duplicate keys collapse to the last one.
nlohmann::json ToNlohmann(const json::Node& n) {
  using Type = json::Node::Type;
  switch (n.type) {
    case Type::kNull:
      return nullptr;
    case Type::kBool:
      return n.boolean;
    case Type::kInt:
      return n.integer;
    case Type::kUint:
      return n.unsigned_integer;
    case Type::kFloat:
      return nlohmann::json::parse(n.text);
    case Type::kString:
      return n.text;
    case Type::kArray: {
      nlohmann::json a = nlohmann::json::array();
      for (const json::Node& item : n.items) a.push_back(ToNlohmann(item));
      return a;
    }
    case Type::kObject: {
      nlohmann::json o = nlohmann::json::object();
      for (const auto& [key, value] : n.members) o[key] = ToNlohmann(value);
      return o;
    }
  }
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::AsText(data, size);
  const nlohmann::json reference = nlohmann::json::parse(text, nullptr, false);
  auto ours = json::Parse(text);
  if (reference.is_discarded()) {
    fuzz::Require(!ours, "text nlohmann-json refuses is refused");
    return 0;
  }
  // The reader refuses nesting past its limit (512) instead of risking the stack.
  const size_t depth = Depth(reference, 600);
  if (depth > 520) fuzz::Require(!ours, "nesting past the limit is refused");
  if (depth > 500) return 0;
  fuzz::Require(ours.has_value(), "text nlohmann-json accepts is accepted");
  fuzz::Require(ToNlohmann(*ours) == reference, "both read the same value");

  const json::Json ordered = json::Json::parse(text);
  for (int indent : {2, -1}) {
    const std::string written = json::Dump(ordered, indent);
    fuzz::Require(json::Json::parse(written) == ordered, "written JSON reads back the same");
    fuzz::Require(written.find_first_of("<>&") == std::string::npos, "HTML characters are escaped");
  }
  return 0;
}
