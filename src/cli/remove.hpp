#pragma once

#include "cli/command.hpp"

// `quindle remove <skill>`: deletes a vendored skill's locked files and its lock entry.
namespace quindle::cli {

void AddRemoveCommand(CLI::App& app, Action& chosen);

}  // namespace quindle::cli
