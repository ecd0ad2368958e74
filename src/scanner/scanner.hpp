#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "config/config.hpp"
#include "scanner/node_resolver.hpp"
#include "scanner/plan.hpp"
#include "scanner/skill_tree.hpp"
#include "scanner/types.hpp"

namespace quindle::scanner {

// Skill files larger than this are reported as a problem instead of being read: skills are
// meant to be loaded into an agent's context, and a runaway file must not exhaust memory.
inline constexpr size_t kMaxSkillFileBytes = size_t{8} * 1024 * 1024;

// The package ecosystems searched by default: one NodeResolver.
std::vector<std::shared_ptr<Resolver>> DefaultResolvers();

// Finds every skill of a repository: the files its rules name (one by one, as
// directories or as patterns), the skills vendored under quindle/vendor/, and the files that
// installed packages behind its dependency boundaries export.
class Scanner {
 public:
  static Scanner New(std::string repo_root, config::Config config, bool include_dev);
  static Scanner NewWithResolvers(std::string repo_root, config::Config config, bool include_dev,
                                  std::vector<std::shared_ptr<Resolver>> resolvers);

  // The scan without reading a file: every file to read and every problem met, in the order
  // the scan meets them (see ScanPlan). With `helpers`, that many more threads check the rules'
  // entries.
  ScanPlan Plan(size_t helpers = 0) const;

  const std::string& repo_root() const { return repo_root_; }
  const config::Config& config() const { return config_; }
  const std::vector<std::shared_ptr<Resolver>>& resolvers() const { return resolvers_; }
  bool include_dev() const { return include_dev_; }

 private:
  Scanner(std::string repo_root, config::Config config,
          std::vector<std::shared_ptr<Resolver>> resolvers, bool include_dev);

  void PlanDependencyBoundaries(ScanPlan& plan, size_t helpers) const;
  // Plans the boundary at `boundary_rel` unless `scanned` holds it already, then the members it
  // declares.
  void PlanDependencyBoundary(const std::string& boundary_rel, std::set<std::string>& scanned,
                              ScanPlan& plan, size_t helpers) const;
  void PlanMembers(const std::vector<std::string>& dirs, std::set<std::string>& scanned,
                   ScanPlan& plan, size_t helpers) const;
  // The packages in order, as PlanPackage one by one would, spread over `helpers` threads
  // besides the calling one.
  void PlanPackages(const Resolver& resolver, const Boundary& boundary,
                    const std::vector<PackageRoot>& roots, ScanPlan& plan, size_t helpers) const;
  void PlanPackage(const Resolver& resolver, const Boundary& boundary, const PackageRoot& root,
                   ScanPlan& plan) const;
  void PlanQuindleDir(const std::string& dir, const Provenance& base, ScanPlan& plan,
                      const std::string& real_package) const;
  void PlanSkillFolders(const std::string& dir, const Provenance& base, ScanPlan& plan,
                        const std::string& real_package) const;
  // Plans every file a walk of `dir` gives (see WalkSkillFiles) that `take` keeps, with
  // `provenance`. A link to a file whose real path lies outside `real_package` (when not
  // empty) is reported instead.
  void PlanWalk(const std::string& dir, const DirFilter& enter, const Provenance& provenance,
                ScanPlan& plan, const FileFilter& take = {},
                const std::string& real_package = "") const;

  std::string repo_root_;
  config::Config config_;
  std::vector<std::shared_ptr<Resolver>> resolvers_;
  bool include_dev_ = false;
};

}  // namespace quindle::scanner
