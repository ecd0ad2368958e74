#pragma once

#include <string>
#include <string_view>

#include "frontmatter/frontmatter.hpp"
#include "fuzz/fuzz_support.hpp"

// What the frontmatter targets share: a block that FormatFrontmatter writes reads back to the
// record it was written from, whenever every value of that record is valid UTF-8.
namespace quindle::fuzz {

inline bool AllValidUtf8(const frontmatter::Frontmatter& fm) {
  for (const std::string* s : {&fm.name, &fm.description, &fm.source, &fm.reviewed}) {
    if (!ValidUtf8(*s)) return false;
  }
  for (const auto* list : {&fm.topics, &fm.tags}) {
    for (const std::string& s : *list) {
      if (!ValidUtf8(s)) return false;
    }
  }
  return true;
}

// `block`, written for `fm`, followed by a line break and `body`, parses back to both.
inline void RequireReadsBack(const std::string& block, const frontmatter::Frontmatter& fm,
                             std::string_view body) {
  const frontmatter::ParseOutcome read = frontmatter::Parse(block + "\n" + std::string(body));
  Require(!read.error, "a written block parses");
  Require(read.parsed.fm == fm, "a written block reads back to the same record");
  Require(read.parsed.body == body, "the body follows the block unchanged");
}

}  // namespace quindle::fuzz
