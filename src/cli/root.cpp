#include "cli/root.hpp"

#include <iostream>
#include <map>
#include <optional>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/text.hpp"
#include "cli/command.hpp"
#include "cli/doctor.hpp"
#include "cli/get.hpp"
#include "cli/help.hpp"
#include "cli/import.hpp"
#include "cli/init.hpp"
#include "cli/mcp.hpp"
#include "cli/query.hpp"
#include "cli/refresh.hpp"
#include "cli/remove.hpp"
#include "cli/update.hpp"
#include "cli/validate.hpp"
#include "cli/version_command.hpp"

namespace quindle::cli {

namespace {

const char* const kRootLong =
    "Quindle manages skills — versioned, queryable documentation —\n"
    "for AI agent workflows in Node.js projects.\n\n"
    "Skills are Markdown files with YAML frontmatter that teach agents how to use\n"
    "packages, follow repo conventions, and work safely in a codebase.";

size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diag = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

// The first argument that names a command, when it names none of the root's commands.
std::optional<std::string> UnknownCommand(const CLI::App& root, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--") return std::nullopt;
    if (arg.starts_with("-")) continue;  // the root's own flags take no values
    for (const CLI::App* sub : root.get_subcommands({})) {
      if (sub->get_name() == arg) return std::nullopt;
    }
    return std::string(arg);
  }
  return std::nullopt;
}

// "quindle help [command...]": the help page of the named command. Handled before the parser,
// which would otherwise take the named command's words as that command's own invocation.
std::optional<std::string> HelpRequest(const CLI::App& root, int argc, char** argv) {
  int i = 1;
  while (i < argc && std::string_view(argv[i]).starts_with("-")) ++i;
  if (i >= argc || std::string_view(argv[i]) != "help") return std::nullopt;
  std::vector<std::string> words;
  for (++i; i < argc; ++i) {
    if (!std::string_view(argv[i]).starts_with("-")) words.emplace_back(argv[i]);
  }
  const CLI::App* target = &root;
  for (const std::string& word : words) {
    const CLI::App* next = nullptr;
    for (const CLI::App* sub : target->get_subcommands({})) {
      if (sub->get_name() == word) next = sub;
    }
    if (next == nullptr) {
      return "Unknown help topic " + text::Quote(text::Join(words, " ")) + "\n" + HelpText(root);
    }
    target = next;
  }
  return HelpText(*target);
}

std::string UnknownCommandMessage(const CLI::App& root, const std::string& name) {
  std::string msg = "unknown command " + text::Quote(name) + " for \"quindle\"";
  std::vector<std::string> close;
  for (const CLI::App* sub : root.get_subcommands({})) {
    const std::string& candidate = sub->get_name();
    if (EditDistance(name, candidate) <= 2 || candidate.starts_with(name))
      close.push_back(candidate);
  }
  if (!close.empty()) {
    msg += "\n\nDid you mean this?\n";
    for (const std::string& c : close) msg += "\t" + c + "\n";
  }
  return msg;
}

// CLI11's wording, turned into the short messages users of other command-line tools know.
std::string TranslateParseError(const CLI::ParseError& e) {
  std::string what = e.what();
  if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
    // CLI11 lists the unexpected arguments last one first.
    std::vector<std::string> words =
        text::Split(text::TrimSpace(what.substr(what.find(':') + 1)), ' ');
    for (auto it = words.rbegin(); it != words.rend(); ++it) {
      const std::string& word = *it;
      if (word.starts_with("--")) return "unknown flag: " + word.substr(0, word.find('='));
      if (word.starts_with("-") && word.size() > 1) {
        return "unknown shorthand flag: '" + word.substr(1, 1) + "' in " + word;
      }
    }
    return what;
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr &&
      what.find("required") != std::string::npos) {
    return "flag needs an argument: " + what.substr(0, what.find(':'));
  }
  return what;
}

// Whether `flag` ("--scope") names an option that takes a value in `cmd` or in a command
// above it, whose flags fall through.
bool TakesValue(const CLI::App* cmd, const std::string& flag) {
  for (; cmd != nullptr; cmd = cmd->get_parent()) {
    const CLI::Option* opt = cmd->get_option_no_throw(flag);
    if (opt != nullptr) return opt->get_items_expected_max() > 0;
  }
  return false;
}

