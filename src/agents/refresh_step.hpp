#pragma once

// The refresh as the commands run it: the registry rebuilt, then the files agents read.

#include <functional>
#include <string>

#include "agents/agents.hpp"
#include "base/result.hpp"
#include "config/config.hpp"
#include "refresh/refresh.hpp"
#include "registry/registry.hpp"

namespace quindle::agents {

// How the section is written for the repository at `root`: the configuration's cutoff, and the
// command that starts quindle there.
SectionOptions SectionOptionsFor(const std::string& root, const config::Config& config);

// Writes what agents read of the registry: the section of <root>/AGENTS.md (the file is
// created when missing), then the bridge files that point to it. Fails with "generating
// AGENTS.md section: ...", "updating AGENTS.md: ..." or "updating agent bridge files: ...".
Result<void> UpdateAgentFiles(registry::Registry& registry, const std::string& root,
                              const config::Config& config);

// Called with the refresh's summary before the agent files are touched: whether to go on and
// update them.
using AfterRefresh = std::function<Result<bool>(const refresh::Summary&)>;

// Rebuilds the registry of the repository at `root`, then, unless it was a dry run or
// `after_refresh` says not to, updates the agent files (UpdateAgentFiles).
Result<refresh::Summary> RefreshWithAgentFiles(registry::Registry& registry,
                                               const std::string& root,
                                               const config::Config& config,
                                               const refresh::Options& options,
                                               const AfterRefresh& after_refresh = {});

}  // namespace quindle::agents
