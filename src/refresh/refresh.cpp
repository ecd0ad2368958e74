// The refresh: scan, link and replace the registry's whole content in one transaction.
//
// Nothing here holds all skill texts at once. The scan is planned first (which files, in what
// order, with which problems) and linked from that plan, since linking needs no text; then
// worker threads read and parse the files a little ahead of this thread, which writes each
// skill's rows as its file arrives, in the order a one-thread scan would give, and drops the
// text. Only what the end needs is kept per file: whether it was read, its read error, and a
// test file's scenarios.

#include "refresh/refresh.hpp"

#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/platform.hpp"
#include "linker/linker.hpp"
#include "registry/search_index.hpp"
#include "registry/writer.hpp"
#include "scanner/plan_reader.hpp"
#include "scanner/scanner.hpp"

namespace quindle::refresh {

namespace {

using registry::ClassifiedScope;
using registry::Registry;
using registry::Transaction;
using scanner::ScanPlan;

// Files read ahead of the writer; enough to keep the readers busy while it waits on SQLite.
constexpr size_t kReadAhead = 1024;

// What the refresh keeps of every read: the outcome's small parts.
class ReadLog {
 public:
  explicit ReadLog(size_t files) : read_(files, false) {}

  // Notes the outcome of reading `file` and takes its error and test scenarios.
  void Record(size_t file, scanner::ReadOutcome& outcome) {
    if (!outcome) {
      errors_.emplace(file, std::move(outcome.error()));
      return;
    }
    if (!*outcome) return;
    read_[file] = true;
    std::vector<skilltest::TestScenario>& read = (*outcome)->scenarios;
    if (read.empty()) return;
    std::vector<registry::TestScenario>& kept = scenarios_[file];
    kept.reserve(read.size());
    for (skilltest::TestScenario& s : read) {
      kept.push_back({.name = std::move(s.name),
                      .prompt = std::move(s.prompt),
                      .extra_skills = std::move(s.extra_skills),
                      .criteria = std::move(s.criteria)});
    }
  }

  bool Read(size_t file) const { return read_[file]; }
  const Error* ErrorOf(size_t file) const {
    auto it = errors_.find(file);
    return it == errors_.end() ? nullptr : &it->second;
  }
  const std::vector<registry::TestScenario>& ScenariosOf(size_t file) const {
    static const std::vector<registry::TestScenario> kNone;
    auto it = scenarios_.find(file);
    return it == scenarios_.end() ? kNone : it->second;
  }

