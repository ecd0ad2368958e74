#pragma once

#include "cli/command.hpp"

// `quindle get <url>`: fetches one skill, reviews it and stores it under quindle/vendor/.
namespace quindle::cli {

void AddGetCommand(CLI::App& app, Action& chosen);

}  // namespace quindle::cli
