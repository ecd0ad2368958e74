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

// What every command file uses to register itself: its help texts, its arguments and the
// action it hands back.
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
                     const std::shared_ptr<std::vector<std::string>>& args = nullptr);
// The help texts of a command made by NewCommand or given to RegisterDoc; empty otherwise.
const CommandDoc& DocOf(const CLI::App& app);
// Gives the help texts of a command that NewCommand did not make (the root).
void RegisterDoc(const CLI::App& app, const CommandDoc& doc);

// "accepts 1 arg(s), received 2" unless exactly `n` arguments were given.
Result<void> ExactArgs(size_t n, const std::vector<std::string>& args);

}  // namespace quindle::cli