 private:
  std::vector<bool> read_;
  std::unordered_map<size_t, Error> errors_;
  std::unordered_map<size_t, std::vector<registry::TestScenario>> scenarios_;
};

size_t FileOf(const ScanPlan& plan, const linker::LinkRef& ref) {
  return ref.dependency ? plan.deps[ref.index].file : plan.repo[ref.index].file;
}

// Links the planned skills, all of them or (with `log`) those whose file was read, by
// reference into plan.repo and plan.deps.
linker::Links LinkPlan(const linker::Linker& linker, const ScanPlan& plan, const ReadLog* log) {
  auto repo_key = [&](size_t i) {
    const ScanPlan::RepoSkill& r = plan.repo[i];
    const ScanPlan::File& file = plan.files[r.file];
    linker::SkillKey key;
    key.rel_path = file.rel_path;
    key.is_test = file.is_test;
    key.rules = r.rules;
    key.vendored = r.vendored;
    return key;
  };
  auto dep_key = [&](size_t i) {
    const ScanPlan::DepSkill& d = plan.deps[i];
    const ScanPlan::File& file = plan.files[d.file];
    const scanner::Provenance& p = plan.provenances[d.provenance];
    linker::SkillKey key;
    key.rel_path = file.rel_path;
    key.is_test = file.is_test;
    key.visibility = p.visibility;
    key.dependency_boundary = p.dependency_boundary;
    key.package_root = p.package_root;
    key.workspace_dir = p.workspace_dir;
    return key;
  };
  if (log == nullptr) {
    return linker.LinkKeys(plan.repo.size(), repo_key, plan.deps.size(), dep_key, plan.members);
  }

  std::vector<size_t> repo_read;
  std::vector<size_t> deps_read;
  for (size_t i = 0; i < plan.repo.size(); ++i) {
    if (log->Read(plan.repo[i].file)) repo_read.push_back(i);
  }
  for (size_t i = 0; i < plan.deps.size(); ++i) {
    if (log->Read(plan.deps[i].file)) deps_read.push_back(i);
  }
  linker::Links links = linker.LinkKeys(
      repo_read.size(), [&](size_t i) { return repo_key(repo_read[i]); }, deps_read.size(),
      [&](size_t i) { return dep_key(deps_read[i]); }, plan.members);
  for (linker::LinkRef& ref : links.skills) {
    ref.index = ref.dependency ? deps_read[ref.index] : repo_read[ref.index];
  }
  return links;
}

// Whether the k-th linked skill is the k-th planned file for every k. Then each linked skill
// stands or falls with its own file, so skills can be linked before any file is read and
// written as their files arrive. It fails only when two different files share a path (which
// takes a path that cannot be made relative); such a scan is read whole before it is linked.
bool LinkedInFileOrder(const ScanPlan& plan, const linker::Links& links) {
  if (links.skills.size() != plan.files.size()) return false;
  for (size_t k = 0; k < links.skills.size(); ++k) {
    if (FileOf(plan, links.skills[k]) != k) return false;
  }
  return true;
}

// Test files by the path of the skill they test, each group in scan order and each file
// (by path) once: a file met through several boundaries holds its scenarios once.
std::map<std::string, std::vector<size_t>> GroupTests(const ScanPlan& plan, const ReadLog& log) {
  std::map<std::string, std::vector<size_t>> groups;
  auto add = [&](size_t file) {
    const ScanPlan::File& f = plan.files[file];
    if (!f.is_test || !log.Read(file)) return;
    std::vector<size_t>& group = groups[scanner::TestedPath(f.rel_path)];
    for (size_t other : group) {
      if (plan.files[other].abs_path == f.abs_path) return;
    }
    group.push_back(file);
  };
  for (const ScanPlan::RepoSkill& r : plan.repo) add(r.file);
  for (const ScanPlan::DepSkill& d : plan.deps) add(d.file);
  return groups;
}

// One refresh's pass over the linked skills: writes each (or, in a dry run, counts it).
class Ingest {
 public:
  Ingest(const ScanPlan& plan, Registry& registry, bool dry_run, bool search_index)
      : plan_(plan), dry_run_(dry_run) {
    if (dry_run_) return;
    writer_.emplace(registry);
    // Each skill's row of the search index is written with the skill, from the values at hand,
    // rather than read back from the stored rows at the end.
    if (search_index) writer_->IndexForSearch();
    // Only the ids of skills that a test file names are needed afterwards. Their files are
    // marked here in one pass, where the set of names stays in the processor's cache; looked
    // up between the writes of every skill, it cost the writing thread more than the marking.
    std::unordered_set<std::string> tested;
    for (const ScanPlan::File& f : plan_.files) {
      if (f.is_test) tested.insert(scanner::TestedPath(f.rel_path));
    }
    tested_.assign(plan_.files.size(), false);
    if (tested.empty()) return;
    for (size_t i = 0; i < plan_.files.size(); ++i) {
      tested_[i] = tested.contains(plan_.files[i].rel_path);
    }
  }

  // The scope lists that the linked skills refer to. Their classes are worked out once per
  // distinct list, not once per skill.
  void UseScopes(const std::vector<std::vector<std::string>>& lists) {
    scopes_.clear();
    for (const std::vector<std::string>& list : lists) {
      std::vector<ClassifiedScope>& out = scopes_.emplace_back();
      for (const std::string& s : list) out.push_back({s, scope::Classify(s)});
    }
  }

