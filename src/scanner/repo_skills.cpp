// The repository's own skills: what the rules name, then what is vendored under quindle/vendor/.

#include "scanner/repo_skills.hpp"

#include <algorithm>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/platform.hpp"
#include "base/text.hpp"
#include "scanner/entries.hpp"
#include "scanner/unlisted.hpp"

namespace quindle::scanner {

namespace {

constexpr std::string_view kVendorDir = "quindle/vendor";

// Plans each file of the repository once, however many entries and rules reach it, and
// keeps for each the rules that reach it.
class RepoSkillPlanner {
 public:
  RepoSkillPlanner(const std::string& repo_root, ScanPlan& plan)
      : repo_root_(repo_root), plan_(plan) {}

  // Takes the file `rel` for the rule `rule`; `abs` is the file's path when the caller has it
  // at hand, else empty. A file listed one by one (`listed` gives the entry as written) that
  // cannot be read is reported under that entry for every listing, as each listing is its own
  // mistake; a file that a walk reaches again is reported, by its path, only the first time.
  // A file a walk found loose needs a frontmatter block to be a skill, unless a rule also
  // lists it by name.
  void Take(size_t rule, std::string rel, std::string abs, const std::string* listed,
            bool loose = false) {
    auto [index, fresh] = Find(rel);
    if (fresh) Add(std::move(rel), std::move(abs), /*vendored=*/false);
    ScanPlan::File& file = plan_.files[plan_.repo[index].file];
    if (fresh) file.needs_block = loose && listed == nullptr && !file.is_test;
    if (listed != nullptr) file.needs_block = false;
    // A file that is never read keeps no rules; the ones it gathers here then go unused.
    std::vector<size_t>& rules = plan_.repo[index].rules;
    if (std::find(rules.begin(), rules.end(), rule) == rules.end()) rules.push_back(rule);
    if (fresh || listed != nullptr) Report(plan_.repo[index].file, listed);
  }

  // Whether some rule (or the vendor directory) reached the file `rel`.
  bool Reached(const std::string& rel) const {
    auto [it, end] = by_hash_.equal_range(std::hash<std::string_view>{}(rel));
    for (; it != end; ++it) {
      if (plan_.files[plan_.repo[it->second].file].rel_path == rel) return true;
    }
    return false;
  }

