#pragma once

#include "cli/command.hpp"

// `quindle mcp`: serves the registry over MCP on standard input and output.
namespace quindle::cli {

void AddMcpCommand(CLI::App& app, Action& chosen);

}  // namespace quindle::cli
