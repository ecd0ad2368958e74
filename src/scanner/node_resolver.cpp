#include "scanner/node_resolver.hpp"

#include <map>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "scanner/node_package.hpp"

namespace quindle::scanner {

namespace {

constexpr std::string_view kPackageJson = "package.json";

Error BoundaryError(const std::string& dir, const Error& e) {
  return e.Wrap("reading boundary package.json at " + dir);
}

// True when `target`, lexically, is `base` itself or lies below it.
bool Within(const std::string& base, const std::string& target) {
  auto rel = path::Rel(base, target);
  return rel && !path::EscapesUp(*rel);
}

}  // namespace

DetectedBoundary NodeResolver::DetectBoundary(const std::string& repo_root,
                                              const std::string& boundary_rel) const {
  DetectedBoundary out;
  const std::string dir = path::Join(repo_root, boundary_rel);
  if (auto pj = ReadPackageJSON(path::Join(dir, kPackageJson)); !pj) {
    out.errors.push_back(BoundaryError(dir, pj.error()));
    return out;
  }
  Boundary b;
  b.root_rel = path::ToSlash(boundary_rel);
  b.root_abs = dir;
  b.repo_root_abs = repo_root;
  out.boundary = std::move(b);
  return out;
}

DependencyList NodeResolver::Dependencies(const Boundary& boundary, DependencyMode mode) const {
  DependencyList out;
  auto pj = ReadPackageJSON(path::Join(boundary.root_abs, kPackageJson));
  if (!pj) {
    out.errors.push_back(BoundaryError(boundary.root_abs, pj.error()));
    return out;
  }
  // A std::map keeps the list sorted by name, so scans come out the same on every run.
  std::map<std::string, std::string> merged = pj->dependencies;
  if (mode == DependencyMode::kDev) {
    for (const auto& [name, range] : pj->dev_dependencies) merged[name] = range;
  }
  for (const auto& [name, range] : merged) {
    out.dependencies.push_back(Dependency{name, range});
  }
  return out;
}

PackageRootList NodeResolver::ResolvePackageRoots(
    const Boundary& boundary, const std::vector<Dependency>& dependencies) const {
  PackageRootList out;
  const std::vector<std::string> searched =
      NodeModulesDirs(boundary.root_abs, boundary.repo_root_abs);
  for (const Dependency& dep : dependencies) {
    // The nearest node_modules that holds the package wins, as in Node.js: a workspace member
    // with a node_modules of its own still finds the packages hoisted to the root.
    for (const std::string& node_modules : searched) {
      const std::string dir = path::Join(node_modules, dep.name);
      // Real package names never climb out ("../x") or name node_modules itself; such a key
      // in a package.json must not make us read an arbitrary directory's files.
      if (dir == node_modules || !Within(node_modules, dir)) break;
      // The first node_modules holding the package's directory decides, even when its
      // package.json turns out broken.
      if (fs::StatKind(dir) != fs::Kind::kDir) continue;
      auto pj = ReadPackageJSON(path::Join(dir, kPackageJson));
      if (!pj) break;
      PackageRoot root;
      if (auto rel = path::Rel(boundary.repo_root_abs, dir)) root.root_rel = path::ToSlash(*rel);
      root.root_abs = dir;
      root.dependency = dep;
      root.dependency.name = pj->name;
      root.dependency.version = pj->version;
      root.workspace_dir = DevelopedIn(dir, boundary.repo_root_abs).value_or("");
      out.roots.push_back(std::move(root));
      break;
    }
  }
  return out;
}

ExportList NodeResolver::Exports(const PackageRoot& root) const {
  ExportList out;
  auto pj = ReadPackageJSON(path::Join(root.root_abs, kPackageJson));
  if (!pj) return out;
  // Without a "quindle" key, a package that ships Agent Skills folders the common way
  // (skills/<name>/SKILL.md) exports them; with one, the key decides.
  if (!pj->quindle) {
    const std::string skills = path::Join(root.root_abs, "skills");
    if (HasSkillFolders(skills)) {
      out.exports.push_back(PackageExport{skills, std::string(kFormatSkillFolders)});
    }
    return out;
  }
  QuindleExport e = ParseQuindleExport(pj->quindle);
  if (!e.exports) return out;
  const std::string dir = path::Join(root.root_abs, e.dir);
  // An installed package is someone else's code: its export may not point the scan at files
  // outside the package ("../../.ssh").
  if (!Within(root.root_abs, dir)) return out;
  out.exports.push_back(PackageExport{dir, std::string(kFormatQuindleExport)});
  return out;
}

}  // namespace quindle::scanner
