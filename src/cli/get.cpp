#include "cli/get.hpp"

#include <unistd.h>

#include <iostream>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/text.hpp"
#include "cli/command.hpp"
#include "cli/intake.hpp"
#include "cli/repo_root.hpp"
#include "intake/address.hpp"
#include "intake/fetch.hpp"
#include "intake/review.hpp"
#include "intake/skill_file.hpp"

namespace quindle::cli {

namespace {

struct GetOptions {
  std::string topic;
  bool skip_review = false;
  bool force = false;
};

struct GetRequest {
  std::string root;
  std::string url;
  std::vector<std::string> topics;
  bool skip_review = false;
  bool force = false;
};

// Fetches one skill, reviews it and stores it with a test stub under quindle/vendor/. Nothing
// is written before the review has passed or been confirmed.
Result<void> RunGet(const GetRequest& req, Output& out, std::istream& in) {
  auto url = intake::NormalizeGitHubURL(req.url);
  if (!url) return Forward(url);
  // The vendor path comes from the address, so a bad one is refused before any request.
  auto dir = intake::SkillVendorDir(req.root, *url);
  if (!dir) return Forward(dir);

  out.Status(out.Banner("get") + "\n");
  out.Status("  Fetching " + out.Render(Style::kDim, *url) + "\n");
  auto body = intake::FetchURL(*url, "quindle/" + std::string(kVersion));
  if (!body) return Wrapped(body, "fetching " + *url);
  out.Status("  " + out.Check() + " Fetched " + std::to_string(body->size()) + " bytes\n");

  if (intake::IsHTMLContent(*body)) {
    return Fail(*url +
                " returned an HTML page, not a Markdown skill file; for GitHub files use the " +
                std::string(intake::kGitHubRawHost) + " URL");
  }
  const std::string content = intake::NormalizeSkillContent(*body, req.topics, *url);
  const std::string name = intake::SkillFilenameFromURL(*url);
  // A skill that would replace a different one is refused before anyone is asked to confirm.
  if (auto c = intake::CheckSkillTarget(path::Join(*dir, name), content, req.force); !c) return c;
  if (!req.skip_review) {
    const ReviewPrompt prompt{.announce_pass = true, .interactive = StdinIsInteractive()};
    if (auto r = ReviewAndConfirm(*body, prompt, in, out); !r) return r;
  }

  if (auto m = fs::MkdirAll(*dir); !m) return Wrapped(m, "creating vendor directory");
  auto skill = intake::WriteSkillWithStub(*dir, name, content, req.force);
  if (!skill) return Forward(skill);
  PrintNextSteps(out, "vendored", *skill);
  return {};
}

Result<void> RunGetCommand(const GetOptions& opts, const std::vector<std::string>& args,
                           Output& out) {
  if (auto n = ExactArgs(1, args); !n) return n;
  GetRequest req{RepoRoot(), args[0], text::SplitList(opts.topic), opts.skip_review, opts.force};
  return RunGet(req, out, std::cin);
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
  cmd->add_flag("--skip-review", opts->skip_review,
                "Skip the safety review step (not recommended)");
  cmd->add_flag("--force", opts->force, "Replace a stored skill file that holds something else");
  cmd->callback([opts, args, &chosen] {
    chosen = [opts, args](Output& out) { return RunGetCommand(*opts, *args, out); };
  });
}

}  // namespace quindle::cli
