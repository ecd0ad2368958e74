#pragma once

#include "cli/command.hpp"

// `quindle import <file|dir>`: reviews local skills and stores them under quindle/vendor/.
namespace quindle::cli {

void AddImportCommand(CLI::App& app, Action& chosen);

}  // namespace quindle::cli
