/*
 * Rebuilds the registry, then brings the files agents read in line with it. The section text is
 * generated from the registry first and written to disk second, so a failed generation returns
 * before any agent file is written. UpdateAgentFiles does both steps in one go, while
 * RefreshWithAgentFiles puts the refresh and the caller's callback ahead of them.
 */
#include "agents/refresh_step.hpp"

#include <optional>

#include "agents/agents.hpp"
#include "agents/bridges.hpp"
#include "agents/catalog_registry.hpp"
#include "agents/cli_command.hpp"
#include "base/path.hpp"
#include "registry/background_checkpoint.hpp"

namespace quindle::agents {

namespace {

Result<std::string> Section(registry::Registry& registry, const std::string& root,
                            const config::Config& config) {
  auto section = GenerateSectionWithCutoff(registry, SectionOptionsFor(root, config));
  if (!section) return Wrapped(section, "generating AGENTS.md section");
  return section;
}

// Stops at the first failure: when the bridge files fail, AGENTS.md has already been updated and
// stays so.
Result<void> WriteAgentFiles(const std::string& root, const std::string& section) {
  if (auto r = UpdateFile(path::Join(root, "AGENTS.md"), section); !r) {
    return Wrapped(r, "updating AGENTS.md");
  }
  if (auto r = UpdateBridgeFiles(root); !r) return Wrapped(r, "updating agent bridge files");
  return {};
}

}  // namespace

SectionOptions SectionOptionsFor(const std::string& root, const config::Config& config) {
  return {.cutoff = config.catalog_cutoff, .cli = CliCommand(root)};
}

Result<void> UpdateAgentFiles(registry::Registry& registry, const std::string& root,
                              const config::Config& config) {
  auto section = Section(registry, root, config);
  if (!section) return Forward(section);
  return WriteAgentFiles(root, *section);
}

Result<refresh::Summary> RefreshWithAgentFiles(registry::Registry& registry,
                                               const std::string& root,
                                               const config::Config& config,
                                               const refresh::Options& options,
                                               const AfterRefresh& after_refresh) {
  auto summary = refresh::Run(registry, config, root, options);
  if (!summary) return Forward(summary);
  // The new content waits in the write-ahead log: it is copied into the file while the agent
  // files are written, not after them when the registry closes.
  std::optional<registry::BackgroundCheckpoint> checkpoint;
  // Stays empty on a dry run, which returns before the dereference below.
  if (!options.dry_run) checkpoint.emplace(registry);
  // Called on dry runs too. An error fails the whole call although the refresh has run; false ends
  // it early as a success.
  if (after_refresh) {
    auto go_on = after_refresh(*summary);
    if (!go_on) return Forward(go_on);
    if (!*go_on) return summary;
  }
  if (options.dry_run) return summary;
  auto section = Section(registry, root, config);
  if (!section) return Forward(section);
  // Must follow Section, the last step here that is handed the registry; WriteAgentFiles needs
  // only the finished text.
  checkpoint->ReadsDone();
  if (auto r = WriteAgentFiles(root, *section); !r) return Forward(r);
  return summary;
}

}  // namespace quindle::agents
