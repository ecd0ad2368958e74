#pragma once

#include <string>
#include <vector>

#include "registry/registry.hpp"

// A synthetic registry the size of a large monorepo, for the benchmarks.
namespace quindle::bench {

// `count` skills with a few topics, tags and scopes each. Scopes mix the kinds the path
// lookup treats differently: one in a hundred universal ("**"), about half prefix
// ("packages/pN/**") and the rest globs ("packages/pN/src/**/*.ts", "{apps,packages}/pN/**",
// "**/*.test.ts"...).
std::vector<registry::Skill> GenerateSkills(int count);

// Replaces the registry's content with `skills` in one transaction; returns false on error.
bool Load(registry::Registry& registry, const std::vector<registry::Skill>& skills);

}  // namespace quindle::bench
