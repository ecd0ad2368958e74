#include "cli/import.hpp"

#include <cerrno>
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
#include "intake/lock.hpp"
#include "intake/skill_file.hpp"
#include "intake/vendored.hpp"

namespace quindle::cli {

namespace {

struct ImportOptions {
  std::string topic;
  std::string dest;
  bool batch = false;
  bool skip_review = false;
  bool force = false;
};

struct ImportRequest {
  std::string root;
  std::string dest;  // as given, so a relative one stays relative to the working directory
  std::vector<std::string> topics;
  bool skip_review = false;
  bool force = false;
  bool interactive = false;
};

bool IsSkillFolder(const std::string& dir) {
  return fs::IsDir(dir) && fs::IsFile(path::Join(dir, intake::kSkillFile));
}

// The lock's record of an import: the path it came from, repository-relative when it lies in
// the repository.
intake::LockSource ImportSource(const ImportRequest& req, const std::string& from) {
  std::string abs = path::IsAbs(from) ? from : path::Join(WorkingDir(), from);
  return {"file", RootRelative(req.root, abs).value_or(path::Clean(abs)), "", "", ""};
}

// Imports a skill folder whole, supporting files included, as <dest>/<folder name>/.
Result<void> RunImportFolder(const ImportRequest& req, const std::string& dir, Output& out,
                             std::istream& in) {
  out.Status(out.Banner("import") + "\n");
  out.Status("  Importing " + out.Render(Style::kDim, dir) + "\n");
  auto files = intake::ReadFolder(dir);
  if (!files) return Wrapped(files, "reading folder");
  std::string name = path::Base(path::Clean(dir));
  if (name == "." || name == "..") {
    auto abs = path::IsAbs(dir) ? dir : path::Join(WorkingDir(), dir);
    name = path::Base(path::Clean(abs));
  }
  if (auto c = intake::CheckFolderName(name); !c) return c;
  const std::string dest = path::Join(req.dest, name);
  auto rel = RootRelative(req.root, dest);
  if (!rel) return Fail("the destination " + dest + " lies outside the repository");
  intake::Candidate c;
  c.entry.name = name;
  c.entry.folder = *rel;
  c.entry.source = ImportSource(req, dir);
  c.entry.resolved = c.entry.source.location;
  intake::RebuildSkillFile(*files, req.topics);
  c.entry.files = intake::LockFiles(*files);
  c.files = std::move(*files);
  VendorOptions opts{req.skip_review, req.force, req.interactive, false};
  std::vector<intake::Candidate> one;
  one.push_back(std::move(c));
  auto written = VendorCandidates(req.root, std::move(one), opts, in, out);
  if (!written) return Forward(written);
  PrintNextSteps(out, "imported", dest);
  return {};
}

// Imports one local file into the destination with a test stub. `file` is shown as typed.
// A SKILL.md stands for its folder, which is imported whole.
Result<void> RunImport(const ImportRequest& req, const std::string& file, Output& out,
                       std::istream& in) {
  if (IsSkillFolder(file)) return RunImportFolder(req, file, out, in);
  if (path::Base(file) == intake::kSkillFile && fs::IsFile(file)) {
    return RunImportFolder(req, path::Dir(file), out, in);
  }
  out.Status(out.Banner("import") + "\n");
  out.Status("  Importing " + out.Render(Style::kDim, file) + "\n");
  // A skill is a page of text; the limit keeps a stray device or huge file out of memory.
  auto content = fs::ReadRegularFile(file, intake::kMaxFetchBytes);
  if (!content) return Wrapped(content, "reading file");
  if (intake::IsHTMLContent(*content)) {
    return Fail(file + " looks like an HTML page, not a Markdown skill file");
  }
  const std::string skill_text = intake::NormalizeSkillContent(*content, req.topics, "");
  const std::string name = intake::WithMdExtension(path::Base(file));
  // A skill that would replace a different one is refused before anyone is asked to confirm.
  if (auto c = intake::CheckSkillTarget(path::Join(req.dest, name), skill_text, req.force); !c) {
    return c;
  }
  if (!req.skip_review) {
    const ReviewPrompt prompt{.announce_pass = false, .interactive = req.interactive};
    if (auto r = ReviewAndConfirm(*content, prompt, in, out); !r) return r;
  }
  if (auto m = fs::MkdirAll(req.dest); !m) return Wrapped(m, "creating destination directory");
  auto skill = intake::WriteSkillWithStub(req.dest, name, skill_text, req.force);
  if (!skill) return Forward(skill);
  if (auto rel = RootRelative(req.root, req.dest)) {
    intake::LockEntry e;
    e.name = name.substr(0, name.size() - 3);
    e.folder = *rel;
    e.whole_folder = false;
    e.source = ImportSource(req, file);
    e.resolved = e.source.location;
    e.reviewed = req.skip_review ? "" : intake::NowUtc();
    e.files = intake::LockFiles({{name, skill_text, false}});
    if (auto l = RecordInLock(req.root, e); !l) return l;
  }
  PrintNextSteps(out, "imported", *skill);
  return {};
}

// Imports every skill folder and every ".md" file directly in `dir`, in name order; a folder
// that is itself a skill folder is imported whole. A skill that fails is reported and skipped.
// The batch fails when the directory cannot be listed, and at the end when a skill was refused
// because its target holds something else, so that a script notices the skills it did not get.
Result<void> RunImportBatch(const ImportRequest& req, const std::string& dir, Output& out,
                            std::istream& in) {
  if (IsSkillFolder(dir)) return RunImportFolder(req, dir, out, in);
  out.Status("  Batch importing from " + out.Render(Style::kDim, dir) + "\n");
  auto names = fs::ListDir(dir);
  if (!names) return Wrapped(names, "reading directory");
  size_t imported = 0, existing = 0;
  for (const std::string& name : *names) {
    const std::string entry = path::Join(dir, name);
    const bool folder = IsSkillFolder(entry);
    if (!folder && (!name.ends_with(".md") || fs::StatKind(entry) == fs::Kind::kDir)) continue;
    auto r = folder ? RunImportFolder(req, entry, out, in) : RunImport(req, entry, out, in);
    if (!r) {
      out.Status("  " + out.Cross() + " " + name + ": " + r.error().message + "\n", Quiet::kKeep);
      if (r.error().code == EEXIST) ++existing;
      continue;
    }
    ++imported;
  }
  out.Status("\n" + out.Check() + " Imported " + std::to_string(imported) + " files\n");
  if (existing > 0) {
    return Fail(std::to_string(existing) +
                " file(s) not imported: a skill file of the same name already exists; use --force "
                "to replace it");
  }
  return {};
}

Result<void> RunImportCommand(const ImportOptions& opts, const std::vector<std::string>& args,
                              Output& out) {
  if (auto n = ExactArgs(1, args); !n) return n;
  ImportRequest req;
  req.root = RepoRoot();
  req.dest = opts.dest.empty() ? path::Join(RepoRoot(), "quindle/vendor/local") : opts.dest;
  req.topics = text::SplitList(opts.topic);
  req.skip_review = opts.skip_review;
  req.force = opts.force;
  req.interactive = StdinIsInteractive();
  if (opts.batch) return RunImportBatch(req, args[0], out, std::cin);
  return RunImport(req, args[0], out, std::cin);
}

}  // namespace

void AddImportCommand(CLI::App& app, Action& chosen) {
  auto opts = std::make_shared<ImportOptions>();
  auto args = std::make_shared<std::vector<std::string>>();
  CLI::App* cmd =
      NewCommand(app,
                 {"import <filepath>", "Import a local file as a vendored skill",
                  "Import a local Markdown file through the same review and conversion\n"
                  "pipeline as 'quindle get', but without the fetch step.\n\n"
                  "Use this for:\n"
                  "  - Converting existing documentation into quindle format\n"
                  "  - Adopting skills shared via email, Slack, or other channels\n"
                  "  - Migrating from Cursor rules, Windsurf rules, etc.\n\n"
                  "The file is placed in quindle/vendor/local/ (or --dest) with frontmatter and\n"
                  "a test stub. A skill folder (one holding SKILL.md, or the SKILL.md itself)\n"
                  "is imported whole as <dest>/<folder>/, supporting files included; --batch\n"
                  "imports every skill folder and .md file of a directory."},
                 args);
  cmd->add_option("--topic", opts->topic, "Comma-separated topics to assign");
  cmd->add_option("--dest", opts->dest, "Destination directory (default: quindle/vendor/local/)");
  cmd->add_flag("--batch", opts->batch, "Import an entire directory of files");
  cmd->add_flag("--skip-review", opts->skip_review, "Skip the safety review step");
  cmd->add_flag("--force", opts->force, "Replace a stored skill file that holds something else");
  cmd->callback([opts, args, &chosen] {
    chosen = [opts, args](Output& out) { return RunImportCommand(*opts, *args, out); };
  });
}

}  // namespace quindle::cli
