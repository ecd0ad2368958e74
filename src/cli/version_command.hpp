#pragma once

#include "cli/command.hpp"

// `quindle version`: prints the version.
namespace quindle::cli {

void AddVersionCommand(CLI::App& app, Action& chosen);

}  // namespace quindle::cli
