#include "cli/command.hpp"

namespace quindle::cli {

namespace {

Result<void> RunDoctor(Output&) { return Fail("quindle doctor is not implemented yet"); }

}  // namespace

void AddDoctorCommand(CLI::App& app, Action& chosen) {
  auto args = std::make_shared<std::vector<std::string>>();
  CLI::App* cmd = NewCommand(
      app,
      {"doctor", "Run comprehensive diagnostics",
       "Run comprehensive diagnostics on the quindle configuration and registry.\n\n"
       "Checks:\n"
       "  - Configuration validity\n"
       "  - Registry existence and skill counts\n"
       "  - Test coverage (skills without tests, orphaned tests)\n"
       "  - Topic and tag distribution\n"
       "  - Skills with no frontmatter\n"
       "  - Vendor skill provenance"},
      args);
  cmd->callback([&chosen] { chosen = [](Output& out) { return RunDoctor(out); }; });
}

}  // namespace quindle::cli
