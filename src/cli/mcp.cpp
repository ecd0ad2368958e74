#include "base/fs.hpp"
#include "base/path.hpp"
#include "cli/command.hpp"
#include "mcp/server.hpp"
#include "registry/registry.hpp"

namespace quindle::cli {

namespace {

Result<void> RunMcp() {
  const std::string root = RepoRoot();
  const std::string db_path = path::Join(root, ".quindle/index.db");
  if (auto st = fs::Stat(db_path); !st && fs::IsNotExist(st.error())) {
    return Fail("registry not found at " + db_path + " — run 'quindle refresh' first");
  }
  auto registry = registry::Registry::Open(db_path);
  if (!registry) return Wrapped(registry, "opening registry");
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
