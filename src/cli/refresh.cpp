#include "cli/command.hpp"

namespace quindle::cli {

namespace {

struct RefreshOptions {
  std::string mode = "dev";
  bool check = false;
  bool dry_run = false;
};

Result<void> RunRefresh(const RefreshOptions&, Output&) {
  return Fail("quindle refresh is not implemented yet");
}

}  // namespace

void AddRefreshCommand(CLI::App& app, Action& chosen) {
  auto opts = std::make_shared<RefreshOptions>();
  auto args = std::make_shared<std::vector<std::string>>();
  CLI::App* cmd = NewCommand(
      app,
      {"refresh", "Rebuild the skill registry",
       "Rebuild the registry from quindle.json or quindle.yaml and installed packages.\n\n"
       "By default, refresh includes devDependencies. Use --mode prod to include\n"
       "only production dependencies and public skills.\n\n"
       "Use --check in CI to fail if the registry is stale.\n"
       "Use --dry-run to preview what would change without writing."},
      args);
  cmd->add_option("--mode", opts->mode, "Dependency mode: dev (default) or prod")
      ->default_str("dev");
  cmd->add_flag("--check", opts->check, "Fail if registry is stale (for CI)");
  cmd->add_flag("--dry-run", opts->dry_run, "Preview changes without writing");
  cmd->callback([opts, &chosen] {
    chosen = [opts](Output& out) { return RunRefresh(*opts, out); };
  });
}

}  // namespace quindle::cli
