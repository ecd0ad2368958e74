#include "scanner/scanner.hpp"

#include <set>
#include <utility>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "frontmatter/frontmatter.hpp"
#include "scanner/entries.hpp"

namespace quindle::scanner {

namespace {


void Append(std::vector<Error>& to, std::vector<Error> from) {
  for (Error& e : from) to.push_back(std::move(e));
}

}  // namespace

std::vector<std::shared_ptr<Resolver>> DefaultResolvers() {
  return {std::make_shared<NodeResolver>()};
}

Result<std::optional<SkillFile>> ReadSkillFile(const std::string& abs_path,
                                               const std::string& rel_path,
                                               const Provenance& provenance) {
  auto content = fs::ReadRegularFile(abs_path, kMaxSkillFileBytes);
  if (!content) {
    if (fs::IsNotExist(content.error())) return std::nullopt;
    return Forward(content);
  }
  // Markdown never holds NUL bytes; a file that does is binary data with a .md name, and
  // storing it would only put garbage in front of agents.
  if (content->find('\0') != std::string::npos) return Fail("binary file (contains NUL bytes)");
  frontmatter::ParseOutcome parsed = frontmatter::Parse(*content);
  if (parsed.error) return std::unexpected(parsed.error->Wrap("parsing frontmatter"));
  SkillFile skill;
  skill.abs_path = abs_path;
  skill.rel_path = rel_path;
  skill.package_name = provenance.package_name;
  skill.package_version = provenance.package_version;
  skill.visibility = provenance.visibility;
  skill.source_type = provenance.source_type;
  skill.frontmatter = std::move(parsed.parsed.fm);
  skill.body = std::move(parsed.parsed.body);
  // An Agent Skills folder is named after its directory; its SKILL.md often says so only there.
  if (skill.frontmatter.name.empty() && path::Base(abs_path) == validator::kSkillFileName) {
    skill.frontmatter.name = path::Base(path::Dir(abs_path));
  }
  if (rel_path.size() >= validator::kTestSuffix.size() && rel_path.ends_with(validator::kTestSuffix)) {
    skill.is_test = true;
    skill.test_for = rel_path.substr(0, rel_path.size() - validator::kTestSuffix.size()) + ".md";
  }
  skill.dependency_boundary = provenance.dependency_boundary;
  skill.package_root = provenance.package_root;
  skill.workspace_dir = provenance.workspace_dir;
  return skill;
}

Scanner::Scanner(std::string repo_root, config::Config config,
                 std::vector<std::shared_ptr<Resolver>> resolvers, bool include_dev)
    : repo_root_(std::move(repo_root)),
      config_(std::move(config)),
      resolvers_(std::move(resolvers)),
      include_dev_(include_dev) {}

Scanner Scanner::New(std::string repo_root, config::Config config, bool include_dev) {
  return NewWithResolvers(std::move(repo_root), std::move(config), include_dev, DefaultResolvers());
}

Scanner Scanner::NewWithResolvers(std::string repo_root, config::Config config, bool include_dev,
                                  std::vector<std::shared_ptr<Resolver>> resolvers) {
  return Scanner(std::move(repo_root), std::move(config), std::move(resolvers), include_dev);
}

Result<ScanResult> Scanner::Scan() const {
  ScanResult result;
  ScanRepoSkills(result);
  ScanDependencyBoundaries(result);
  return result;
}

void Scanner::ScanDependencyBoundaries(ScanResult& result) const {
  // Joining cleans, so "packages/app", "packages/app/" and "./packages/app" are scanned once,
  // under the text of the first rule that names the boundary.
  std::set<std::string> scanned;
  for (const config::Rule& rule : config_.rules) {
    if (rule.dependency_boundary.empty()) continue;
    const std::string abs = path::Join(repo_root_, rule.dependency_boundary);
    if (!scanned.insert(abs).second) continue;
    Found found = ScanDependencyBoundary(abs, rule.dependency_boundary);
    for (SkillFile& s : found.skills) result.dep_skills.push_back(std::move(s));
    Append(result.errors, std::move(found.errors));
  }
}

Scanner::Found Scanner::ScanDependencyBoundary(const std::string& boundary_abs,
                                               const std::string& boundary_rel) const {
  Found found;
  const DependencyMode mode = include_dev_ ? "dev" : "prod";
  for (const auto& resolver : resolvers_) {
    DetectedBoundary detected = resolver->DetectBoundary(repo_root_, boundary_rel);
    Append(found.errors, std::move(detected.errors));
    if (!detected.boundary) continue;
    Boundary& boundary = *detected.boundary;
    if (boundary.root_abs.empty()) boundary.root_abs = boundary_abs;
    if (boundary.root_rel.empty()) boundary.root_rel = path::ToSlash(boundary_rel);
    if (boundary.repo_root_abs.empty()) boundary.repo_root_abs = repo_root_;

    DependencyList deps = resolver->Dependencies(boundary, mode);
    const bool failed = !deps.errors.empty();
    Append(found.errors, std::move(deps.errors));
    if (failed) continue;
    PackageRootList roots = resolver->ResolvePackageRoots(boundary, deps.dependencies);
    Append(found.errors, std::move(roots.errors));
    for (const PackageRoot& root : roots.roots) ScanPackage(*resolver, boundary, root, found);
  }
  return found;
}

void Scanner::ScanPackage(const Resolver& resolver, const Boundary& boundary,
                          const PackageRoot& root, Found& found) const {
  ExportList exports = resolver.Exports(root);
  Append(found.errors, std::move(exports.errors));
  for (const PackageExport& e : exports.exports) {
    const Provenance base{root.dependency.name,
                          root.dependency.version,
                          "",
                          std::string(kSourceDependency),
                          path::ToSlash(boundary.root_rel),
                          path::ToSlash(root.root_rel),
                          root.workspace_dir};
    Found dir;
    if (e.format == kFormatLegacyQuindleDir) {
      dir = ScanQuindleDir(e.path, base);
    } else if (e.format == kFormatSkillFolders) {
      dir = ScanSkillFolders(e.path, base);
    } else {
      continue;
    }
    for (SkillFile& s : dir.skills) found.skills.push_back(std::move(s));
    Append(found.errors, std::move(dir.errors));
  }
}

Scanner::Found Scanner::ScanQuindleDir(const std::string& dir, const Provenance& base) const {
  Found found;
  bool split = false;
  for (std::string_view visibility : {kVisibilityPublic, kVisibilityPrivate}) {
    const std::string sub = path::Join(dir, visibility);
    if (fs::StatKind(sub) != fs::Kind::kDir) continue;
    split = true;
    Provenance provenance = base;
    provenance.visibility = std::string(visibility);
    ScanWalk(sub, {}, provenance, found);
  }
  // An export directory without public/ and private/ holds its skills directly, all public.
  // It may be the package directory itself ("path": "."), so its own node_modules and
  // dot-directories are passed over.
  if (!split && fs::StatKind(dir) == fs::Kind::kDir) {
    Provenance provenance = base;
    provenance.visibility = std::string(kVisibilityPublic);
    ScanWalk(
        dir, [](const std::string& d) { return !SkippedByDefault(path::Base(d)); }, provenance,
        found);
  }
  return found;
}

Scanner::Found Scanner::ScanSkillFolders(const std::string& dir, const Provenance& base) const {
  Found found;
  Provenance provenance = base;
  provenance.visibility = std::string(kVisibilityPublic);
  auto names = fs::ListDir(dir);
  if (!names) return found;
  for (const std::string& name : *names) {
    const std::string folder = path::Join(dir, name);
    if (fs::LstatKind(folder) != fs::Kind::kDir || !validator::IsSkillFolder(folder)) continue;
    ScanWalk(folder, {}, provenance, found);
  }
  return found;
}

void Scanner::ScanWalk(const std::string& dir, const validator::DirFilter& enter,
                       const Provenance& provenance, Found& found) const {
  // The walk does not enter links to directories, so a link cycle cannot trap it; links to
  // files are read like files, and a dangling one is passed over as a vanished file.
  auto walked = validator::WalkSkillFiles(dir, enter, [&](const std::string& file) {
    const std::string rel = path::Rel(repo_root_, file).value_or("");
    auto skill = ReadSkillFile(file, rel, provenance);
    if (!skill) {
      found.errors.push_back(skill.error().Wrap("reading " + file));
    } else if (*skill) {
      found.skills.push_back(std::move(**skill));
    }
  });
  if (!walked) found.errors.push_back(walked.error());
}

}  // namespace quindle::scanner
