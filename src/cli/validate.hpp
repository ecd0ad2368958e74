#pragma once

#include "cli/command.hpp"

// `quindle test validate`: checks skill test files and the skills they pair with.
namespace quindle::cli {

void AddTestCommand(CLI::App& app, Action& chosen);

}  // namespace quindle::cli