  // Takes a file found under quindle/vendor/, unless a rule reached it already.
  void TakeVendored(const std::string& rel) {
    if (!Find(rel).second) return;
    Add(rel, "", /*vendored=*/true);
    Report(plan_.repo.back().file, nullptr);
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

  void Add(std::string rel, std::string abs, bool vendored) {
    if (abs.empty()) abs = JoinToRoot(repo_root_, rel);
    plan_.repo.push_back({plan_.files.size(), {}, vendored});
    const bool is_test = IsTestPath(rel);
    plan_.files.push_back({std::move(abs), std::move(rel), is_test});
  }

  // Reports a failed read of `file` under `label`, or under its path when that is null.
  void Report(size_t file, const std::string* label) {
    ScanPlan::Report& report = plan_.reports.emplace_back();
    report.kind = ScanPlan::Report::Kind::kRepoRead;
    report.index = file;
    // Most entries name a file by its path; only the others keep their text.
    if (label != nullptr && *label != plan_.files[file].rel_path) report.label = *label;
  }

  const std::string& repo_root_;
  ScanPlan& plan_;
  std::unordered_multimap<size_t, size_t> by_hash_;  // hash of the path -> index into repo
};

Error EntryError(const config::Rule& rule, std::string_view entry, std::string_view what) {
  return Error{"rule " + text::Quote(rule.scope) + " lists " + std::string(entry) +
               std::string(what)};
}

// One entry of one rule.
struct Listing {
  size_t rule = 0;
  const std::string* entry = nullptr;
};

// ClassifyEntry for the listings [begin, end), into out[0, end - begin), on the calling thread
// and `helpers` more: each costs a status query, and a large repository lists every skill one
// by one.
void ClassifyRange(const std::string& root, const std::vector<Listing>& listings, size_t begin,
                   size_t end, size_t helpers, std::vector<RuleEntry>& out) {
  out.assign(end - begin, {});
  auto classify = [&](size_t from, size_t to) {
    DirLookups dirs;  // one per thread: entries in one directory mostly come together
    for (size_t k = from; k < to; ++k) {
      out[k - begin] = ClassifyEntry(root, *listings[k].entry, &dirs);
    }
  };
  // Below this many entries a thread costs more than it saves.
  constexpr size_t kPerThread = 256;
  const size_t threads = std::min(helpers + 1, std::max<size_t>(1, (end - begin) / kPerThread));
  const size_t chunk = (end - begin + threads - 1) / threads;
  std::vector<platform::JoiningThread> started;
  size_t from = begin;
  for (size_t t = 1; t < threads; ++t, from += chunk) {
    try {
      started.emplace_back(classify, from, from + chunk);
    } catch (const std::system_error&) {
      break;  // the rest is done here
    }
  }
  classify(from, end);
}

}  // namespace

void PlanRepoSkills(const std::string& repo_root, const config::Config& config, ScanPlan& plan,
                    size_t helpers) {
  RepoSkillPlanner planner(repo_root, plan);
  DrawnDirs drawn;
  auto problem = [&](Error e) {
    plan.reports.push_back({ScanPlan::Report::Kind::kProblem, plan.problems.size(), {}});
    plan.problems.push_back(std::move(e));
  };
  std::vector<Listing> listings;
  for (size_t i = 0; i < config.rules.size(); ++i) {
    for (const std::string& entry : config.rules[i].skills) listings.push_back({i, &entry});
  }
  // Classified a round at a time, so that only a round's results wait in memory.
  constexpr size_t kRound = 8192;
  std::vector<RuleEntry> classified;
  for (size_t k = 0; k < listings.size(); ++k) {
    if (k % kRound == 0) {
      ClassifyRange(repo_root, listings, k, std::min(k + kRound, listings.size()), helpers,
                    classified);
    }
    const size_t i = listings[k].rule;
    const config::Rule& rule = config.rules[i];
    const std::string& entry = *listings[k].entry;
    RuleEntry& named = classified[k % kRound];
    switch (named.kind) {
      case EntryKind::kOutside:
        problem(EntryError(rule, entry, ", which is outside the repository"));
        break;
      case EntryKind::kMissing:
        problem(EntryError(rule, entry, ", but the file does not exist on disk"));
        drawn.NoteMissing(named.rel);
        break;
      case EntryKind::kLinkedDir:
        problem(EntryError(rule, entry,
                           ", but it leads through a link to " + named.link_target +
                               ", outside the repository, and such links are not followed"));
        break;
      case EntryKind::kFile: {
        // The path checked is the path read, unless the entry's backslashes made the two
        // differ ("a\\b.md" is checked as written and read as "a/b.md").
        std::string abs = named.abs.find('\\') == std::string::npos ? std::move(named.abs) : "";
        drawn.Note(i, named.rel);
        planner.Take(i, std::move(named.rel), std::move(abs), &entry);
        break;
      }
      case EntryKind::kDirectory:
      case EntryKind::kPattern: {
        auto expanded = ExpandEntry(repo_root, named);
        if (!expanded) {
          problem(expanded.error().Wrap(EntryError(rule, entry, "").message));
          break;
        }
        for (Error& w : expanded->warnings) problem(w.Wrap(EntryError(rule, entry, "").message));
        if (expanded->files.empty() && named.kind == EntryKind::kPattern) {
          problem(EntryError(rule, entry, ", but the pattern matches no skill file"));
        }
        for (EntryFile& file : expanded->files) {
          planner.Take(i, std::move(file.rel), "", nullptr, file.loose);
        }
        break;
      }
    }
  }

  // Skills that get and import put under quindle/vendor/ apply everywhere unless a rule says
  // otherwise; a rule that reaches one has taken it above.
  const std::string vendor = path::Join(repo_root, kVendorDir);
  if (fs::LstatKind(vendor) == fs::Kind::kDir) {
    const DirFilter enter = [](const std::string& dir) {
      return !SkippedByDefault(path::Base(dir));
    };
    const RepoWalk walk{vendor, "", repo_root, RealPath(repo_root), enter};
    auto walked = WalkRepoSkillFiles(walk, [&](const WalkedFile& file) {
      planner.TakeVendored(path::Rel(repo_root, file.canonical).value_or(file.canonical));
    });
    if (!walked) {
      problem(walked.error());
    } else {
      for (Error& w : *walked) problem(std::move(w));
    }
  }

  // Skills added beside a listed file, where the first one was put, that no rule reaches.
  plan.unlisted = UnlistedSkills(repo_root, config, drawn,
                                 [&](const std::string& rel) { return planner.Reached(rel); });
  for (const Error& e : plan.unlisted) problem(e);
}

}  // namespace quindle::scanner
