// Skill files as they come from installed packages: Parse never fails in a way that loses the
// text, and what it reads, written back by FormatFrontmatter, reads back the same.
#include "frontmatter/frontmatter.hpp"
#include "fuzz/frontmatter_support.hpp"
#include "fuzz/fuzz_support.hpp"

using namespace quindle;
using frontmatter::Frontmatter;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::AsText(data, size);
  const frontmatter::ParseOutcome read = frontmatter::Parse(input);
  if (read.error) {
    fuzz::Require(read.parsed.body == input, "a block that does not decode keeps the whole text");
    fuzz::Require(read.parsed.fm == Frontmatter{}, "a block that does not decode gives no record");
    return 0;
  }
  const Frontmatter& fm = read.parsed.fm;
  const std::string block = frontmatter::FormatFrontmatter(fm);
  // The zero record writes no block, and a body alone may itself start with one.
  if (block.empty() || !fuzz::AllValidUtf8(fm)) return 0;
  fuzz::RequireReadsBack(block, fm, read.parsed.body);
  return 0;
}
