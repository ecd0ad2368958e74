#pragma once

// Path-scoped lookup: which skills apply to a repository-relative path.
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "registry/registry.hpp"

namespace quindle::registry {

// The skills whose scopes cover a repository-relative path, by path; none for "".
Result<std::vector<Skill>> QueryByPath(Registry& registry, const std::string& path);
// The skills with a scope that covers every path, by path.
Result<std::vector<Skill>> UniversalSkills(Registry& registry);

}  // namespace quindle::registry
