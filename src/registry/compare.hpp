#pragma once

#include "base/result.hpp"
#include "registry/registry.hpp"

// Comparisons between two registries beyond their signatures.
namespace quindle::registry {

// Whether `a` and `b` list the same skill paths with the same name and description each:
// what the catalogue, search and MCP resources show of a skill, and what the signature leaves
// out. Reads both in path order, one row of each at a time, each in its own snapshot; the
// first database error is returned unchanged.
Result<bool> SameNamesAndDescriptions(Registry& a, Registry& b);

}  // namespace quindle::registry
