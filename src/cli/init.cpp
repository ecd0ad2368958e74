#include "cli/command.hpp"

namespace quindle::cli {

namespace {

struct InitOptions {
  bool yes = false;
  bool package = false;
  std::string harness;
  bool yaml = false;
};

Result<void> RunInit(const InitOptions&, Output&) {
  return Fail("quindle init is not implemented yet");
}

}  // namespace

void AddInitCommand(CLI::App& app, Action& chosen) {
  auto opts = std::make_shared<InitOptions>();
  auto args = std::make_shared<std::vector<std::string>>();
  CLI::App* cmd = NewCommand(
      app,
      {"init", "Initialize a repository for quindle",
       "Initialize a repository (or package) for quindle.\n\n"
       "For repos:\n"
       "  Creates quindle.json by default (or quindle.yaml with --yaml), skills/,\n"
       "  AGENTS.md, .quindle/, and optionally\n"
       "  configures MCP integration for the specified agent harness.\n\n"
       "For packages (--package):\n"
       "  Creates quindle/public/ and quindle/private/ directories and adds\n"
       "  \"quindle\": true to package.json.\n\n"
       "Flags:\n"
       "  --harness  Configure MCP for a specific harness (cursor, claude-code, windsurf)\n"
       "  --package  Initialize this directory as a skill-exporting package\n"
       "  --yaml     Generate quindle.yaml instead of the default quindle.json\n"
       "  --yes      Accept all defaults without prompting"},
      args);
  cmd->add_flag("-y,--yes", opts->yes, "Accept all defaults without prompting");
  cmd->add_flag("--package", opts->package, "Initialize as a skill-exporting package");
  cmd->add_option("--harness", opts->harness,
                  "Configure MCP for harness: cursor, claude-code, windsurf");
  cmd->add_flag("--yaml", opts->yaml, "Generate quindle.yaml instead of the default quindle.json");
  cmd->callback([opts, &chosen] {
    chosen = [opts](Output& out) { return RunInit(*opts, out); };
  });
}

}  // namespace quindle::cli
