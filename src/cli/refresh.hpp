#pragma once

#include "cli/command.hpp"

// `quindle refresh`: rebuilds the registry and the agent files, or checks them with --check.
namespace quindle::cli {

void AddRefreshCommand(CLI::App& app, Action& chosen);

}  // namespace quindle::cli
