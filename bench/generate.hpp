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

// The text of a skill file as the end-to-end benchmarks' repositories hold them, for the
// frontmatter benchmarks. kFlat: name, description, topics and tags on one line each. The
// other shapes are Agent Skills frontmatter: name, description, license and a nested
// metadata: block; kFolded has its description folded over two lines, kTools adds a block list
// of allowed tools.
enum class SkillShape { kFlat, kMetadata, kFolded, kTools };
std::string SkillFileText(int i, SkillShape shape);

// Replaces the registry's content with `skills` in one transaction; returns false on error.
bool Load(registry::Registry& registry, const std::vector<registry::Skill>& skills);

}  // namespace quindle::bench
