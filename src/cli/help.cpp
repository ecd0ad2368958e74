/*
 * Turns the CLI11 command tree into help pages and into completion scripts for bash, zsh and fish.
 * A help page is put together directly from one command, its subcommands and the root above it. A
 * script takes two passes: Collect flattens the tree into nodes, one per command path, and a
 * writer for the shell then prints that list. Nothing is cached between calls, so both outputs
 * reflect the commands registered at the moment of the call.
 */
#include "cli/help.hpp"

// Help pages and shell completion scripts, generated from the command tree so they never
// drift from the flags that are actually registered.
#include <map>

#include "base/text.hpp"
#include "cli/command.hpp"

namespace quindle::cli {

namespace {

struct FlagLine {
  std::string names;  // "-q, --quiet" or "    --json"
  std::string help;
};

std::vector<FlagLine> Flags(const CLI::App& app) {
  std::vector<FlagLine> lines;
  for (const CLI::Option* opt : app.get_options()) {
    // CLI11 treats an option with an empty group as hidden. Positionals are left out because the
    // usage line already names them.
    if (opt->get_positional() || opt->get_group().empty()) continue;
    std::string names;
    const auto& snames = opt->get_snames();
    const auto& lnames = opt->get_lnames();
    // The four spaces are as wide as "-q, ", so long names line up whether or not a short form
    // exists.
    names = snames.empty() ? "    " : "-" + snames[0] + ", ";
    if (!lnames.empty()) names += "--" + lnames[0];
    std::string help = opt->get_description();
    // A plain flag expects zero items; anything above that takes a value and is marked " string".
    if (opt->get_items_expected_min() != 0) {
      names += " string";
      if (!opt->get_default_str().empty())
        help += " (default " + text::Quote(opt->get_default_str()) + ")";
    }
    lines.push_back({names, help});
  }
  return lines;
}

void AppendFlags(std::string& out, const std::vector<FlagLine>& lines) {
  size_t width = 0;
  for (const FlagLine& l : lines) width = std::max(width, l.names.size());
  for (const FlagLine& l : lines)
    out += "  " + text::PadRight(l.names, width) + "   " + l.help + "\n";
}

// Recurses up to the root, whose name is fixed here and not read from the app. For the bash
// subcommand of completion this gives "quindle completion bash".
std::string CommandPath(const CLI::App& app) {
  const CLI::App* parent = app.get_parent();
  if (parent == nullptr) return "quindle";
  return CommandPath(*parent) + " " + app.get_name();
}

std::vector<const CLI::App*> Subcommands(const CLI::App& app) {
  // The empty filter selects every registered subcommand. The overload without an argument would
  // return only those parsed from the command line.
  return app.get_subcommands({});
}

}  // namespace

std::string HelpText(const CLI::App& app) {
  const CommandDoc& doc = DocOf(app);
  std::string out = doc.long_help.empty() ? doc.short_help : doc.long_help;
  out += "\n\nUsage:\n";
  const std::string path = CommandPath(app);
  const auto subs = Subcommands(app);
  // Keeps the leading space, so the result can follow the path directly: "import <filepath>" gives
  // " <filepath>", and "init" gives an empty string.
  const std::string args =
      doc.use.find(' ') == std::string::npos ? "" : doc.use.substr(doc.use.find(' '));
  // A leaf command gets this form only, a nested group such as completion gets only the
  // "[command]" form below, and a root with subcommands gets both.
  if (subs.empty() || app.get_parent() == nullptr) out += "  " + path + args + " [flags]\n";
  if (!subs.empty()) out += "  " + path + " [command]\n";
  if (!subs.empty()) {
    out += "\nAvailable Commands:\n";
    size_t width = 0;
    for (const CLI::App* s : subs) width = std::max(width, s->get_name().size());
    for (const CLI::App* s : subs) {
      out += "  " + text::PadRight(s->get_name(), width) + "  " + DocOf(*s).short_help + "\n";
    }
  }
  out += "\nFlags:\n";
  AppendFlags(out, Flags(app));
  if (app.get_parent() != nullptr) {
    const CLI::App* root = &app;
    while (root->get_parent() != nullptr) root = root->get_parent();
    std::vector<FlagLine> global;
    for (const FlagLine& l : Flags(*root)) {
      // The command's own flag list covers --help, so the root's copy is dropped here.
      if (l.names.find("--help") == std::string::npos) global.push_back(l);
    }
    out += "\nGlobal Flags:\n";
    AppendFlags(out, global);
  }
  if (!subs.empty())
    out += "\nUse \"" + path + " [command] --help\" for more information about a command.\n";
  return out;
}

namespace {

// Every command path ("" for the root, "test validate", ...) with its subcommand names and
// its flags (long and short forms), root flags included everywhere.
struct CompletionNode {
  std::string path;
  std::vector<std::string> words;                             // subcommands and flags offered here
  std::vector<std::string> value_flags;                       // flags whose next word is a value
  std::vector<std::pair<std::string, std::string>> commands;  // name, short help
  std::vector<std::pair<std::string, std::string>> flags;     // long name, help
};

// Appends the node for this command before those of its children, so the root comes first. The
// root's path must be empty, since both script writers rely on that to recognise the top level.
void Collect(const CLI::App& app, const std::string& path, std::vector<CompletionNode>& nodes,
             const CLI::App& root) {
  CompletionNode node;
  node.path = path;
  for (const CLI::App* s : Subcommands(app)) {
    node.words.push_back(s->get_name());
    node.commands.emplace_back(s->get_name(), DocOf(*s).short_help);
  }
  auto add_flags = [&](const CLI::App& from) {
    for (const CLI::Option* opt : from.get_options()) {
      if (opt->get_positional() || opt->get_group().empty()) continue;
      // Skips the root's help option when its flags are added to another command, which brings its
      // own. The first test keeps that option when the root itself is being collected.
      if (&from != &app && opt == from.get_help_ptr()) continue;
      for (const std::string& l : opt->get_lnames()) {
        node.words.push_back("--" + l);
        node.flags.emplace_back(l, opt->get_description());
        if (opt->get_items_expected_min() != 0) node.value_flags.push_back("--" + l);
      }
      for (const std::string& s : opt->get_snames()) node.words.push_back("-" + s);
    }
  };
  add_flags(app);
  if (&app != &root) add_flags(root);
  nodes.push_back(node);
  for (const CLI::App* s : Subcommands(app)) {
    Collect(*s, path.empty() ? s->get_name() : path + " " + s->get_name(), nodes, root);
  }
}

std::string ShellWord(std::string_view s) {
  // A single quote cannot be escaped inside single quotes, so each one closes the string, adds an
  // escaped quote and reopens it: it's becomes 'it'\''s'.
  return "'" + text::ReplaceAll(s, "'", "'\\''") + "'";
}

std::string BashScript(const std::vector<CompletionNode>& nodes) {
  std::string value_flags;
  for (const CompletionNode& n : nodes) {
    // Joins the flags of all nodes into one bash case pattern, such as "--topic|--dest". Root
    // flags recur in every node, and the repeats do no harm in a pattern.
    for (const std::string& f : n.value_flags) value_flags += value_flags.empty() ? f : "|" + f;
  }
  std::string out =
      "# bash completion for quindle\n"
      "_quindle() {\n"
      "  local cur=\"${COMP_WORDS[COMP_CWORD]}\" path=\"\" skip=0 i word\n"
      "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
      "    word=\"${COMP_WORDS[i]}\"\n"
      "    if ((skip)); then skip=0; continue; fi\n"
      "    case \"$word\" in\n";
  // Must precede the "-*" arm because case takes the first match. With no value flags the line is
  // left out, as an empty pattern is a bash syntax error. In "quindle import --topic api", --topic
  // sets skip, api is passed over and the path stays "import".
  if (!value_flags.empty()) out += "      " + value_flags + ") skip=1 ;;\n";
  out +=
      "      -*) ;;\n"
      "      *) path=\"${path:+$path }$word\" ;;\n"
      "    esac\n"
      "  done\n"
      "  local words=\"\"\n"
      "  case \"$path\" in\n";
  for (const CompletionNode& n : nodes) {
    // Quoting makes a path with spaces match as one literal word; the root becomes the '' arm.
    out += "    " + ShellWord(n.path) + ") words=" + ShellWord(text::Join(n.words, " ")) + " ;;\n";
  }
  // A path without an arm, such as "import notes.md", leaves words empty, and "-o default" then
  // falls back to file names.
  out +=
      "  esac\n"
      "  COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n"
      "}\n"
      "complete -o default -F _quindle quindle\n";
  return out;
}

std::string FishScript(const std::vector<CompletionNode>& nodes) {
  std::string out = "# fish completion for quindle\ncomplete -c quindle -f\n";
  for (const CompletionNode& n : nodes) {
    std::string cond;
    if (n.path.empty()) {
      cond = "__fish_use_subcommand";
    } else {
      const std::vector<std::string> parts = text::Split(n.path, ' ');
      // A nested path is recognised by its last word: "completion bash" tests for bash.
      cond = "__fish_seen_subcommand_from " + parts.back();
    }
    for (const auto& [name, help] : n.commands) {
      out += "complete -c quindle -n " + ShellWord(cond) + " -a " + ShellWord(name) + " -d " +
             ShellWord(help) + "\n";
    }
    for (const auto& [name, help] : n.flags) {
      out += "complete -c quindle -n " + ShellWord(cond) + " -l " + name + " -d " +
             ShellWord(help) + "\n";
    }
  }
  return out;
}

}  // namespace

std::string CompletionScript(const CLI::App& root, std::string_view shell) {
  std::vector<CompletionNode> nodes;
  Collect(root, "", nodes, root);
  if (shell == "bash") return BashScript(nodes);
  if (shell == "zsh") {
    // bashcompinit supplies the complete and compgen that the bash script calls, so it has to run
    // first.
    return "#compdef quindle\n# zsh completion for quindle, through zsh's bash completion layer\n"
           "autoload -U +X bashcompinit && bashcompinit\n" +
           BashScript(nodes);
  }
  // Any name other than "bash" or "zsh" ends up here.
  return FishScript(nodes);
}

void AddCompletionCommand(CLI::App& app, Action& chosen) {
  CLI::App* cmd = NewCommand(
      app, {"completion", "Generate the autocompletion script for the specified shell",
            "Generate the autocompletion script for quindle for the specified shell.\n"
            "See each sub-command's help for details on how to use the generated script."});
  const std::map<std::string, std::string> shells = {
      {"bash",
       "Load completions in the current shell with:\n\n  source <(quindle completion bash)"},
      {"fish", "Load completions in the current shell with:\n\n  quindle completion fish | source"},
      {"zsh", "Load completions in the current shell with:\n\n  source <(quindle completion zsh)"},
  };
  for (const auto& [shell, how] : shells) {
    std::string long_help = "Generate the autocompletion script for the ";
    long_help.append(shell).append(" shell.\n\n").append(how);
    CLI::App* sub =
        NewCommand(*cmd, {shell, "Generate the autocompletion script for " + shell, long_help});
    // The shell name is copied because the map is local to this function. The app is held by
    // reference and must outlive the action, which builds the script only when it runs and so
    // includes commands registered after this one.
    sub->callback([&app, &chosen, shell = shell] {
      chosen = [&app, shell](Output& out) -> Result<void> {
        out.PrintResult(CompletionScript(app, shell));
        return {};
      };
    });
  }
}

// The action parameter is unused: no callback is set here, so parsing this command chooses
// nothing.
void AddHelpCommand(CLI::App& app, Action&) {
  // Listed like any command; Execute answers "help" itself before parsing.
  NewCommand(app,
             {"help [command]", "Help about any command",
              "Help provides help for any command in the application.\n"
              "Simply type quindle help [path to command] for full details."},
             std::make_shared<std::vector<std::string>>());
}

}  // namespace quindle::cli