  // Takes the linked skill `ref`, whose file was read as `content`.
  Result<void> Take(const linker::LinkRef& ref, const scanner::SkillContent& content) {
    const size_t file_index = FileOf(plan_, ref);
    const ScanPlan::File& file = plan_.files[file_index];
    // Test files are linked like skills but stored only as the scenarios of the skill they test.
    if (file.is_test) return {};
    ++skills_added_;
    if (dry_run_) return {};
    const scanner::Provenance& p = ref.dependency
                                       ? plan_.provenances[plan_.deps[ref.index].provenance]
                                       : scanner::RepoProvenance();
    const frontmatter::Frontmatter& fm = content.frontmatter;
    auto id = writer_->InsertSkill({.path = file.rel_path,
                                    .content = content.body,
                                    .name = fm.name,
                                    .description = fm.description,
                                    .package_name = p.package_name,
                                    .package_version = p.package_version,
                                    .visibility = scanner::Name(p.visibility),
                                    .source_type = scanner::Name(p.source_type),
                                    .topics = fm.topics,
                                    .tags = fm.tags,
                                    .scopes = scopes_[ref.scopes]});
    if (!id) {
      return Wrapped(
          id, "inserting skill " + file.rel_path + " (refresh rolled back, registry unchanged)");
    }
    if (tested_[file_index]) ids_[file.rel_path] = *id;
    return {};
  }

  // Stores (or counts) the scenarios of the test files: a dry run counts those of every test
  // file, a real run stores those of the skills it has stored.
  Result<int64_t> TakeTests(const ReadLog& log) {
    int64_t added = 0;
    for (const auto& [test_for, files] : GroupTests(plan_, log)) {
      auto id = ids_.find(test_for);
      if (!dry_run_ && id == ids_.end()) continue;
      for (size_t file : files) {
        for (const registry::TestScenario& scenario : log.ScenariosOf(file)) {
          if (!dry_run_) {
            if (auto r = writer_->InsertTestScenario(id->second, scenario); !r) {
              return Wrapped(r, "inserting test scenario for " + test_for +
                                    " (refresh rolled back, registry unchanged)");
            }
          }
          ++added;
        }
      }
    }
    return added;
  }

  int64_t skills_added() const { return skills_added_; }
  bool search_index_complete() const { return writer_ && writer_->SearchIndexComplete(); }

