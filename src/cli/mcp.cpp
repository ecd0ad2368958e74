#include "cli/command.hpp"

namespace quindle::cli {

namespace {

Result<void> RunMcp(Output&) { return Fail("quindle mcp is not implemented yet"); }

}  // namespace

void AddMcpCommand(CLI::App& app, Action& chosen) {
  auto args = std::make_shared<std::vector<std::string>>();
  CLI::App* cmd = NewCommand(
      app,
      {"mcp", "Start the MCP server (stdio transport)",
       "Start the quindle MCP server using stdio transport.\n\n"
       "The MCP server exposes:\n"
       "  - Resources: each skill as a discoverable MCP resource\n"
       "  - Tool: quindle_query for structured skill queries\n\n"
       "Configure in your agent harness:\n\n"
       "  {\n"
       "    \"mcpServers\": {\n"
       "      \"quindle\": {\n"
       "        \"command\": \"quindle\",\n"
       "        \"args\": [\"mcp\"]\n"
       "      }\n"
       "    }\n"
       "  }"},
      args);
  cmd->callback([&chosen] { chosen = [](Output& out) { return RunMcp(out); }; });
}

}  // namespace quindle::cli
