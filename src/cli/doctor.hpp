#pragma once

#include "cli/command.hpp"

// `quindle doctor`: checks the configuration, the registry, test coverage and AGENTS.md.
namespace quindle::cli {

void AddDoctorCommand(CLI::App& app, Action& chosen);

}  // namespace quindle::cli
