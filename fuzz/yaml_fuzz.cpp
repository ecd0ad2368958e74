// The YAML reader under every YAML input (configuration, frontmatter): any text parses or
// fails with an error, within the memory limit that `make fuzz` sets for this target (an
// alias bomb must be refused, not expanded), and every decoder copes with every node.
#include "base/yaml.hpp"
#include "fuzz/fuzz_support.hpp"

using namespace quindle;

namespace {

void DecodeAll(const yaml::Node& n, size_t depth) {
  std::string s;
  int64_t i = 0;
  std::vector<std::string> list;
  (void)yaml::DecodeString(n, s);
  (void)yaml::DecodeInt(n, i);
  (void)yaml::DecodeStringList(n, list);
  (void)n.ShortTag();
  if (depth > 64) return;
  if (n.kind == yaml::Node::Kind::kMap) (void)yaml::CheckDuplicateKeys(n);
  for (const yaml::Node& item : n.items) DecodeAll(item, depth + 1);
  for (const auto& [key, value] : n.entries) {
    DecodeAll(key, depth + 1);
    DecodeAll(value, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto doc = yaml::ParseFirstDocument(fuzz::AsText(data, size));
  if (!doc) {
    fuzz::Require(doc.error().message.starts_with("yaml: "), "errors say they come from YAML");
    return 0;
  }
  if (*doc) DecodeAll(**doc, 0);
  return 0;
}
