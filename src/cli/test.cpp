/*
 * Registers the `test` command and its `validate` subcommand with the parser. Parsing fills a
 * shared ValidateOptions, and the callback only stores an action in `chosen`. RunValidate is
 * entered when the caller later invokes that action with an Output.
 */
#include "cli/command.hpp"

namespace quindle::cli {

namespace {

struct ValidateOptions {
  bool check = false;
  std::string scope;
};

Result<void> RunValidate(const ValidateOptions&, Output&) {
  return Fail("quindle test validate is not implemented yet");
}

}  // namespace

void AddTestCommand(CLI::App& app, Action& chosen) {
  CLI::App* test = NewCommand(app, {"test", "Test and validate skills", ""});
  // Held by shared_ptr because the parser writes through references to these fields at parse time,
  // after this function has returned, and the stored action reads them later still.
  auto opts = std::make_shared<ValidateOptions>();
  auto args = std::make_shared<std::vector<std::string>>();
  CLI::App* cmd = NewCommand(
      *test,
      {"validate", "Validate structural integrity of skill test files",
       "Validate that all test files are well-formed and paired with skill files.\n\n"
       "Checks:\n"
       "  - Every .md skill has a corresponding .test.md\n"
       "  - Every .test.md has a corresponding .md skill (no orphans)\n"
       "  - Test files parse correctly (H1 header, Validation sections, Prompt, Success criteria)\n"
       "  - Cross-referenced Skills: entries point to files that exist\n\n"
       "Use --check to exit with a non-zero code on any error (for CI)."},
      args);
  cmd->add_flag("--check", opts->check, "Exit with non-zero code on errors (for CI)");
  cmd->add_option("--scope", opts->scope, "Validate only files relevant to this scope glob");
  cmd->callback([opts, &chosen] {
    chosen = [opts](Output& out) { return RunValidate(*opts, out); };
  });
}

}  // namespace quindle::cli
