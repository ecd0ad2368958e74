#pragma once

#include <optional>
#include <string_view>

#include "base/result.hpp"
#include "frontmatter/frontmatter.hpp"

// Most frontmatter blocks are a few keys with simple values: plain or simply quoted scalars,
// flow lists of them, and in Agent Skills a nested metadata: block, a block list of allowed
// tools or a description folded over lines. Reading those needs no YAML library, and with
// thousands of skills the library is most of the cost of a refresh.
namespace quindle::frontmatter {

// Decodes a block that lies wholly inside that simple subset, with exactly the result the
// YAML decoder gives for it: block mappings and sequences of simple scalars at any depth,
// "|", ">", "|-" and ">-" block scalars, plain scalars continued on more indented lines.
// Anything else (comments after values, anchors, tags, escapes, explicit indentation, kept
// final line breaks, multi-line quoted scalars, duplicate keys, a value of the wrong kind, an
// empty document, tabs and unusual characters) yields nullopt and must go to the YAML decoder,
// which alone reports errors.
std::optional<Frontmatter> ParseFlat(std::string_view yaml_text);

}  // namespace quindle::frontmatter
