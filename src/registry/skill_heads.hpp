#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "registry/registry.hpp"

// Lookups for long-lived readers that hold an index of every skill but never every skill's
// text: the listing columns without content, and one skill's record when it is asked for.
namespace quindle::registry {

struct SkillHead {
  int64_t id = 0;
  std::string path;
  std::string name;
  std::string description;
  std::string package_name;
  std::string package_version;
  std::string visibility;
  std::string source_type;
  std::vector<std::string> scopes;  // in insertion order, as the other lookups return them

  bool operator==(const SkillHead&) const = default;
};

// Every skill by path with its scopes, without content, topics or tags. Reads in one snapshot.
Result<std::vector<SkillHead>> ListSkillHeads(Registry& registry);

// The skill with this path, with content, topics, tags and scopes; nullopt when none has it.
Result<std::optional<Skill>> SkillAtPath(Registry& registry, const std::string& path);

}  // namespace quindle::registry
