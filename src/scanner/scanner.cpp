#include "scanner/scanner.hpp"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/platform.hpp"
#include "base/scope.hpp"
#include "base/text.hpp"
#include "frontmatter/frontmatter.hpp"
#include "scanner/entries.hpp"
#include "scanner/repo_skills.hpp"
#include "scanner/workspaces.hpp"

namespace quindle::scanner {

namespace {

// Records problems found without reading, in the order they arise.
void AddProblems(ScanPlan& plan, std::vector<Error> problems) {
  for (Error& e : problems) {
    // The index is the size before the push below, so the report points at the error about to be
    // added; swapping the two lines would make it point one too far.
    plan.reports.push_back({ScanPlan::Report::Kind::kProblem, plan.problems.size(), {}});
    plan.problems.push_back(std::move(e));
  }
}

// The repository files that a dependency file has the path of (a workspace member's skill that
// a rule lists as well), by that path.
std::unordered_map<std::string_view, size_t> RepoFilesOfDependencies(const ScanPlan& plan,
                                                                     size_t first_dep_file) {
  std::unordered_map<std::string_view, size_t> out;
  for (size_t i = first_dep_file; i < plan.files.size(); ++i) {
    out.try_emplace(plan.files[i].rel_path, plan.files.size());
  }
  if (out.empty()) return out;
  for (size_t i = 0; i < first_dep_file; ++i) {
    if (auto it = out.find(plan.files[i].rel_path); it != out.end()) it->second = i;
  }
  std::erase_if(out, [&](const auto& entry) { return entry.second == plan.files.size(); });
  return out;
}

// A package reached through several boundaries is walked once per boundary; its files are
// read once all the same: dependency skills with the same file share its entry, and one with
// the path of a repository skill shares that skill's.
void ShareDependencyFiles(ScanPlan& plan, size_t first_dep_file) {
  std::vector<size_t> renumber(plan.files.size());
  size_t kept = first_dep_file;
  {
    const auto repo_files = RepoFilesOfDependencies(plan, first_dep_file);
    std::unordered_map<std::string_view, size_t> first;
    for (size_t i = first_dep_file; i < plan.files.size(); ++i) {
      if (auto repo = repo_files.find(plan.files[i].rel_path); repo != repo_files.end()) {
        renumber[i] = repo->second;
        continue;
      }
      auto [it, fresh] = first.try_emplace(plan.files[i].abs_path, kept);
      if (fresh) ++kept;
      renumber[i] = it->second;
    }
  }
  if (kept == plan.files.size()) return;
  // A file's new index is never above its old one, so the list compacts in place.
  size_t next = first_dep_file;
  for (size_t i = first_dep_file; i < plan.files.size(); ++i) {
    if (renumber[i] != next) continue;
    if (i != next) plan.files[next] = std::move(plan.files[i]);
    ++next;
  }
  plan.files.resize(kept);
  for (ScanPlan::DepSkill& d : plan.deps) d.file = renumber[d.file];
}

// Appends a plan made apart (of some packages: dependency skills only) to `plan`, as if it had
// been made there.
void AppendPlan(ScanPlan& plan, ScanPlan&& part) {
  const size_t files = plan.files.size();
  const size_t deps = plan.deps.size();
  const size_t provenances = plan.provenances.size();
  const size_t problems = plan.problems.size();
  std::move(part.files.begin(), part.files.end(), std::back_inserter(plan.files));
  for (ScanPlan::DepSkill d : part.deps) {
    d.file += files;
    d.provenance += provenances;
    plan.deps.push_back(d);
  }
  std::move(part.provenances.begin(), part.provenances.end(), std::back_inserter(plan.provenances));
  std::move(part.problems.begin(), part.problems.end(), std::back_inserter(plan.problems));
  for (ScanPlan::Report& r : part.reports) {
    r.index += r.kind == ScanPlan::Report::Kind::kProblem ? problems : deps;
    plan.reports.push_back(std::move(r));
  }
}

// Whether `file` is a link whose target's real path lies outside `real_package`.
bool LeavesPackage(const std::string& file, const std::string& real_package) {
  std::error_code ec;
  if (!std::filesystem::is_symlink(file, ec)) return false;
  const std::optional<std::string> real = platform::RealPath(file);
  if (!real) return false;  // dangling: passed over as a vanished file
  auto rel = path::Rel(real_package, *real);
  return !rel || path::EscapesUp(*rel);
}

}  // namespace

std::vector<std::shared_ptr<Resolver>> DefaultResolvers() {
  return {std::make_shared<NodeResolver>()};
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

ScanPlan Scanner::Plan(size_t helpers) const {
  ScanPlan plan;
  PlanRepoSkills(repo_root_, config_, plan, helpers);
  const size_t first_dep_file = plan.files.size();
  PlanDependencyBoundaries(plan, helpers);
  ShareDependencyFiles(plan, first_dep_file);
  return plan;
}

void Scanner::PlanDependencyBoundaries(ScanPlan& plan, size_t helpers) const {
  // Joining cleans, so "packages/app", "packages/app/" and "./packages/app" are scanned once,
  // under the text of the first rule that names the boundary.
  std::set<std::string> scanned;
  for (const config::Rule& rule : config_.rules) {
    if (rule.dependency_boundary.empty()) continue;
    if (!IsBoundaryPattern(repo_root_, rule.dependency_boundary)) {
      PlanDependencyBoundary(rule.dependency_boundary, scanned, plan, helpers);
      continue;
    }
    // "packages/*": every directory it matches that holds a package.json is a member.
    std::vector<std::string> dirs = MemberDirs(repo_root_, ".", {rule.dependency_boundary});
    if (dirs.empty()) {
      AddProblems(plan, {Error{"rule " + text::Quote(rule.scope) + " names the boundary " +
                               rule.dependency_boundary +
                               ", but the pattern matches no directory with a package.json"}});
    }
    PlanMembers(dirs, scanned, plan, helpers);
  }
}

void Scanner::PlanMembers(const std::vector<std::string>& dirs, std::set<std::string>& scanned,
                          ScanPlan& plan, size_t helpers) const {
  for (const std::string& dir : dirs) {
    // A scope reads a backslash as a separator, so no scope can name such a directory.
    if (dir.find('\\') != std::string::npos) {
      AddProblems(plan, {Error{"workspace member " + dir +
                               " is left out: a scope cannot name a directory whose name holds "
                               "a backslash"}});
      continue;
    }
    const bool known = std::any_of(plan.members.begin(), plan.members.end(),
                                   [&](const MemberBoundary& m) { return m.dir == dir; });
    if (!known) plan.members.push_back({dir, scope::UnderDir(dir)});
    PlanDependencyBoundary(dir, scanned, plan, helpers);
  }
}

void Scanner::PlanDependencyBoundary(const std::string& boundary_rel,
                                     std::set<std::string>& scanned, ScanPlan& plan,
                                     size_t helpers) const {
  const std::string boundary_abs = path::Join(repo_root_, boundary_rel);
  if (!scanned.insert(boundary_abs).second) return;
  const DependencyMode mode = include_dev_ ? DependencyMode::kDev : DependencyMode::kProd;
  for (const auto& resolver : resolvers_) {
    DetectedBoundary detected = resolver->DetectBoundary(repo_root_, boundary_rel);
    AddProblems(plan, std::move(detected.errors));
    if (!detected.boundary) continue;
    Boundary& boundary = *detected.boundary;
    if (boundary.root_abs.empty()) boundary.root_abs = boundary_abs;
    if (boundary.root_rel.empty()) boundary.root_rel = path::ToSlash(boundary_rel);
    if (boundary.repo_root_abs.empty()) boundary.repo_root_abs = repo_root_;

    DependencyList deps = resolver->Dependencies(boundary, mode);
    const bool failed = !deps.errors.empty();
    AddProblems(plan, std::move(deps.errors));
    if (failed) continue;
    PackageRootList roots = resolver->ResolvePackageRoots(boundary, deps.dependencies);
    AddProblems(plan, std::move(roots.errors));
    PlanPackages(*resolver, boundary, roots.roots, plan, helpers);
    // A boundary inside the repository is a package developed there: the skills it ships
    // apply where it lives. The repository root's own are what its rules list.
    if (path::Clean(path::ToSlash(boundary_rel)) != ".") {
      if (auto own = resolver->OwnPackage(boundary)) PlanPackage(*resolver, boundary, *own, plan);
    }
    MemberList members = resolver->Members(boundary);
    AddProblems(plan, std::move(members.errors));
    if (members.patterns.empty()) continue;
    const std::string base = path::ToSlash(path::Rel(repo_root_, boundary_abs).value_or("."));
    PlanMembers(MemberDirs(repo_root_, base, members.patterns), scanned, plan, helpers);
  }
}

void Scanner::PlanPackages(const Resolver& resolver, const Boundary& boundary,
                           const std::vector<PackageRoot>& roots, ScanPlan& plan,
                           size_t helpers) const {
  // Each package costs a few file reads and listings; below this many per thread a thread
  // costs more than it saves.
  constexpr size_t kPerThread = 64;
  const size_t threads = std::min(helpers + 1, std::max<size_t>(1, roots.size() / kPerThread));
  if (threads <= 1) {
    for (const PackageRoot& root : roots) PlanPackage(resolver, boundary, root, plan);
    return;
  }
  // Each thread plans a run of packages apart; the runs are appended in order.
  const size_t chunk = (roots.size() + threads - 1) / threads;
  std::vector<ScanPlan> parts(threads);
  auto plan_run = [&](size_t t) {
    for (size_t i = t * chunk; i < std::min(roots.size(), (t + 1) * chunk); ++i) {
      PlanPackage(resolver, boundary, roots[i], parts[t]);
    }
  };
  {
    std::vector<platform::JoiningThread> started;
    size_t t = 1;
    for (; t < threads; ++t) {
      try {
        started.emplace_back(plan_run, t);
      } catch (const std::system_error&) {
        break;  // the runs left are planned here
      }
    }
    for (size_t u = t; u < threads; ++u) plan_run(u);
    plan_run(0);
  }
  for (ScanPlan& part : parts) AppendPlan(plan, std::move(part));
}

void Scanner::PlanPackage(const Resolver& resolver, const Boundary& boundary,
                          const PackageRoot& root, ScanPlan& plan) const {
  ExportList exports = resolver.Exports(root);
  AddProblems(plan, std::move(exports.errors));
  if (exports.exports.empty()) return;
  const std::string real_package = platform::RealPath(root.root_abs).value_or("");
  for (const PackageExport& e : exports.exports) {
    const Provenance base{
        root.dependency.name,    root.dependency.version,          Visibility::kPublic,
        SourceType::kDependency, path::ToSlash(boundary.root_rel), path::ToSlash(root.root_rel),
        root.workspace_dir};
    switch (e.format) {
      case ExportFormat::kQuindleExport:
        PlanQuindleDir(e.path, base, plan, real_package);
        break;
      case ExportFormat::kSkillFolders:
        PlanSkillFolders(e.path, base, plan, real_package);
        break;
      case ExportFormat::kSkillFolder:
        PlanWalk(e.path, {}, base, plan, {}, real_package);
        break;
    }
  }
}

void Scanner::PlanQuindleDir(const std::string& dir, const Provenance& base, ScanPlan& plan,
                             const std::string& real_package) const {
  bool split = false;
  for (Visibility visibility : {Visibility::kPublic, Visibility::kPrivate}) {
    const std::string sub = path::Join(dir, Name(visibility));
    if (fs::StatKind(sub) != fs::Kind::kDir) continue;
    split = true;
    Provenance provenance = base;
    provenance.visibility = visibility;
    PlanWalk(sub, {}, provenance, plan, {}, real_package);
  }
  // An export directory without public/ and private/ holds its skills directly, all public.
  // It may be the package directory itself ("path": "."), so its own node_modules and
  // dot-directories are passed over.
  if (!split && fs::StatKind(dir) == fs::Kind::kDir) {
    Provenance provenance = base;
    provenance.visibility = Visibility::kPublic;
    PlanWalk(
        dir,
        [](const std::string& d) {
          const std::string name = path::Base(d);
          return name != "node_modules" && !name.starts_with(".");
        },
        provenance, plan, {}, real_package);
  }
}

void Scanner::PlanSkillFolders(const std::string& dir, const Provenance& base, ScanPlan& plan,
                               const std::string& real_package) const {
  Provenance provenance = base;
  provenance.visibility = Visibility::kPublic;
  // One walk that enters only the folders directly inside `dir` and keeps what skill folders
  // give: each folder is listed once.
  const std::string top = path::Clean(dir);
  const auto directly_inside = [&top](const std::string& d) { return path::Dir(d) == top; };
  const auto from_a_folder = [&top](const std::string& file) {
    const std::string folder = path::Dir(file);
    const std::string name = path::Base(file);
    if (path::Dir(folder) != top || !IsSkillFolderFile(name)) return false;
    // A lone test file is a loose file of a folder that is no skill folder.
    return IsSkillFileName(name) || IsSkillFolder(folder);
  };
  PlanWalk(dir, directly_inside, provenance, plan, from_a_folder, real_package);
}

void Scanner::PlanWalk(const std::string& dir, const DirFilter& enter, const Provenance& provenance,
                       ScanPlan& plan, const FileFilter& take,
                       const std::string& real_package) const {
  const size_t provenance_index = plan.provenances.size();
  plan.provenances.push_back(provenance);
  // The walk does not enter links to directories, so a link cycle cannot trap it; links to
  // files are read like files, and a dangling one is passed over as a vanished file. A
  // package's link may not lead the scan to a file outside the package.
  auto walked = WalkSkillFiles(dir, enter, [&](const std::string& file) {
    if (take && !take(file)) return;
    if (!real_package.empty() && LeavesPackage(file, real_package)) {
      AddProblems(plan, {Error{"package " + provenance.package_name + ": " + file +
                               " is a link to a file outside the package, so it is not read"}});
      return;
    }
    std::string rel = path::Rel(repo_root_, file).value_or("");
    const bool is_test = IsTestPath(rel);
    plan.reports.push_back({ScanPlan::Report::Kind::kDepRead, plan.deps.size(), {}});
    plan.deps.push_back({plan.files.size(), provenance_index});
    plan.files.push_back({file, std::move(rel), is_test});
  });
  if (!walked) AddProblems(plan, {walked.error()});
}

}  // namespace quindle::scanner
