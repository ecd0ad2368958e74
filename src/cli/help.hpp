#pragma once

#include <string>
#include <string_view>

#include "cli/command.hpp"

// Help pages and shell completion scripts, both drawn from the registered commands.
namespace quindle::cli {

// The help page of a command, as `--help` prints it.
std::string HelpText(const CLI::App& app);
// A completion script for "bash", "zsh" or "fish".
std::string CompletionScript(const CLI::App& root, std::string_view shell);

// `quindle completion <shell>`.
void AddCompletionCommand(CLI::App& app, Action& chosen);
// `quindle help [command]`, listed like any command; Execute answers it before parsing.
void AddHelpCommand(CLI::App& app, Action& chosen);

}  // namespace quindle::cli
