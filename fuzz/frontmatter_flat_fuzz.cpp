// The frontmatter fast path against the YAML decoder: whenever ParseFlat accepts a block, the
// decoder must accept it too and decode exactly the same record. Blocks the fast path refuses
// are the decoder's alone and prove nothing here. Each input is also tried with CRLF line ends.
#include <cstdio>

#include "base/text.hpp"
#include "frontmatter/flat.hpp"
#include "fuzz/fuzz_support.hpp"

using namespace quindle;
using frontmatter::Frontmatter;

namespace {

void Print(const char* label, const Frontmatter& fm) {
  auto list = [](const std::vector<std::string>& items) {
    std::string out = "[";
    for (const std::string& item : items) out += text::Quote(item) + " ";
    return out + "]";
  };
  std::fprintf(stderr, "%s: name=%s description=%s topics=%s tags=%s source=%s reviewed=%s\n",
               label, text::Quote(fm.name).c_str(), text::Quote(fm.description).c_str(),
               list(fm.topics).c_str(), list(fm.tags).c_str(), text::Quote(fm.source).c_str(),
               text::Quote(fm.reviewed).c_str());
}

// Whenever the fast path reads `yaml_text`, the YAML decoder reads it to the same record.
void RequireAgreement(std::string_view yaml_text) {
  const std::optional<Frontmatter> flat = frontmatter::ParseFlat(yaml_text);
  if (!flat) return;
  const Result<Frontmatter> full = frontmatter::DecodeYaml(yaml_text);
  if (!full || *full != *flat) {
    std::fprintf(stderr, "on %s\n", text::Quote(yaml_text).c_str());
    Print("fast path", *flat);
    if (full) Print("yaml", *full);
    if (!full) std::fprintf(stderr, "yaml: error %s\n", full.error().message.c_str());
  }
  fuzz::Require(full.has_value(), "a block the fast path reads, the YAML decoder reads");
  fuzz::Require(*full == *flat, "the fast path reads a block as the YAML decoder does");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view yaml_text = fuzz::AsText(data, size);
  RequireAgreement(yaml_text);
  // The same block from a file with CRLF line ends, which mutation alone seldom makes.
  RequireAgreement(text::ReplaceAll(yaml_text, "\n", "\r\n"));
  return 0;
}
