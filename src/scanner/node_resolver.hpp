#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "scanner/types.hpp"

namespace quindle::scanner {

struct DetectedBoundary {
  std::optional<Boundary> boundary;  // nullopt when the directory is no project of this kind
  std::vector<Error> errors;
};

struct DependencyList {
  std::vector<Dependency> dependencies;
  std::vector<Error> errors;
};

struct PackageRootList {
  std::vector<PackageRoot> roots;
  std::vector<Error> errors;
};

struct ExportList {
  std::vector<PackageExport> exports;
  std::vector<Error> errors;
};

struct MemberList {
  // Patterns of member directories relative to the boundary ("packages/*"); a leading "!"
  // leaves out what it matches.
  std::vector<std::string> patterns;
  std::vector<Error> errors;
};

// One package ecosystem. The scanner asks it, per dependency boundary, whether the directory
// is one of its projects, which packages the project depends on, where they are installed and
// which of them export skills. Problems come back beside the results; none is thrown.
class Resolver {
 public:
  virtual ~Resolver() = default;

  // The direct dependencies of the boundary; DependencyMode::kDev adds development ones.
  virtual DependencyList Dependencies(const Boundary& boundary, DependencyMode mode) const = 0;
  // The boundary at `boundary_rel` below `repo_root`, if it is a project of this ecosystem.
  virtual DetectedBoundary DetectBoundary(const std::string& repo_root,
                                          const std::string& boundary_rel) const = 0;
  // The skill exports of one installed package. Called for several packages at once, from
  // several threads.
  virtual ExportList Exports(const PackageRoot& root) const = 0;
  // The ecosystem's name, e.g. "node".
  virtual std::string Name() const = 0;
  // The installed packages of the dependencies, in the given order; missing ones are left out.
  virtual PackageRootList ResolvePackageRoots(
      const Boundary& boundary, const std::vector<Dependency>& dependencies) const = 0;
  // The workspace members that the boundary declares, when it is a workspace root.
  virtual MemberList Members(const Boundary& /*boundary*/) const { return {}; }
  // The boundary as a package of its own, developed where it lies, so that the skills it ships
  // are found too; nothing when it is no package.
  virtual std::optional<PackageRoot> OwnPackage(const Boundary& /*boundary*/) const { return {}; }
};

// Node.js projects: a boundary is a directory with a package.json, its packages live in the
// node_modules directories at and above it (within the repository), and a package opts in
// with the "quindle" key of its own package.json or ships skills/<name>/SKILL.md folders. It
// has no state.
class NodeResolver final : public Resolver {
 public:
  // Lists `dependencies` and, in DependencyMode::kDev, `devDependencies` (which win for a name in
  // both), sorted by name, as DetectBoundary read them from the package.json. Never an error.
  DependencyList Dependencies(const Boundary& boundary, DependencyMode mode) const override;
  // Found when the directory holds a readable, well-formed package.json, whose declared
  // dependencies the boundary then carries; otherwise not found with "reading boundary
  // package.json at <dir>: ...".
  DetectedBoundary DetectBoundary(const std::string& repo_root,
                                  const std::string& boundary_rel) const override;
  // One kQuindleExport export when the package opts in and its export directory stays inside
  // the package. Without a "quindle" key: a kSkillFolders export of skills/ when it holds
  // <name>/SKILL.md folders, else of dist/skills/ when that does, and a kSkillFolder export of
  // the package itself when its root holds a SKILL.md. Goes by the declaration that
  // ResolvePackageRoots took from the package's package.json, without reading it again. An
  // export directory whose real path leaves the package's (through "..", or a link) is refused
  // with an error naming it.
  ExportList Exports(const PackageRoot& root) const override;
  std::string Name() const override { return "node"; }
  // Each dependency as Node.js finds it, in the nearest node_modules at or above the boundary
  // (past the repository root) that holds a readable package.json for it, with the installed
  // name and version and its "quindle" value. A package that links into the repository (a
  // workspace member, a "file:" dependency) carries the directory it is developed in and is
  // read there, so its files have the paths they have in the repository. A dependency that is
  // not installed, whose
  // package.json is broken or whose name would lead out of node_modules is skipped without an
  // error.
  PackageRootList ResolvePackageRoots(const Boundary& boundary,
                                      const std::vector<Dependency>& dependencies) const override;
  // "workspaces" of the boundary's package.json, then the "packages" of a pnpm-workspace.yaml
  // beside it.
  MemberList Members(const Boundary& boundary) const override;
  // The boundary's package.json as a package developed at the boundary.
  std::optional<PackageRoot> OwnPackage(const Boundary& boundary) const override;
};

}  // namespace quindle::scanner
