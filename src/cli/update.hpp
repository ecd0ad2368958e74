#pragma once

#include "cli/command.hpp"

// `quindle update [<skill>...]`: fetches vendored skills again, shows and reviews what changed
// and writes it on confirmation.
namespace quindle::cli {

void AddUpdateCommand(CLI::App& app, Action& chosen);

}  // namespace quindle::cli
