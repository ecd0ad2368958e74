#include "cli/command.hpp"

namespace quindle::cli {

namespace {

struct GetOptions {
  std::string topic;
  bool skip_review = false;
};

Result<void> RunGetCommand(const GetOptions&, const std::vector<std::string>& args, Output&) {
  if (auto n = ExactArgs(1, args); !n) return n;
  return Fail("quindle get is not implemented yet");
}

}  // namespace

void AddGetCommand(CLI::App& app, Action& chosen) {
  auto opts = std::make_shared<GetOptions>();
  auto args = std::make_shared<std::vector<std::string>>();
  CLI::App* cmd = NewCommand(
      app,
      {"get <url>", "Fetch and vendor a skill from a remote source",
       "Fetch a skill or skill pack from a remote URL, review it for safety,\n"
       "and vendor it into quindle/vendor/.\n\n"
       "The skill passes through a safety review that checks for:\n"
       "  - Prompt injection patterns\n"
       "  - File system manipulation instructions\n"
       "  - Exfiltration attempts\n"
       "  - Unusual runtime instructions\n\n"
       "After review, the skill is converted to quindle format (frontmatter, test stubs)\n"
       "and placed in quindle/vendor/<source>/.\n\n"
       "Use --skip-review to bypass the review step for trusted sources."},
      args);
  cmd->add_option("--topic", opts->topic, "Comma-separated topics to assign to fetched skills");
  cmd->add_flag("--skip-review", opts->skip_review, "Skip the safety review step (not recommended)");
  cmd->callback([opts, args, &chosen] {
    chosen = [opts, args](Output& out) { return RunGetCommand(*opts, *args, out); };
  });
}

}  // namespace quindle::cli
