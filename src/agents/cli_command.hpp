#pragma once

#include <string>

namespace quindle::agents {

// The command that starts quindle in the repository at `root`, as the section's fallback
// instructions name it: "npx quindle" where the project installs quindle with npm (its
// package.json depends on it, or node_modules holds it), else "quindle".
std::string CliCommand(const std::string& root);

}  // namespace quindle::agents
