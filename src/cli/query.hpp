#pragma once

#include "cli/command.hpp"

// `quindle query`: the skills that apply to paths, topics, tags or a search.
namespace quindle::cli {

void AddQueryCommand(CLI::App& app, Action& chosen);

}  // namespace quindle::cli
