// The repository's own skills: what the rules name, then what is vendored under quindle/vendor/.

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/text.hpp"
#include "scanner/entries.hpp"
#include "scanner/scanner.hpp"

namespace quindle::scanner {

namespace {

constexpr std::string_view kVendorDir = "quindle/vendor";

// Plans each file of the repository once, however many entries and rules reach it, and
// keeps for each the rules that reach it.
class RepoSkillPlanner {
 public:
  RepoSkillPlanner(const std::string& repo_root, ScanPlan& plan)
      : repo_root_(repo_root), plan_(plan) {}

  // Takes the file `rel` for the rule `rule`. A file listed one by one (`listed`) that cannot
  // be read is reported under `label` for every listing, as each listing is its own mistake;
  // a file that a walk reaches again is reported only the first time.
  void Take(size_t rule, const std::string& rel, bool listed, const std::string& label) {
    auto [index, fresh] = Find(rel);
    if (fresh) Add(rel, /*vendored=*/false);
    // A file that is never read keeps no rules; the ones it gathers here then go unused.
    std::vector<size_t>& rules = plan_.repo[index].rules;
    if (std::find(rules.begin(), rules.end(), rule) == rules.end()) rules.push_back(rule);
    if (fresh || listed) Report(plan_.repo[index].file, label);
  }

  // Takes a file found under quindle/vendor/, unless a rule reached it already.
  void TakeVendored(const std::string& rel) {
    if (!Find(rel).second) return;
    Add(rel, /*vendored=*/true);
    Report(plan_.repo.back().file, rel);
  }

 private:
  // The index into plan_.repo of the file `rel`, and whether it is new (then it is the index
  // the file is about to get). Files are found by the hash of their path: a map holding a copy
  // of every path would double the memory the plan takes.
  std::pair<size_t, bool> Find(const std::string& rel) {
    const size_t hash = std::hash<std::string_view>{}(rel);
    auto [it, end] = by_hash_.equal_range(hash);
    for (; it != end; ++it) {
      if (plan_.files[plan_.repo[it->second].file].rel_path == rel) return {it->second, false};
    }
    by_hash_.emplace(hash, plan_.repo.size());
    return {plan_.repo.size(), true};
  }

  void Add(const std::string& rel, bool vendored) {
    plan_.repo.push_back({plan_.files.size(), {}, vendored});
    plan_.files.push_back({JoinToRoot(repo_root_, rel), rel, IsTestPath(rel)});
  }

  void Report(size_t file, const std::string& label) {
    ScanPlan::Report& report = plan_.reports.emplace_back();
    report.kind = ScanPlan::Report::Kind::kRepoRead;
    report.index = file;
    // Most entries name a file by its path; only the others keep their text.
    if (label != plan_.files[file].rel_path) report.label = label;
  }

  const std::string& repo_root_;
  ScanPlan& plan_;
  std::unordered_multimap<size_t, size_t> by_hash_;  // hash of the path -> index into repo
};

Error EntryError(const config::Rule& rule, std::string_view entry, std::string_view what) {
  return Error{"rule " + text::Quote(rule.scope) + " lists " + std::string(entry) +
               std::string(what)};
}

}  // namespace

void Scanner::PlanRepoSkills(ScanPlan& plan) const {
  RepoSkillPlanner planner(repo_root_, plan);
  auto problem = [&](Error e) {
    plan.reports.push_back({ScanPlan::Report::Kind::kProblem, plan.problems.size(), {}});
    plan.problems.push_back(std::move(e));
  };
  for (size_t i = 0; i < config_.rules.size(); ++i) {
    const config::Rule& rule = config_.rules[i];
    for (const std::string& entry : rule.skills) {
      const RuleEntry named = ClassifyEntry(repo_root_, entry);
      switch (named.kind) {
        case EntryKind::kOutside:
          problem(EntryError(rule, entry, ", which is outside the repository"));
          break;
        case EntryKind::kMissing:
          problem(EntryError(rule, entry, ", but the file does not exist on disk"));
          break;
        case EntryKind::kLinkedDir:
          problem(EntryError(rule, entry,
                             ", but it is a link to a directory, and links are not followed"));
          break;
        case EntryKind::kFile:
          planner.Take(i, named.rel, /*listed=*/true, entry);
          break;
        case EntryKind::kDirectory:
        case EntryKind::kPattern: {
          auto files = ExpandEntry(repo_root_, named);
          if (!files) {
            problem(files.error().Wrap(EntryError(rule, entry, "").message));
            break;
          }
          if (files->empty() && named.kind == EntryKind::kPattern) {
            problem(EntryError(rule, entry, ", but the pattern matches no skill file"));
          }
          for (const std::string& file : *files) planner.Take(i, file, /*listed=*/false, file);
          break;
        }
      }
    }
  }

  // Skills that get and import put under quindle/vendor/ apply everywhere unless a rule says
  // otherwise; a rule that reaches one has taken it above.
  const std::string vendor = path::Join(repo_root_, kVendorDir);
  if (fs::LstatKind(vendor) != fs::Kind::kDir) return;
  auto walked = validator::WalkSkillFiles(vendor, {}, [&](const std::string& file) {
    planner.TakeVendored(path::ToSlash(path::Rel(repo_root_, file).value_or(file)));
  });
  if (!walked) problem(walked.error());
}

}  // namespace quindle::scanner
