#include "scanner/node_resolver.hpp"

#include <filesystem>
#include <map>
#include <system_error>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/platform.hpp"
#include "scanner/node_package.hpp"
#include "scanner/skill_tree.hpp"

namespace quindle::scanner {

namespace {

constexpr std::string_view kPackageJson = "package.json";

Error BoundaryError(const std::string& dir, const Error& e) {
  return e.Wrap("reading boundary package.json at " + dir);
}

std::vector<Dependency> DependencyListOf(const std::map<std::string, std::string>& declared) {
  std::vector<Dependency> out;
  out.reserve(declared.size());
  for (const auto& [name, range] : declared) out.push_back(Dependency{name, range});
  return out;
}

// True when `target`, lexically, is `base` itself or lies below it.
bool Within(const std::string& base, const std::string& target) {
  auto rel = path::Rel(base, target);
  return rel && !path::EscapesUp(*rel);
}

// Whether the export directory `dir` stays inside the package at `root`, both lexically and
// by real path: a link inside an installed package may lead anywhere. A directory that does
// not exist exports nothing and passes.
bool InsidePackage(const std::string& root, const std::string& dir) {
  if (!Within(root, dir)) return false;
  // Real paths in the "/" form on every system, so they compare with the lexical ones.
  const std::optional<std::string> real = platform::RealPath(dir);
  if (!real) return true;
  const std::optional<std::string> real_root = platform::RealPath(root);
  return real_root && Within(*real_root, *real);
}

Error LeavesPackage(const PackageRoot& root, std::string_view dir) {
  return Error{"package " + root.dependency.name + " at " + root.root_rel +
               ": its skill directory " + std::string(dir) +
               " leads outside the package, so it is not read"};
}

}  // namespace

DetectedBoundary NodeResolver::DetectBoundary(const std::string& repo_root,
                                              const std::string& boundary_rel) const {
  DetectedBoundary out;
  const std::string dir = path::Join(repo_root, boundary_rel);
  auto pj = ReadPackageJSON(path::Join(dir, kPackageJson));
  if (!pj) {
    out.errors.push_back(BoundaryError(dir, pj.error()));
    return out;
  }
  Boundary b;
  b.root_rel = path::ToSlash(boundary_rel);
  b.root_abs = dir;
  b.repo_root_abs = repo_root;
  b.dependencies = DependencyListOf(pj->dependencies);
  b.dev_dependencies = DependencyListOf(pj->dev_dependencies);
  out.boundary = std::move(b);
  return out;
}

DependencyList NodeResolver::Dependencies(const Boundary& boundary, DependencyMode mode) const {
  DependencyList out;
  // A std::map keeps the list sorted by name, so scans come out the same on every run.
  std::map<std::string, std::string> merged;
  for (const Dependency& d : boundary.dependencies) merged[d.name] = d.version;
  if (mode == DependencyMode::kDev) {
    for (const Dependency& d : boundary.dev_dependencies) merged[d.name] = d.version;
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
      root.export_declaration = std::move(pj->quindle);
      // Read where it is developed: its files are the repository's own, under their own paths.
      if (!root.workspace_dir.empty()) {
        root.root_abs = path::Join(boundary.repo_root_abs, root.workspace_dir);
      }
      out.roots.push_back(std::move(root));
      break;
    }
  }
  return out;
}

ExportList NodeResolver::Exports(const PackageRoot& root) const {
  ExportList out;
  auto add = [&](std::string_view rel, std::string dir, ExportFormat format) {
    if (!InsidePackage(root.root_abs, dir)) {
      out.errors.push_back(LeavesPackage(root, rel));
      return;
    }
    out.exports.push_back(PackageExport{std::move(dir), format});
  };
  // Without a "quindle" key, a package that ships Agent Skills the ways packages do exports
  // them: skills/<name>/SKILL.md folders (or, built, dist/skills/<name>/SKILL.md), and a
  // SKILL.md at its root. With one, the key decides.
  if (!root.export_declaration) {
    for (std::string_view rel : {"skills", "dist/skills"}) {
      std::string dir = path::Join(root.root_abs, rel);
      if (!HasSkillFolders(dir)) continue;
      add(rel, std::move(dir), ExportFormat::kSkillFolders);
      break;
    }
    if (IsSkillFolder(root.root_abs)) add(".", root.root_abs, ExportFormat::kSkillFolder);
    return out;
  }
  QuindleExport e = ParseQuindleExport(root.export_declaration);
  if (!e.exports) return out;
  add(e.dir, path::Join(root.root_abs, e.dir), ExportFormat::kQuindleExport);
  return out;
}

MemberList NodeResolver::Members(const Boundary& boundary) const {
  MemberList out;
  if (auto pj = ReadPackageJSON(path::Join(boundary.root_abs, kPackageJson))) {
    out.patterns = std::move(pj->workspaces);
  }
  auto pnpm = ReadPnpmWorkspace(boundary.root_abs);
  if (!pnpm) {
    out.errors.push_back(pnpm.error());
  } else {
    for (std::string& p : *pnpm) out.patterns.push_back(std::move(p));
  }
  return out;
}

std::optional<PackageRoot> NodeResolver::OwnPackage(const Boundary& boundary) const {
  auto pj = ReadPackageJSON(path::Join(boundary.root_abs, kPackageJson));
  if (!pj) return std::nullopt;
  PackageRoot root;
  const std::string rel = path::Clean(path::ToSlash(boundary.root_rel));
  root.root_rel = rel;
  root.root_abs = boundary.root_abs;
  root.dependency = Dependency{pj->name, pj->version};
  root.workspace_dir = rel;
  root.export_declaration = std::move(pj->quindle);
  return root;
}

}  // namespace quindle::scanner
