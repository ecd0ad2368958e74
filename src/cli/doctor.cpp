/*
 * Runs a series of checks on the repository and gathers their findings in one DoctorReport,
 * printing status lines as it goes. RunDoctor loads the configuration first, because the test and
 * scan checks need it, and goes on to the registry, the lock file and AGENTS.md even when that
 * load fails. Registry reads go through Read, which turns a failure into a report entry instead of
 * an early return from the command. The summary, the JSON output and the command's result are
 * drawn from the finished report, so a new check has to run before PrintSummary.
 */
#include "cli/doctor.hpp"

#include <optional>
#include <string_view>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/text.hpp"
#include "cli/command.hpp"
#include "cli/registry_file.hpp"
#include "cli/repo_root.hpp"
#include "cli/vendor.hpp"
#include "config/config.hpp"
#include "mcp/library.hpp"
#include "registry/queries.hpp"
#include "registry/registry.hpp"
#include "scanner/scanner.hpp"
#include "scanner/skill_dirs.hpp"
#include "skilltest/test_file.hpp"

namespace quindle::cli {

namespace {

// Errors make the command fail in text mode, warnings never do. The two flags start as false, so a
// check that stops early leaves its part marked as not healthy.
struct DoctorReport {
  bool config_ok = false;
  bool registry_ok = false;
  int64_t skill_count = 0;
  std::vector<std::string> topics;
  std::vector<std::string> tags;
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
};

// An empty list becomes JSON null rather than []: a repository without tags prints "tags": null,
// one with a single tag prints an array of one. Readers of the output have to accept both shapes.
json::Json ListOrNull(const std::vector<std::string>& list) {
  if (list.empty()) return nullptr;
  return list;
}

// The keys are the output format that callers of the JSON mode read, so renaming one changes that
// format even though the struct stays the same.
json::Json ToJson(const DoctorReport& r) {
  json::Json j = json::Json::object();
  j["config_ok"] = r.config_ok;
  j["registry_ok"] = r.registry_ok;
  j["skill_count"] = r.skill_count;
  j["topics"] = ListOrNull(r.topics);
  j["tags"] = ListOrNull(r.tags);
  j["errors"] = ListOrNull(r.errors);
  j["warnings"] = ListOrNull(r.warnings);
  return j;
}

// The name is padded to 20 columns, as in PrintInfo, so the details of both kinds of line start in
// the same column. Without a detail the padding is dropped, which avoids trailing blanks.
void PrintCheck(Output& out, bool pass, const std::string& name, const std::string& detail) {
  const std::string mark = pass ? out.Check() : out.Cross();
  if (detail.empty()) {
    out.Status("  " + mark + " " + name + "\n");
  } else {
    out.Status("  " + mark + " " + text::PadRight(name, 20) + " " +
               out.Render(Style::kDim, detail) + "\n");
  }
}

void PrintInfo(Output& out, const std::string& name, const std::string& detail) {
  out.Status("  " + out.Render(Style::kInfo, "→") + " " + text::PadRight(name, 20) + " " +
             out.Render(Style::kDim, detail) + "\n");
}

std::string Bracketed(const std::vector<std::string>& items) {
  return "[" + text::Join(items, " ") + "]";
}

// The value of a registry read, or nullopt after reporting its failure as an error: a registry
// that cannot answer is no healthy one, however it opened.
template <typename T>
std::optional<T> Read(Result<T> r, std::string_view what, DoctorReport& report, Output& out) {
  // The value is moved out of the result, which is this function's own copy, so a long list is not
  // copied again.
  if (r) return std::move(*r);
  const std::string message = "reading " + std::string(what) + ": " + r.error().message;
  // CheckRegistry sets this flag once the registry has opened. A single failed read takes it back,
  // and no later read that succeeds sets it again.
  report.registry_ok = false;
  report.errors.push_back("registry: " + message);
  PrintCheck(out, false, "registry", message);
  return std::nullopt;
}

// The figures after the skill count; each that cannot be read is reported and left out.
void CheckRegistryContents(registry::Registry& registry, DoctorReport& report, Output& out) {
  report.topics = Read(registry::AllTopics(registry), "topics", report, out)
                      .value_or(std::vector<std::string>{});
  report.tags =
      Read(registry::AllTags(registry), "tags", report, out).value_or(std::vector<std::string>{});
  // A failed read leaves the list empty just as a registry without topics does, and registry_ok
  // tells the two apart, so that a read failure is not also blamed on missing frontmatter. The
  // tags are read before this test, so their failure holds the warning back too.
  if (!report.topics.empty()) {
    PrintInfo(out, "topics",
              std::to_string(report.topics.size()) + " unique: " + Bracketed(report.topics));
  } else if (report.registry_ok) {
    report.warnings.push_back("no topics found — consider adding frontmatter to skills");
  }
  if (!report.tags.empty()) {
    PrintInfo(out, "tags",
              std::to_string(report.tags.size()) + " unique: " + Bracketed(report.tags));
  }
  auto missing =
      Read(registry::CountMissingNameOrDescription(registry), "frontmatter", report, out);
  // This needs both tests: no value means that the read failed and Read has already reported it,
  // while zero means that there is nothing to warn about.
  if (missing && *missing > 0) {
    report.warnings.push_back(std::to_string(*missing) +
                              " skill(s) missing 'name' or 'description' frontmatter — add them to "
                              "improve --search discoverability");
  }
  auto packages = Read(registry::AllPackages(registry), "packages", report, out);
  // value_or returns a new vector, which the loop keeps alive until it ends. After a failed read
  // it is empty and no package line is printed.
  for (const registry::PackageSummary& p :
       packages.value_or(std::vector<registry::PackageSummary>{})) {
    PrintInfo(out, "package " + p.name,
              p.version + " — " + std::to_string(p.public_count) + " public, " +
                  std::to_string(p.private_count) + " private");
  }
}

// Skill folders that MCP hosts are not offered as skills, being over the skills extension's
// limits.
void CheckSkillLimits(registry::Registry& registry, const std::string& root, DoctorReport& report,
                      Output& out) {
  auto over = Read(mcp::SkillsOverLimits(registry, root), "skill folders", report, out);
  for (const std::string& skill : over.value_or(std::vector<std::string>{})) {
    report.warnings.push_back(skill + " is over the MCP skills limits (" +
                              std::to_string(mcp::kMaxSkillFiles) +
                              " files, 16 MiB in all): MCP hosts are not offered it as a skill");
  }
}

// Goes from the cheapest question to the most detailed: whether the file is there, whether it
// opens, whether it gives a snapshot and a skill count. The first "no" is reported and ends the
// check, since the later figures would mean nothing without it.
void CheckRegistry(const std::string& root, DoctorReport& report, Output& out) {
  // Doctor reports what it finds rather than failing, so it tells the two cases apart itself.
  const std::string db_path = RegistryPath(root);
  if (RegistryMissing(db_path)) {
    report.errors.push_back("registry not found — run 'quindle refresh'");
    PrintCheck(out, false, "registry", "not found — run 'quindle refresh'");
    return;
  }
  auto registry = registry::Registry::Open(db_path);
  if (!registry) {
    report.errors.push_back("registry: " + registry.error().message);
    PrintCheck(out, false, "registry", registry.error().message);
    return;
  }
  report.registry_ok = true;
  // One snapshot for all reads, so the figures agree with each other even during a refresh.
  auto snapshot = Read(registry->Snapshot(), "snapshot", report, out);
  // Read has already reported the failure. The snapshot is held in this local until the function
  // returns, which spans the reads below; moving it into a narrower scope would end it before they
  // run.
  if (!snapshot) return;
  auto count = Read(registry::SkillCount(*registry), "skill count", report, out);
  if (!count) return;
  report.skill_count = *count;
  // The passing line waits for the skill count, so a registry that opens but cannot be counted
  // never gets one. A later read that fails still adds a failing "registry" line beneath it.
  PrintCheck(out, true, "registry", std::to_string(report.skill_count) + " skills indexed");
  CheckRegistryContents(*registry, report, out);
  CheckSkillLimits(*registry, root, report, out);
}

void CheckTests(const std::string& root, const config::Config& config, DoctorReport& report,
                Output& out) {
  auto issues = scanner::ValidateAll(scanner::CollectSkillDirs(root, config), {});
  if (!issues) return;
  int errors = 0, warnings = 0;
  for (const skilltest::Issue& i : *issues) {
    const std::string message = "test: " + i.file + ": " + i.message;
    if (i.level == skilltest::Level::kError) {
      ++errors;
      report.errors.push_back(message);
    } else {
      ++warnings;
      report.warnings.push_back(message);
    }
  }
  // Only errors turn this line into a failure: no errors and three warnings print a check mark
  // with "0 error(s), 3 warning(s)". The messages themselves are in the report.
  PrintCheck(out, errors == 0, "test coverage",
             std::to_string(errors) + " error(s), " + std::to_string(warnings) + " warning(s)");
}

// From one plan of the scan: the Markdown files that directory and pattern entries reach but
// that are no skills, having no frontmatter block (a README.md beside skill folders), counted so
// that none goes unseen; and the skill files beside listed ones that no rule reaches, as refresh
// warns of them.
void CheckScan(const std::string& root, const config::Config& config, DoctorReport& report,
               Output& out) {
  const scanner::ScanPlan plan = scanner::Scanner::New(root, config, true).Plan();
  for (const Error& e : plan.unlisted) report.warnings.push_back(e.message);
  const std::vector<std::string> passed = scanner::PassedOverFiles(plan);
  if (passed.empty()) return;
  // Names just the first file to keep the line short: with a.md, b.md and c.md passed over, it
  // ends in "a.md, …" after the count of 3. It is printed as information and not added to the
  // warnings, so the summary can still say that everything looks good.
  std::string detail = std::to_string(passed.size()) +
                       " Markdown file(s) without frontmatter, not skills: " + passed.front();
  if (passed.size() > 1) detail += ", …";
  PrintInfo(out, "passed over", detail);
}

// Errors are given as a count but warnings are listed in full, because some of them, such as
// missing frontmatter or oversized skill folders, have had no line of their own so far.
void PrintSummary(const DoctorReport& report, Output& out) {
  if (!report.errors.empty()) {
    out.Status("\n" + out.Cross() + " " + std::to_string(report.errors.size()) +
               " error(s) found\n");
  }
  if (!report.warnings.empty()) {
    out.Status(out.Bang() + " " + std::to_string(report.warnings.size()) + " warning(s)\n");
    for (const std::string& w : report.warnings) out.Status("  " + out.Bullet() + " " + w + "\n");
  }
  if (report.errors.empty() && report.warnings.empty()) {
    out.Status("\n" + out.Check() + " Everything looks good!\n");
  }
}

Result<void> RunDoctor(Output& out) {
  const std::string root = RepoRoot();
  DoctorReport report;
  out.Status(out.Banner("doctor") + "\n");

  auto config = config::Load(root);
  // A configuration that does not load is recorded and not returned, so one run can also show what
  // is wrong with the registry, the lock and AGENTS.md.
  if (!config) {
    report.errors.push_back("configuration: " + config.error().message);
    PrintCheck(out, false, "configuration", config.error().message);
  } else {
    report.config_ok = true;
    auto resolved = config::ResolvePath(root);
    // The resolved path serves only to show the file's name; if it cannot be resolved, a general
    // text takes its place and the check still passes.
    const std::string name =
        resolved ? path::Base(resolved->path) + " loaded" : "configuration loaded";
    PrintCheck(out, true, name,
               "version " + std::to_string(config->version) + ", " +
                   std::to_string(config->rules.size()) + " rules");
  }
  CheckRegistry(root, report, out);
  if (config) {
    CheckTests(root, *config, report, out);
    CheckScan(root, *config, report, out);
  }
  // Only the warnings list is handed over, not the whole report, so nothing found here can add an
  // error and make the command fail.
  CheckLock(root, report.warnings, out);

  if (auto st = fs::Stat(path::Join(root, "AGENTS.md")); !st && fs::IsNotExist(st.error())) {
    // A missing AGENTS.md gets a cross on its line but counts as a warning, so by itself it does
    // not make the command fail.
    report.warnings.push_back("AGENTS.md not found — run 'quindle refresh' to generate");
    PrintCheck(out, false, "AGENTS.md", "not found");
  } else {
    PrintCheck(out, true, "AGENTS.md", "present");
  }
  PrintSummary(report, out);

  // JSON mode returns before the error count is looked at: the errors are in the printed report,
  // and the result is that of PrintJson. In text mode two errors make the command fail with "2
  // error(s) found".
  if (out.json()) return out.PrintJson(ToJson(report));
  if (!report.errors.empty()) return Fail(std::to_string(report.errors.size()) + " error(s) found");
  return {};
}

}  // namespace

void AddDoctorCommand(CLI::App& app, Action& chosen) {
  auto args = std::make_shared<std::vector<std::string>>();
  CLI::App* cmd =
      NewCommand(app,
                 {"doctor", "Run comprehensive diagnostics",
                  "Run comprehensive diagnostics on the quindle configuration and registry.\n\n"
                  "Checks:\n"
                  "  - Configuration validity\n"
                  "  - Registry existence and skill counts\n"
                  "  - Test coverage (skills without tests, orphaned tests)\n"
                  "  - Topic and tag distribution\n"
                  "  - Skills with no frontmatter\n"
                  "  - Vendor skill provenance"},
                 args);
  // Parsing only stores the action; the checks run when the caller invokes it. `chosen` is
  // captured by reference and must outlive the parse. The positional arguments are not passed on,
  // so extra words after "doctor" have no effect.
  cmd->callback([&chosen] { chosen = [](Output& out) { return RunDoctor(out); }; });
}

}  // namespace quindle::cli
