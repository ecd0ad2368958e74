#include "scanner/node_resolver.hpp"

#include <map>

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
  b.manifests.push_back(Manifest{path::ToSlash(path::Join(boundary_rel, kPackageJson)),
                                 std::string(kManifestPackageJson)});
  out.boundary = std::move(b);
  return out;
}

DependencyList NodeResolver::Dependencies(const Boundary& boundary,
                                          const DependencyMode& mode) const {
  DependencyList out;
  auto pj = ReadPackageJSON(path::Join(boundary.root_abs, kPackageJson));
  if (!pj) {
    out.errors.push_back(BoundaryError(boundary.root_abs, pj.error()));
    return out;
  }
  // A std::map keeps the list sorted by name, so scans come out the same on every run.
  std::map<std::string, std::string> merged = pj->dependencies;
  if (mode == "dev") {
    for (const auto& [name, range] : pj->dev_dependencies) merged[name] = range;
  }
  for (const auto& [name, range] : merged) {
    out.dependencies.push_back(
        Dependency{std::string(kSourceNpmPackage), name, range, true, boundary.root_rel});
  }
  return out;
}

PackageRootList NodeResolver::ResolvePackageRoots(
    const Boundary& boundary, const std::vector<Dependency>& dependencies) const {
  PackageRootList out;
  const std::string node_modules = FindNodeModules(boundary.root_abs);
  for (const Dependency& dep : dependencies) {
    const std::string dir = path::Join(node_modules, dep.name);
    // Real package names never climb out ("../x") or name node_modules itself; such a key
    // in a package.json must not make us read an arbitrary directory's files.
    if (dir == node_modules || !Within(node_modules, dir)) continue;
    auto pj = ReadPackageJSON(path::Join(dir, kPackageJson));
    if (!pj) continue;
    PackageRoot root;
    if (auto rel = path::Rel(boundary.repo_root_abs, dir)) root.root_rel = path::ToSlash(*rel);
    root.root_abs = dir;
    root.dependency = dep;
    root.dependency.name = pj->name;
    root.dependency.version = pj->version;
    out.roots.push_back(std::move(root));
  }
  return out;
}

ExportList NodeResolver::Exports(const PackageRoot& root) const {
  ExportList out;
  auto pj = ReadPackageJSON(path::Join(root.root_abs, kPackageJson));
  if (!pj) return out;
  QuindleExport e = ParseQuindleExport(pj->quindle);
  if (!e.exports) return out;
  const std::string dir = path::Join(root.root_abs, e.dir);
  // An installed package is someone else's code: its export may not point the scan at files
  // outside the package ("../../.ssh").
  if (!Within(root.root_abs, dir)) return out;
  out.exports.push_back(PackageExport{dir, std::string(kFormatLegacyQuindleDir)});
  return out;
}

}  // namespace quindle::scanner
