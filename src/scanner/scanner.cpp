#include "scanner/scanner.hpp"

#include <set>
#include <utility>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/fs.hpp"
#include "base/text.hpp"
#include "frontmatter/frontmatter.hpp"

namespace quindle::scanner {

namespace {

constexpr std::string_view kTestSuffix = ".test.md";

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
  if (rel_path.size() >= kTestSuffix.size() && rel_path.ends_with(kTestSuffix)) {
    skill.is_test = true;
    skill.test_for = rel_path.substr(0, rel_path.size() - kTestSuffix.size()) + ".md";
  }
  skill.dependency_boundary = provenance.dependency_boundary;
  skill.package_root = provenance.package_root;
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

void Scanner::ScanRepoSkills(ScanResult& result) const {
  const Provenance repo{"", "", std::string(kVisibilityRepo), std::string(kSourceRepo), "", ""};
  for (const config::Rule& rule : config_.rules) {
    for (const std::string& entry : rule.skills) {
      // Entries are always taken below the root ("/x.md" is <root>/x.md), and the joined
      // path is cleaned, so ".." could still climb out of the repository: such an entry is
      // never read.
      const std::string abs = path::Join(repo_root_, entry);
      auto rel = path::Rel(repo_root_, abs);
      if (!rel || path::EscapesUp(*rel)) {
        result.errors.push_back(Error{"rule " + text::Quote(rule.scope) + " lists " + entry +
                                      ", which is outside the repository"});
        continue;
      }
      if (auto st = fs::Stat(abs); !st && fs::IsNotExist(st.error())) {
        result.errors.push_back(Error{"rule " + text::Quote(rule.scope) + " lists " + entry +
                                      ", but the file does not exist on disk"});
        continue;
      }
      auto skill = ReadSkillFile(abs, entry, repo);
      if (!skill) {
        result.errors.push_back(skill.error().Wrap("repo skill " + entry));
      } else if (*skill) {
        result.repo_skills.push_back(std::move(**skill));
      }
    }
  }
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
    if (e.format != kFormatLegacyQuindleDir) continue;
    const Provenance base{root.dependency.name,
                          root.dependency.version,
                          "",
                          std::string(kSourceDependency),
                          path::ToSlash(boundary.root_rel),
                          path::ToSlash(root.root_rel)};
    Found dir = ScanQuindleDir(e.path, base);
    for (SkillFile& s : dir.skills) found.skills.push_back(std::move(s));
    Append(found.errors, std::move(dir.errors));
  }
}

Scanner::Found Scanner::ScanQuindleDir(const std::string& dir, const Provenance& base) const {
  Found found;
  for (std::string_view visibility : {kVisibilityPublic, kVisibilityPrivate}) {
    const std::string sub = path::Join(dir, visibility);
    if (fs::StatKind(sub) != fs::Kind::kDir) continue;
    Provenance provenance = base;
    provenance.visibility = std::string(visibility);
    // The walk does not enter links to directories, so a link cycle cannot trap it; links to
    // files are read like files, and a dangling one is passed over as a vanished file.
    auto walked = fs::Walk(sub, [&](const fs::WalkEntry& e) -> Result<void> {
      if (e.is_dir || !e.path.ends_with(".md")) return {};
      const std::string rel = path::Rel(repo_root_, e.path).value_or("");
      auto skill = ReadSkillFile(e.path, rel, provenance);
      if (!skill) {
        found.errors.push_back(skill.error().Wrap("reading " + e.path));
      } else if (*skill) {
        found.skills.push_back(std::move(**skill));
      }
      return {};
    });
    if (!walked) found.errors.push_back(walked.error());
  }
  return found;
}

}  // namespace quindle::scanner