 private:
  const ScanPlan& plan_;
  const bool dry_run_;
  std::optional<registry::Writer> writer_;
  std::vector<std::vector<ClassifiedScope>> scopes_;
  std::vector<bool> tested_;  // by file: whether a test file names it
  std::unordered_map<std::string, int64_t> ids_;
  int64_t skills_added_ = 0;
};

// Hands each linked skill to `ingest` as its file arrives: the k-th linked skill is the k-th
// planned file (see LinkedInFileOrder).
Result<void> IngestInFileOrder(const ScanPlan& plan, const linker::Links& links,
                               scanner::PlanReader& reader, ReadLog& log, Ingest& ingest) {
  ingest.UseScopes(links.scope_lists);
  for (size_t k = 0; k < plan.files.size(); ++k) {
    scanner::ReadOutcome& outcome = reader.Take(k);
    log.Record(k, outcome);
    if (!outcome || !*outcome) continue;
    if (auto r = ingest.Take(links.skills[k], **outcome); !r) return r;
  }
  return {};
}

// Reads every file first, then links what was read and hands it to `ingest`.
Result<void> IngestAfterReading(const ScanPlan& plan, const linker::Linker& linker, size_t workers,
                                ReadLog& log, Ingest& ingest) {
  std::vector<scanner::ReadOutcome> outcomes;
  {
    scanner::PlanReader reader(plan, workers, /*window=*/0);
    for (size_t k = 0; k < plan.files.size(); ++k) {
      outcomes.push_back(std::move(reader.Take(k)));
      log.Record(k, outcomes.back());
    }
  }
  const linker::Links links = LinkPlan(linker, plan, &log);
  ingest.UseScopes(links.scope_lists);
  for (const linker::LinkRef& ref : links.skills) {
    if (auto r = ingest.Take(ref, **outcomes[FileOf(plan, ref)]); !r) return r;
  }
  return {};
}

// Reads every planned file and hands each linked skill, in link order, to `ingest`.
Result<void> ReadAndIngest(const ScanPlan& plan, const linker::Linker& linker, size_t workers,
                           ReadLog& log, Ingest& ingest) {
  // The readers start on the first files while the plan is linked.
  std::optional<scanner::PlanReader> reader(std::in_place, plan, workers, kReadAhead);
  const linker::Links links = LinkPlan(linker, plan, nullptr);
  if (LinkedInFileOrder(plan, links)) return IngestInFileOrder(plan, links, *reader, log, ingest);
  reader.reset();
  return IngestAfterReading(plan, linker, workers, log, ingest);
}

}  // namespace

Result<Summary> Run(registry::Registry& registry, const config::Config& config,
                    const std::string& repo_root, const Options& options) {
  const bool dry_run = options.dry_run;
  const size_t threads = options.threads;
  // Besides this thread, which writes: readers, and while the registry is cleared a planner.
  const size_t workers = (threads == 0 ? scanner::AvailableCores() : threads) - 1;
  const linker::Linker linker = linker::Linker::New(config);
  ScanPlan plan;
  std::optional<registry::BulkLoad> settings;
  std::optional<Transaction> tx;
  {
    // The scanner holds a copy of the configuration, rule entries and all: it goes as soon as
    // the plan is made.
    const scanner::Scanner scanner = scanner::Scanner::New(repo_root, config, options.include_dev);
    // The plan walks the file system while this thread clears the registry: neither waits for
    // the other. An early return below joins the planner before the transaction rolls back.
    // The readers have nothing to do yet, so their threads help check the rules' entries.
    platform::JoiningThread planner;
    if (!dry_run && workers > 0) {
      try {
        planner = platform::JoiningThread([&] { plan = scanner.Plan(workers); });
      } catch (const std::system_error&) {
      }
    }
    if (!dry_run) {
      settings.emplace(registry);
      auto begun = registry.Begin();
      if (!begun) return Wrapped(begun, "starting refresh transaction");
      tx.emplace(std::move(*begun));
      // From here on an early return rolls the transaction back: the old content stays.
      if (auto r = registry::ClearTx(*tx); !r) return Wrapped(r, "clearing registry");
      if (auto r = registry::ClearSearchIndex(*tx); !r) return Wrapped(r, "clearing search index");
    }
    if (planner.joinable()) {
      planner.join();
    } else {
      plan = scanner.Plan(workers);
    }
  }

  Summary result;
  ReadLog log(plan.files.size());
  bool index_complete = false;
  {
    Ingest ingest(plan, registry, dry_run, options.search_index);
    if (auto r = ReadAndIngest(plan, linker, workers, log, ingest); !r) {
      return Forward(r);
    }
    result.skills_added = ingest.skills_added();
    auto tests = ingest.TakeTests(log);
    if (!tests) return Forward(tests);
    result.tests_added = *tests;
    index_complete = ingest.search_index_complete();
  }
  if (tx) {
    if (options.search_index) {
      // A path stored twice leaves the writer's index incomplete: it is built from the rows.
      auto r = index_complete ? registry::MarkSearchIndexCurrent(*tx)
                              : registry::RebuildSearchIndex(*tx);
      if (!r) return Wrapped(r, "building search index");
    }
    if (auto r = tx->Commit(); !r) return Wrapped(r, "committing refresh");
  }
  result.errors = scanner::ScanProblems(plan, [&](size_t f) { return log.ErrorOf(f); });
  return result;
}

std::string FormatErrors(const std::vector<Error>& errors) {
  std::string out;
  for (const Error& e : errors) out += "  • " + e.message + "\n";
  return out;
}

}  // namespace quindle::refresh
