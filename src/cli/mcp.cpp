#include "cli/mcp.hpp"

#include "cli/command.hpp"
#include "cli/registry_file.hpp"
#include "cli/repo_root.hpp"
#include "mcp/server.hpp"
#include "registry/registry.hpp"

namespace quindle::cli {

namespace {

Result<void> RunMcp() {
  const std::string root = RepoRoot();
  const std::string db_path = RegistryPath(root);
  auto registry = OpenExistingRegistry(
      db_path, "registry not found at " + db_path + " — run 'quindle refresh' first");
  if (!registry) return Forward(registry);
  Result<void> served = mcp::Serve(*registry, root, kVersion);
  (void)registry->Close();
  return served;
}

}  // namespace

void AddMcpCommand(CLI::App& app, Action& chosen) {
  auto args = std::make_shared<std::vector<std::string>>();
  CLI::App* cmd = NewCommand(app,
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
  cmd->callback([&chosen] { chosen = [](Output&) { return RunMcp(); }; });
}

}  // namespace quindle::cli
