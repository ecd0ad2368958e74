// Records as get and import build them from user input (topics and tags from the command
// line, a source address, a description): FormatFrontmatter writes a block that Parse reads
// back to the same record. Input: the six fields separated by 0xFF bytes (which never occur
// in UTF-8), list items separated by 0xFE.
#include "frontmatter/frontmatter.hpp"
#include "fuzz/frontmatter_support.hpp"
#include "fuzz/fuzz_support.hpp"

using namespace quindle;
using frontmatter::Frontmatter;

namespace {

std::vector<std::string> Items(std::string_view field) {
  std::vector<std::string> out;
  if (field.empty()) return out;
  for (std::string_view item : fuzz::Fields(field, '\xfe')) out.emplace_back(item);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string_view> f = fuzz::Fields(fuzz::AsText(data, size), '\xff');
  f.resize(6);
  Frontmatter fm;
  fm.name = f[0];
  fm.description = f[1];
  fm.topics = Items(f[2]);
  fm.tags = Items(f[3]);
  fm.source = f[4];
  fm.reviewed = f[5];
  if (!fuzz::AllValidUtf8(fm)) return 0;
  const std::string block = frontmatter::FormatFrontmatter(fm);
  if (fm == Frontmatter{}) {
    fuzz::Require(block.empty(), "the zero record writes no block");
    return 0;
  }
  fuzz::RequireReadsBack(block, fm, "body\n");
  return 0;
}
