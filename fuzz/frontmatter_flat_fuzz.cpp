// Differential fuzz target for the frontmatter fast path: whenever ParseFlat accepts a block,
// the YAML decoder must accept it too and decode exactly the same record. Inputs the fast path
// refuses are the decoder's alone and prove nothing here.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text.hpp"
#include "frontmatter/flat.hpp"

namespace {

using quindle::frontmatter::Frontmatter;

void Print(const char* label, const Frontmatter& fm) {
  auto list = [](const std::vector<std::string>& items) {
    std::string out = "[";
    for (const std::string& item : items) out += quindle::text::Quote(item) + " ";
    return out + "]";
  };
  std::fprintf(stderr, "%s: name=%s description=%s topics=%s tags=%s source=%s reviewed=%s\n",
               label, quindle::text::Quote(fm.name).c_str(),
               quindle::text::Quote(fm.description).c_str(), list(fm.topics).c_str(),
               list(fm.tags).c_str(), quindle::text::Quote(fm.source).c_str(),
               quindle::text::Quote(fm.reviewed).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view yaml_text(reinterpret_cast<const char*>(data), size);
  const std::optional<Frontmatter> flat = quindle::frontmatter::ParseFlat(yaml_text);
  if (!flat) return 0;
  const auto full = quindle::frontmatter::DecodeYaml(yaml_text);
  if (full && *full == *flat) return 0;
  std::fprintf(stderr, "fast path and YAML decoder disagree on %s\n",
               quindle::text::Quote(yaml_text).c_str());
  Print("fast", *flat);
  if (full) {
    Print("yaml", *full);
  } else {
    std::fprintf(stderr, "yaml: error %s\n", full.error().message.c_str());
  }
  std::abort();
}
