/*
 * Fetches skills from a remote address and stores them in the repository. RunGet sorts the
 * address: a site index or a Git address goes through FetchFolders and VendorCandidates, anything
 * else that parses without error goes to RunGetFile as one file. RunGetFile puts its refusals
 * first, then writes the skill and finally records it in the lock. The command's options live in
 * shared pointers, because the parser fills them after AddGetCommand has returned.
 */
#include "cli/get.hpp"

#include <unistd.h>

#include <iostream>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/text.hpp"
#include "cli/command.hpp"
#include "cli/intake.hpp"
#include "cli/repo_root.hpp"
#include "cli/vendor.hpp"
#include "intake/address.hpp"
#include "intake/fetch.hpp"
#include "intake/folder.hpp"
#include "intake/git.hpp"
#include "intake/lock.hpp"
#include "intake/review.hpp"
#include "intake/skill_file.hpp"
#include "intake/skills_index.hpp"
#include "intake/vendored.hpp"

namespace quindle::cli {

namespace {

struct GetOptions {
  std::string topic;
  bool skip_review = false;
  bool force = false;
};

// Made from GetOptions once the argument count has been checked: the comma-separated topic text is
// now a list, and the repository root and the address have been added.
struct GetRequest {
  std::string root;
  std::string url;
  std::vector<std::string> topics;
  bool skip_review = false;
  bool force = false;
};

// A fetched SKILL.md is its folder's skill: it is stored in a folder named after that folder
// ("…/pdf/SKILL.md" in "quindle/vendor/<host>/…/pdf/"), never in a folder of its own name.
struct SingleTarget {
  std::string dir;
  std::string name;
  bool skill_folder = false;
};

Result<SingleTarget> SingleFileTarget(const std::string& root, const std::string& url) {
  SingleTarget t;
  t.name = intake::SkillFilenameFromURL(url);
  std::string source = url;
  t.skill_folder = t.name == intake::kSkillFile;
  if (t.skill_folder) {
    while (source.ends_with("/")) source.pop_back();
    source.resize(source.size() - intake::kSkillFile.size());
  }
  auto dir = intake::SkillVendorDir(root, source);
  if (!dir) return Forward(dir);
  t.dir = *dir;
  // Stored there, the SKILL.md would make the vendor root itself a skill folder, with the other
  // vendored skills inside it. Clean lets the comparison hold when the two paths are merely
  // spelled differently.
  if (t.skill_folder && path::Clean(t.dir) == path::Join(root, "quindle/vendor")) {
    return Fail("address " + text::Quote(url) + " names no folder for its SKILL.md");
  }
  return t;
}

// Fetches one skill file, reviews it and stores it with a test stub under quindle/vendor/.
// Nothing is written before the review has passed or been confirmed.
Result<void> RunGetFile(const GetRequest& req, Output& out, std::istream& in) {
  auto url = intake::NormalizeGitHubURL(req.url);
  if (!url) return Forward(url);
  // The vendor path comes from the address, so a bad one is refused before any request.
  auto target = SingleFileTarget(req.root, *url);
  if (!target) return Forward(target);

  out.Status(out.Banner("get") + "\n");
  out.Status("  Fetching " + out.Render(Style::kDim, *url) + "\n");
  auto body = intake::FetchURL(*url, "quindle/" + std::string(kVersion));
  if (!body) return Wrapped(body, "fetching " + *url);
  out.Status("  " + out.Check() + " Fetched " + std::to_string(body->size()) + " bytes\n");

  // A request for a web page succeeds like any other, so the body has to be checked before it is
  // given frontmatter and treated as a skill.
  if (intake::IsHTMLContent(*body)) {
    return Fail(*url +
                " returned an HTML page, not a Markdown skill file; for GitHub files use the " +
                std::string(intake::kGitHubRawHost) + " URL");
  }
  // A skill folder's SKILL.md keeps quindle's keys under metadata, as Agent Skills want them.
  const auto normalize = target->name == intake::kSkillFile ? intake::NormalizeAgentSkillContent
                                                            : intake::NormalizeSkillContent;
  const std::string content = normalize(*body, req.topics, *url);
  const std::string& dir = target->dir;
  const std::string& name = target->name;
  // A skill that would replace a different one is refused before anyone is asked to confirm.
  if (auto c = intake::CheckSkillTarget(path::Join(dir, name), content, req.force); !c) return c;
  if (!req.skip_review) {
    const ReviewPrompt prompt{.announce_pass = true, .interactive = StdinIsInteractive()};
    // The review gets the body as it was fetched, while `content`, with quindle's own keys added,
    // is what is compared, stored and locked.
    if (auto r = ReviewAndConfirm(*body, prompt, in, out); !r) return r;
  }

  if (auto m = fs::MkdirAll(dir); !m) return Wrapped(m, "creating vendor directory");
  auto skill = intake::WriteSkillWithStub(dir, name, content, req.force);
  if (!skill) return Forward(skill);
  // The lock names folders relative to the repository root, so a folder for which no such path can
  // be given is stored without an entry.
  if (auto rel = RootRelative(req.root, dir)) {
    intake::LockEntry e;
    e.folder = *rel;
    e.whole_folder = target->skill_folder;
    // A skill folder is known by its folder name, a single file by its name without the extension:
    // "review.md" becomes "review". Cutting three characters relies on the name ending in ".md".
    e.name = e.whole_folder ? path::Base(dir) : name.substr(0, name.size() - 3);
    e.source = {"url", *url, "", "", ""};
    e.resolved = *url;
    // An empty time marks a skill that was stored with its review skipped.
    e.reviewed = req.skip_review ? "" : intake::NowUtc();
    e.files = intake::LockFiles({{name, content, false}});
    // Recording comes after the write, so a write that fails leaves no entry for a skill that is
    // not there.
    if (auto l = RecordInLock(req.root, e); !l) return l;
  }
  PrintNextSteps(out, "vendored", *skill);
  return {};
}

// Fetches a skill folder (from a Git repository or a site's index) or a single file.
Result<void> RunGet(const GetRequest& req, Output& out, std::istream& in) {
  const std::string agent = "quindle/" + std::string(kVersion);
  if (!intake::IsIndexAddress(req.url)) {
    auto git = intake::ParseGitAddress(req.url);
    if (!git) return Forward(git);
    // The parse has three outcomes: an error for an address it rejects, an empty value for one
    // that is not a Git address, and a Git address. Only the empty value leads to the single-file
    // path; the parsed address is otherwise unused, as FetchFolders takes the text as typed.
    if (!*git) return RunGetFile(req, out, in);
  }
  out.Status(out.Banner("get") + "\n");
  out.Status("  Fetching " + out.Render(Style::kDim, req.url) + "\n");
  auto found = intake::FetchFolders(req.url, agent);
  if (!found) return Forward(found);
  // The second dereference needs a value inside the successful result. Control gets here only with
  // an address that one of the two tests above has recognised.
  for (const intake::Candidate& c : **found) {
    out.Status("  " + out.Check() + " Fetched " + c.entry.name + ": " +
               std::to_string(c.files.size()) + " files at " + c.entry.resolved + "\n");
  }
  VendorOptions opts{req.skip_review, req.force, StdinIsInteractive(), true};
  // The candidates are moved away here, so the lines above that print their names and file counts
  // have to come first.
  auto written = VendorCandidates(req.root, std::move(**found), opts, in, out);
  if (!written) return Forward(written);
  for (const std::string& folder : *written) PrintNextSteps(out, "vendored", folder);
  return {};
}

Result<void> RunGetCommand(const GetOptions& opts, const std::vector<std::string>& args,
                           Output& out) {
  // This check has to come before args[0] is read, since the list is empty when no address was
  // given; that case fails with "accepts 1 arg(s), received 0".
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
       "A skill folder is fetched whole, every file with its mode, from:\n"
       "  - https://github.com/<owner>/<repo>/tree/<ref>/<path> (or the /blob/ URL of its "
       "SKILL.md)\n"
       "  - <owner>/<repo>/<path>[@<ref>] (a GitHub repository)\n"
       "  - git+<repository URL>[@<ref>][#<path>] (any repository git can fetch)\n"
       "  - https://<site>/.well-known/agent-skills/index.json[#<skill>] (a site's skills)\n"
       "Any other URL fetches one Markdown file. Each skill is recorded in quindle.lock.\n\n"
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
  // Both lambdas hold their own shared pointers: the first keeps the option storage alive while
  // the parser writes to it, the second until the action has run. `chosen` is held by reference
  // and must outlive the parse.
  cmd->callback([opts, args, &chosen] {
    chosen = [opts, args](Output& out) { return RunGetCommand(*opts, *args, out); };
  });
}

}  // namespace quindle::cli
