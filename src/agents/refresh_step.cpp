#include "agents/refresh_step.hpp"

#include "agents/agents.hpp"
#include "agents/bridges.hpp"
#include "agents/catalog_registry.hpp"
#include "agents/cli_command.hpp"
#include "base/path.hpp"

namespace quindle::agents {

SectionOptions SectionOptionsFor(const std::string& root, const config::Config& config) {
  return {.cutoff = config.catalog_cutoff, .cli = CliCommand(root)};
}

Result<void> UpdateAgentFiles(registry::Registry& registry, const std::string& root,
                              const config::Config& config) {
  auto section = GenerateSectionWithCutoff(registry, SectionOptionsFor(root, config));
  if (!section) return Wrapped(section, "generating AGENTS.md section");
  if (auto r = UpdateFile(path::Join(root, "AGENTS.md"), *section); !r) {
    return Wrapped(r, "updating AGENTS.md");
  }
  if (auto r = UpdateBridgeFiles(root); !r) return Wrapped(r, "updating agent bridge files");
  return {};
}

Result<refresh::Summary> RefreshWithAgentFiles(registry::Registry& registry,
                                               const std::string& root,
                                               const config::Config& config,
                                               const refresh::Options& options,
                                               const AfterRefresh& after_refresh) {
  auto summary = refresh::Run(registry, config, root, options);
  if (!summary) return Forward(summary);
  if (after_refresh) {
    auto go_on = after_refresh(*summary);
    if (!go_on) return Forward(go_on);
    if (!*go_on) return summary;
  }
  if (options.dry_run) return summary;
  if (auto r = UpdateAgentFiles(registry, root, config); !r) return Forward(r);
  return summary;
}

}  // namespace quindle::agents
