#pragma once

// Linking a whole scan read the plain way (see scanner/scan_test_util.hpp), for tests.
#include <string>
#include <vector>

#include "linker/linker.hpp"
#include "scanner/scan_test_util.hpp"

namespace quindle::linker {

// A scanned skill with the path scopes in which it applies, in the order first linked.
struct LinkedSkill : scanner::SkillFile {
  std::vector<std::string> scopes;
};

inline SkillKey KeyOf(const scanner::SkillFile& skill) {
  using scanner::Visibility;
  const Visibility visibility = skill.visibility == "public"    ? Visibility::kPublic
                                : skill.visibility == "private" ? Visibility::kPrivate
                                                                : Visibility::kRepo;
  return SkillKey{skill.rel_path,     skill.is_test,      skill.rules,
                  skill.vendored,     visibility,         skill.dependency_boundary,
                  skill.package_root, skill.workspace_dir};
}

// Repository skills then dependency skills, each group de-duplicated by path and given its
// scopes.
inline std::vector<LinkedSkill> Link(const Linker& linker, const scanner::ScanResult& result) {
  const auto& repo = result.repo_skills;
  const auto& deps = result.dep_skills;
  const Links links = linker.LinkKeys(
      repo.size(), [&](size_t i) { return KeyOf(repo[i]); }, deps.size(),
      [&](size_t i) { return KeyOf(deps[i]); }, result.members);
  std::vector<LinkedSkill> linked;
  for (const LinkRef& ref : links.skills) {
    const auto& from = ref.dependency ? deps : repo;
    linked.push_back(LinkedSkill{from[ref.index], links.scope_lists[ref.scopes]});
  }
  return linked;
}

}  // namespace quindle::linker
