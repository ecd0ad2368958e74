#include "cli/refresh.hpp"

#include "agents/catalog_registry.hpp"
#include "agents/check.hpp"
#include "agents/refresh_step.hpp"
#include "base/fs.hpp"
#include "base/path.hpp"
#include "cli/command.hpp"
#include "cli/registry_file.hpp"
#include "cli/repo_root.hpp"
#include "config/config.hpp"
#include "refresh/refresh.hpp"
#include "registry/compare.hpp"
#include "registry/queries.hpp"
#include "registry/registry.hpp"
#include "registry/signature.hpp"
#include "registry/unmapped.hpp"

namespace quindle::cli {

namespace {

struct RefreshOptions {
  std::string mode = "dev";
  bool check = false;
  bool dry_run = false;
};

std::string NotFound(const std::string& db_path) {
  return "registry not found at " + db_path + " — run 'quindle refresh' first";
}

// Builds a fresh registry beside the real one and compares the two by signature, then by the
// names and descriptions of their skills.
Result<void> CompareWithFresh(const std::string& root, const std::string& db_path,
                              const std::string& check_path, const config::Config& config,
                              bool include_dev, Output& out) {
  auto fresh = registry::Registry::Open(check_path);
  if (!fresh) return Forward(fresh);
  if (auto r = fresh->UseAsScratch(); !r) return Forward(r);
  // The comparison reads rows, never the search index: the throwaway registry goes without.
  auto refreshed =
      refresh::Run(*fresh, config, root, {.include_dev = include_dev, .search_index = false});
  if (!refreshed) return Forward(refreshed);

  auto existing = OpenExistingRegistry(db_path, NotFound(db_path));
  if (!existing) return Forward(existing);
  // Counting, signing and comparing read both registries whole: through the page cache rather
  // than memory maps, they are never resident at once.
  const registry::UnmappedReads fresh_unmapped(*fresh);
  const registry::UnmappedReads existing_unmapped(*existing);

  auto existing_count = registry::SkillCount(*existing);
  if (!existing_count) return Forward(existing_count);
  auto fresh_count = registry::SkillCount(*fresh);
  if (!fresh_count) return Forward(fresh_count);
  auto existing_sig = registry::Signature(*existing);
  if (!existing_sig) return Wrapped(existing_sig, "computing existing registry signature");
  auto fresh_sig = registry::Signature(*fresh);
  if (!fresh_sig) return Wrapped(fresh_sig, "computing fresh registry signature");

  // The signature leaves names and descriptions out, yet the catalogue, search and the MCP
  // resources all show them: an edit of either alone makes the registry stale too.
  bool same = *existing_sig == *fresh_sig;
  if (same) {
    auto labels = registry::SameNamesAndDescriptions(*existing, *fresh);
    if (!labels) return Forward(labels);
    same = *labels;
  }
  if (!same) {
    if (*existing_count == *fresh_count) {
      return Fail(
          "registry is stale: indexed contents differ from a fresh refresh (skill count unchanged "
          "at " +
          std::to_string(*existing_count) + ", but content or metadata has changed)");
    }
    return Fail("registry is stale: indexed contents differ from a fresh refresh (" +
                std::to_string(*existing_count) + " skills → " + std::to_string(*fresh_count) +
                " skills)");
  }
  // CI checks the committed agent files too: a hand edit inside the markers, or a deleted
  // AGENTS.md, is as stale as the registry.
  auto section = agents::GenerateSectionWithCutoff(*fresh, agents::SectionOptionsFor(root, config));
  if (!section) return Wrapped(section, "generating AGENTS.md section");
  if (auto r = agents::CheckAgentFiles(root, *section); !r) return r;
  out.Status("registry is up to date (" + std::to_string(*existing_count) + " skills)\n");
  return {};
}

// The empty suffix removes the database itself, the others the side files SQLite may keep next to
// it. Results are dropped because some of these files are normally absent.
void RemoveDatabaseFiles(const std::string& db) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) (void)fs::Remove(db + suffix);
}

Result<void> RunRefreshCheck(const std::string& root, const std::string& db_path,
                             const config::Config& config, bool include_dev, Output& out) {
  const std::string check_path = db_path + ".check";
  RemoveDatabaseFiles(check_path);  // a check that was killed may have left one behind
  // Both registries are closed when CompareWithFresh returns; only then is the file removed.
  Result<void> r = CompareWithFresh(root, db_path, check_path, config, include_dev, out);
  // The outcome is held in r, so this cleanup runs after a failed comparison as well as a
  // successful one.
  RemoveDatabaseFiles(check_path);
  return r;
}

Result<void> RunRefresh(const RefreshOptions& opts, Output& out) {
  const std::string root = RepoRoot();
  auto config = config::Load(root);
  if (!config) return Forward(config);
  const std::string db_path = RegistryPath(root);
  const bool include_dev = opts.mode != "prod";
  if (opts.check) return RunRefreshCheck(root, db_path, *config, include_dev, out);

  auto registry = registry::Registry::Open(db_path);
  if (!registry) return Wrapped(registry, "opening registry");
  out.Status(out.Banner("refresh") + "\n");
  if (opts.dry_run)
    out.Status(out.Render(Style::kInfo, "dry run — no changes will be written") + "\n");

  // Warnings and counts are shown before the agent files are written; JSON output and a dry run
  // leave those files alone.
  auto report = [&](const refresh::Summary& summary) -> Result<bool> {
    if (!summary.errors.empty()) {
      out.Status(out.Render(Style::kWarn, "Warnings:") + "\n" +
                 refresh::FormatErrors(summary.errors));
    }
    if (out.json()) {
      json::Json doc = json::Json::object();
      doc["dry_run"] = opts.dry_run;
      doc["errors"] = summary.errors.size();
      doc["skills_added"] = summary.skills_added;
      doc["tests_added"] = summary.tests_added;
      if (auto r = out.PrintJson(doc); !r) return Forward(r);
      return false;
    }
    out.Status(out.Check() + " " + std::to_string(summary.skills_added) + " skills, " +
               std::to_string(summary.tests_added) + " test scenarios\n");
    return !opts.dry_run;
  };
  auto result = agents::RefreshWithAgentFiles(
      *registry, root, *config, {.include_dev = include_dev, .dry_run = opts.dry_run}, report);
  if (!result) return Forward(result);
  if (out.json() || opts.dry_run) return {};
  out.Status(out.Check() + " AGENTS.md updated\n");
  return {};
}

}  // namespace

void AddRefreshCommand(CLI::App& app, Action& chosen) {
  auto opts = std::make_shared<RefreshOptions>();
  auto args = std::make_shared<std::vector<std::string>>();
  CLI::App* cmd = NewCommand(
      app,
      {"refresh", "Rebuild the skill registry",
       "Rebuild the registry from quindle.json or quindle.yaml and installed packages.\n\n"
       "By default, refresh includes devDependencies. Use --mode prod to include\n"
       "only production dependencies and public skills.\n\n"
       "Use --check in CI to fail if the registry is stale.\n"
       "Use --dry-run to preview what would change without writing."},
      args);
  cmd->add_option("--mode", opts->mode, "Dependency mode: dev (default) or prod")
      ->default_str("dev");
  cmd->add_flag("--check", opts->check, "Fail if registry is stale (for CI)");
  cmd->add_flag("--dry-run", opts->dry_run, "Preview changes without writing");
  cmd->callback(
      [opts, &chosen] { chosen = [opts](Output& out) { return RunRefresh(*opts, out); }; });
}

}  // namespace quindle::cli