// The arguments for the parser, with "--name=" of an option that takes a value split into
// "--name" and an explicit empty value. CLI11 would otherwise take the next argument as the
// value: "--scope= --json" would scope to "--json" and lose JSON mode, where users expect an
// empty value, as other command-line tools give them.
std::vector<std::string> SplitEmptyValues(const CLI::App& root, int argc, char** argv) {
  std::vector<std::string> words;
  const CLI::App* cmd = &root;
  bool options_done = false;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i > 0 && !options_done) {
      if (arg == "--") options_done = true;
      if (arg.size() > 3 && arg.starts_with("--") && arg.find('=') == arg.size() - 1) {
        const std::string flag = arg.substr(0, arg.size() - 1);
        if (TakesValue(cmd, flag)) {
          words.push_back(flag);
          words.emplace_back();
          continue;
        }
      }
      for (const CLI::App* sub : cmd->get_subcommands({})) {
        if (sub->get_name() == arg) cmd = sub;
      }
    }
    words.push_back(arg);
  }
  return words;
}

const CLI::App& DeepestParsed(const CLI::App& app) {
  for (const CLI::App* sub : app.get_subcommands({})) {
    if (sub->parsed()) return DeepestParsed(*sub);
  }
  return app;
}

}  // namespace

int Execute(int argc, char** argv) {
  CLI::App app(kRootLong, "quindle");
  RegisterDoc(app, CommandDoc{"quindle", "Skill management for AI agents", kRootLong});
  app.set_help_flag("-h,--help", "help for quindle");
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  bool json = false;
  bool quiet = false;
  app.add_flag("--json", json, "Output structured JSON to stdout");
  app.add_flag("-q,--quiet", quiet, "Suppress stderr output");

  Action chosen;
  AddInitCommand(app, chosen);
  AddQueryCommand(app, chosen);
  AddRefreshCommand(app, chosen);
  AddGetCommand(app, chosen);
  AddImportCommand(app, chosen);
  AddUpdateCommand(app, chosen);
  AddRemoveCommand(app, chosen);
  AddTestCommand(app, chosen);
  AddDoctorCommand(app, chosen);
  AddVersionCommand(app, chosen);
  AddMcpCommand(app, chosen);
  AddCompletionCommand(app, chosen);
  AddHelpCommand(app, chosen);

  // Until the command line is parsed, JSON and quiet mode are unknown: errors found on the way
  // are printed as in neither.
  Output unparsed(std::cout, std::cerr);
  if (auto help = HelpRequest(app, argc, argv)) {
    std::cout << *help;
    return 0;
  }
  if (auto unknown = UnknownCommand(app, argc, argv)) {
    unparsed.PrintError(Error{UnknownCommandMessage(app, *unknown)});
    unparsed.Status("Run 'quindle --help' for usage.\n", Quiet::kKeep);
    return 1;
  }
  try {
    const std::vector<std::string> words = SplitEmptyValues(app, argc, argv);
    std::vector<const char*> word_ptrs;
    word_ptrs.reserve(words.size());
    for (const std::string& w : words) word_ptrs.push_back(w.c_str());
    app.parse(static_cast<int>(word_ptrs.size()), word_ptrs.data());
  } catch (const CLI::CallForHelp&) {
    std::cout << HelpText(DeepestParsed(app));
    return 0;
  } catch (const CLI::CallForAllHelp&) {
    std::cout << HelpText(DeepestParsed(app));
    return 0;
  } catch (const CLI::ParseError& e) {
    unparsed.PrintError(Error{TranslateParseError(e)});
    return 1;
  }

  Output out(std::cout, std::cerr, {.json = json, .quiet = quiet, .color = DetectColor()});
  if (!chosen) {
    // A command that only groups others (the root, "test", "completion") shows its help.
    out.PrintResult(HelpText(DeepestParsed(app)));
    return 0;
  }
  if (auto r = chosen(out); !r) {
    out.PrintError(r.error());
    return 1;
  }
  return 0;
}

}  // namespace quindle::cli
