// Skill files as they come from installed packages: Parse never fails in a way that loses the
// text, and what it reads, written back by FormatFrontmatter, reads back the same.
#include "frontmatter/frontmatter.hpp"
#include "fuzz/fuzz_support.hpp"

using namespace quindle;
using frontmatter::Frontmatter;

namespace {

bool AllValidUtf8(const Frontmatter& fm) {
  for (const std::string* s : {&fm.name, &fm.description, &fm.source, &fm.reviewed}) {
    if (!fuzz::ValidUtf8(*s)) return false;
  }
  for (const auto* list : {&fm.topics, &fm.tags}) {
    for (const std::string& s : *list) {
      if (!fuzz::ValidUtf8(s)) return false;
    }
  }
  return true;
}

}  // namespace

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
  if (block.empty() || !AllValidUtf8(fm)) return 0;
  const frontmatter::ParseOutcome again = frontmatter::Parse(block + "\n" + read.parsed.body);
  fuzz::Require(!again.error, "a written block parses");
  fuzz::Require(again.parsed.fm == fm, "a written block reads back to the same record");
  fuzz::Require(again.parsed.body == read.parsed.body, "the body follows the block unchanged");
  return 0;
}
