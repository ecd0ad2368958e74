#pragma once

// The vocabulary counted by the database instead of over loaded skills.
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "registry/registry.hpp"

namespace quindle::registry {

// How often each topic, tag and package occurs over the whole registry: what a vocabulary
// lists, counted by the database instead of over loaded skills.
struct NameCount {
  std::string name;
  int64_t count = 0;

  bool operator==(const NameCount&) const = default;
};
struct PackageCount {
  std::string name;
  std::string version;  // of the package's first skill by path
  int64_t count = 0;

  bool operator==(const PackageCount&) const = default;
};
struct VocabularyCounts {
  std::vector<NameCount> topics;  // by name in byte order; a topic listed twice counts twice
  std::vector<NameCount> tags;
  std::vector<PackageCount> packages;  // skills without a package are not counted here
  int64_t total_skills = 0;
};

// The counts of every topic, tag and package, equal to tallying the lists of AllSkills in
// path order, read in one snapshot without loading a single skill.
Result<VocabularyCounts> CountVocabulary(Registry& registry);

}  // namespace quindle::registry
