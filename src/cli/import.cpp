#include "cli/command.hpp"

namespace quindle::cli {

namespace {

struct ImportOptions {
  std::string topic;
  std::string dest;
  bool batch = false;
  bool skip_review = false;
};

Result<void> RunImportCommand(const ImportOptions&, const std::vector<std::string>& args, Output&) {
  if (auto n = ExactArgs(1, args); !n) return n;
  return Fail("quindle import is not implemented yet");
}

}  // namespace

void AddImportCommand(CLI::App& app, Action& chosen) {
  auto opts = std::make_shared<ImportOptions>();
  auto args = std::make_shared<std::vector<std::string>>();
  CLI::App* cmd = NewCommand(
      app,
      {"import <filepath>", "Import a local file as a vendored skill",
       "Import a local Markdown file through the same review and conversion\n"
       "pipeline as 'quindle get', but without the fetch step.\n\n"
       "Use this for:\n"
       "  - Converting existing documentation into quindle format\n"
       "  - Adopting skills shared via email, Slack, or other channels\n"
       "  - Migrating from Cursor rules, Windsurf rules, etc.\n\n"
       "The file is placed in quindle/vendor/local/ (or --dest) with frontmatter and\n"
       "a test stub."},
      args);
  cmd->add_option("--topic", opts->topic, "Comma-separated topics to assign");
  cmd->add_option("--dest", opts->dest, "Destination directory (default: quindle/vendor/local/)");
  cmd->add_flag("--batch", opts->batch, "Import an entire directory of files");
  cmd->add_flag("--skip-review", opts->skip_review, "Skip the safety review step");
  cmd->callback([opts, args, &chosen] {
    chosen = [opts, args](Output& out) { return RunImportCommand(*opts, *args, out); };
  });
}

}  // namespace quindle::cli
