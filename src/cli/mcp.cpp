#include "cli/mcp.hpp"

#include <cstdlib>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "cli/command.hpp"
#include "cli/registry_file.hpp"
#include "cli/repo_root.hpp"
#include "mcp/transport.hpp"
#include "registry/registry.hpp"

namespace quindle::cli {

namespace {

// The environment variable that names the repository when no --root is given.
constexpr const char* kRootVariable = "QUINDLE_ROOT";

Result<void> RunMcp(const std::string& root_flag) {
  mcp::ServerOptions options;
  options.version = std::string(kVersion);
  options.find_repo_root = [](const std::string& dir) { return FindRepoRoot(dir); };
  std::string root = root_flag;
  if (root.empty()) {
    const char* env = std::getenv(kRootVariable);
    if (env != nullptr) root = env;
  }
  if (root.empty()) {
    options.repo_root = RepoRoot();
  } else {
    if (!path::IsAbs(root)) root = path::Join(WorkingDir(), root);
    if (!fs::IsDir(root)) return Fail("repository root " + root + " is not a directory");
    options.repo_root = path::Clean(root);
    options.root_explicit = true;
  }
  // A registry that is there but cannot be opened is a fault to report, not one to wait out.
  const std::string db_path = RegistryPath(options.repo_root);
  if (fs::Exists(db_path)) {
    auto registry = registry::Registry::Open(db_path);
    if (!registry) return Wrapped(registry, "opening registry");
  }
  // Without a registry the server starts all the same: it serves empty lists, its tool says
  // which command creates the registry, and it begins serving when one appears.
  return mcp::Serve(std::move(options));
}

}  // namespace

void AddMcpCommand(CLI::App& app, Action& chosen) {
  auto args = std::make_shared<std::vector<std::string>>();
  auto root = std::make_shared<std::string>();
  CLI::App* cmd = NewCommand(app,
                             {"mcp", "Start the MCP server (stdio transport)",
                              "Start the quindle MCP server using stdio transport.\n\n"
                              "The MCP server exposes:\n"
                              "  - Skills: every skill through the MCP skills extension\n"
                              "  - Resources: each skill as a discoverable MCP resource\n"
                              "  - Tool: quindle_query for structured skill queries\n\n"
                              "The repository is --root, else $QUINDLE_ROOT, else the one that\n"
                              "holds the working directory (or the client's first root).\n\n"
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
  cmd->add_option(
      "--root", *root,
      "Repository root to serve (default: $QUINDLE_ROOT or found from the working directory)");
  cmd->callback([&chosen, root] { chosen = [root](Output&) { return RunMcp(*root); }; });
}

}  // namespace quindle::cli
