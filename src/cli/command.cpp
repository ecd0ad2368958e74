/*
 * Creates CLI11 subcommands and files their help texts in one process-wide map keyed by the
 * address of the CLI::App, which NewCommand and RegisterDoc fill and DocOf reads back.
 */
#include "cli/command.hpp"

#include <map>

namespace quindle::cli {

namespace {

std::map<const CLI::App*, CommandDoc>& Docs() {
  static std::map<const CLI::App*, CommandDoc> docs;
  return docs;
}

}  // namespace

CLI::App* NewCommand(CLI::App& parent, const CommandDoc& doc,
                     const std::shared_ptr<std::vector<std::string>>& args) {
  // Without a space in `use`, find gives npos and the whole text is the name: "get <url>" yields
  // "get", "doctor" stays "doctor".
  const std::string name = doc.use.substr(0, doc.use.find(' '));
  CLI::App* cmd = parent.add_subcommand(name, doc.short_help);
  cmd->fallthrough();
  cmd->set_help_flag("-h,--help", "help for " + name);
  if (args) {
    // The empty group hides this catch-all option from CLI11's help output.
    cmd->add_option("args", *args)->group("");
    // The parser writes into the list after this function returns; keep it alive as long as
    // the command exists.
    static std::vector<std::shared_ptr<std::vector<std::string>>> keep_alive;
    keep_alive.push_back(args);
  }
  Docs()[cmd] = doc;
  return cmd;
}

const CommandDoc& DocOf(const CLI::App& app) {
  static const CommandDoc kNone;
  auto it = Docs().find(&app);
  return it == Docs().end() ? kNone : it->second;
}

Result<void> ExactArgs(size_t n, const std::vector<std::string>& args) {
  if (args.size() == n) return {};
  return Fail("accepts " + std::to_string(n) + " arg(s), received " + std::to_string(args.size()));
}

void RegisterDoc(const CLI::App& app, const CommandDoc& doc) {
  Docs()[&app] = doc;
}

}  // namespace quindle::cli
