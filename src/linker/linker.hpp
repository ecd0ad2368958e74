#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.hpp"
#include "scanner/types.hpp"

namespace quindle::linker {

// What linking reads of one scanned skill: never its text, so a refresh can link the skills
// of a scan before it has read them.
struct SkillKey {
  std::string_view rel_path;
  bool is_test = false;
  // Repository skills.
  std::span<const size_t> rules;
  bool vendored = false;
  // Dependency skills.
  scanner::Visibility visibility = scanner::Visibility::kRepo;
  std::string_view dependency_boundary;
  std::string_view package_root;
  std::string_view workspace_dir;
};

// One linked skill by reference: which scanned skill it keeps and where it applies.
struct LinkRef {
  bool dependency = false;  // into the dependency skills, else the repository skills
  size_t index = 0;
  size_t scopes = 0;  // into Links::scope_lists
};

struct Links {
  std::vector<LinkRef> skills;  // repository skills, then dependency skills
  // The distinct scope lists, each stored once: most skills share one with many others.
  std::vector<std::vector<std::string>> scope_lists;
};

class Linker {
 public:
  // Keeps only what linking reads of the configuration's rules.
  static Linker New(const config::Config& config);

  // Repository skills then dependency skills, each group de-duplicated by path and given its
  // scopes, as references into the two lists of scanned skills, whose keys `repo` and `dep`
  // give by index. A dependency skill whose path is a repository skill's (a workspace member's
  // skill that a rule lists too) is that skill: it adds its scopes to it and is not linked
  // again. `members` are the boundaries the scan found besides those the rules name, each with
  // its scope. The keys' strings must outlive the call.
  using KeyAt = std::function<SkillKey(size_t index)>;
  Links LinkKeys(size_t repo_count, const KeyAt& repo, size_t dep_count, const KeyAt& dep,
                 std::span<const scanner::MemberBoundary> members = {}) const;

 private:
  // What linking reads of a rule: a skill list can hold every skill of the repository, and
  // the linker has no use for it.
  struct RuleScope {
    std::string scope;
    std::string dependency_boundary;
  };

  explicit Linker(const config::Config& config);

  std::vector<RuleScope> rules_;
};

}  // namespace quindle::linker
