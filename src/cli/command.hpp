#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "cli/output.hpp"
#include "version.hpp"

namespace quindle::cli {

// What a parsed command line asks to run. Runs after parsing has finished, so JSON and quiet
// mode are final.
using Action = std::function<Result<void>(Output&)>;

struct CommandDoc {
  std::string use;  // "get <url>": the name, then what the usage line shows for arguments
  std::string short_help;
  std::string long_help;  // empty: the help page shows the short help
};

// A subcommand of `parent` with its help texts, the global flags accepted after it, and, when
// `args` is given, a catch-all for positional arguments (commands that take none ignore them).
CLI::App* NewCommand(CLI::App& parent, const CommandDoc& doc,
                     std::shared_ptr<std::vector<std::string>> args = nullptr);
const CommandDoc& DocOf(const CLI::App& app);

// "accepts 1 arg(s), received 2" unless exactly `n` arguments were given.
Result<void> ExactArgs(size_t n, const std::vector<std::string>& args);

// The nearest directory from `start` upwards that holds quindle.json or quindle.yaml (a file or
// a directory of that name), else `start` itself.
std::string FindRepoRoot(const std::string& start);
// FindRepoRoot of the working directory, or "." when it cannot be read.
std::string RepoRoot();
// The working directory, or "." when it cannot be read.
std::string WorkingDir();

// The help page of a command, as `--help` prints it.
std::string HelpText(const CLI::App& app);
// A completion script for "bash", "zsh" or "fish".
std::string CompletionScript(const CLI::App& root, std::string_view shell);

void AddInitCommand(CLI::App& app, Action& chosen);
void AddQueryCommand(CLI::App& app, Action& chosen);
void AddRefreshCommand(CLI::App& app, Action& chosen);
void AddGetCommand(CLI::App& app, Action& chosen);
void AddImportCommand(CLI::App& app, Action& chosen);
void AddUpdateCommand(CLI::App& app, Action& chosen);
void AddRemoveCommand(CLI::App& app, Action& chosen);
void AddTestCommand(CLI::App& app, Action& chosen);
void AddDoctorCommand(CLI::App& app, Action& chosen);
void AddVersionCommand(CLI::App& app, Action& chosen);
void AddMcpCommand(CLI::App& app, Action& chosen);
void AddCompletionCommand(CLI::App& app, Action& chosen);
void AddHelpCommand(CLI::App& app, Action& chosen);

// Runs the program on its arguments and returns the exit status: 0, or 1 after printing
// "Error: ..." on standard error.
int Execute(int argc, char** argv);

}  // namespace quindle::cli
