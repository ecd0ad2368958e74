#pragma once

#include <string>
#include <string_view>

// The frontmatter keys of a skill that its record does not hold (license, allowed-tools,
// metadata, ...), as their author wrote them, so that a rebuilt frontmatter can keep them.
namespace quindle::intake {

// The lines of every top-level frontmatter entry of `content` whose key is not one of the
// six fields of the record, in source order, each line ended by "\n"; a block value (an
// indented map, a list, a folded text) comes with its key. Blank and comment lines that end
// an entry are left out. Empty when there are none, when the content has no block, or when
// the block does not parse or is not laid out one entry per line (a flow mapping).
std::string ExtraKeys(std::string_view content);

}  // namespace quindle::intake
