#pragma once

// Listings and filters: every read of the registry other than the path lookup, the keyword
// search and the signature. Every skill-returning lookup fills topics, tags and scopes and
// runs in one read snapshot of its own (see Registry::Snapshot).
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "registry/registry.hpp"

namespace quindle::registry {

struct PackageSummary {
  std::string name;
  std::string version;  // "" when the registry holds none
  int64_t public_count = 0;
  int64_t private_count = 0;

  bool operator==(const PackageSummary&) const = default;
};

Result<std::vector<Skill>> AllSkills(Registry& registry);
// The same without their content (left empty), for listings that show only what a skill is.
Result<std::vector<Skill>> AllSkillsWithoutContent(Registry& registry);
Result<std::string> GetSkillContent(Registry& registry,
                                    const std::string& path);  // "" when there is none
Result<std::vector<Skill>> QueryByTopic(Registry& registry, const std::vector<std::string>& topics);
Result<std::vector<Skill>> QueryByTags(Registry& registry, const std::vector<std::string>& tags);
Result<std::vector<Skill>> QueryByPackage(Registry& registry, const std::string& name);
// The skills that pass every filter given (the package when not "", every topic, every tag);
// none when no filter is given. The query engine narrows them by path.
Result<std::vector<Skill>> Query(Registry& registry, const std::string& package_name,
                                 const std::vector<std::string>& topics,
                                 const std::vector<std::string>& tags);
Result<std::vector<std::string>> AllTopics(Registry& registry);
Result<std::vector<std::string>> AllTags(Registry& registry);
Result<std::vector<std::string>> AllScopes(Registry& registry);
Result<std::vector<PackageSummary>> AllPackages(Registry& registry);
Result<int64_t> SkillCount(Registry& registry);
// A number that moves whenever another connection commits to the file ("PRAGMA
// data_version"), so a long-lived reader can tell that a refresh replaced the content.
// Writes through this handle do not move it.
Result<int64_t> DataVersion(Registry& registry);
Result<int64_t> CountMissingNameOrDescription(Registry& registry);

}  // namespace quindle::registry
