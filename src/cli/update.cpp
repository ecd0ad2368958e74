/*
 * Fetches locked skills again, compares them by digest with quindle.lock and writes those that
 * differ. Select yields lock indices, Compare turns each changed skill into a Pending, and
 * RunUpdate passes these through Show, the refusals, the review and the confirmation before Write.
 * They all work on one in-memory lock addressed by index, so its entry list must keep its order
 * and size for the whole run. Write is not reached until all selected skills have been fetched and
 * approved.
 */
#include "cli/update.hpp"

#include <algorithm>
#include <iostream>
#include <map>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/text.hpp"
#include "cli/command.hpp"
#include "cli/intake.hpp"
#include "cli/repo_root.hpp"
#include "cli/vendor.hpp"
#include "intake/lock.hpp"
#include "intake/skill_file.hpp"
#include "intake/vendored.hpp"

namespace quindle::cli {

namespace {

struct UpdateOptions {
  bool dry_run = false;
  bool force = false;
  bool yes = false;
  bool skip_review = false;
};

// One locked skill fetched again, and what would change.
struct Pending {
  size_t index = 0;  // in the lock
  intake::Candidate next;
  std::vector<std::string> lines;   // "+ a", "- b", "~ c"
  intake::Folder changed;           // added and changed files, for the review
  // Filled from drift between disk and lock, as full paths below the entry's folder; non-empty
  // means the update needs --force.
  std::vector<std::string> edited;  // local edits the update would overwrite
};

// No arguments select the whole lock. One argument may match several entries, and an entry matched
// by two arguments is kept once, at its first position, so it is not fetched and written twice. An
// argument without a match fails the whole selection.
Result<std::vector<size_t>> Select(const intake::Lock& lock, const std::vector<std::string>& args) {
  std::vector<size_t> out;
  if (args.empty()) {
    for (size_t i = 0; i < lock.skills.size(); ++i) out.push_back(i);
    return out;
  }
  for (const std::string& a : args) {
    const std::vector<size_t> hits = intake::FindEntries(lock, a);
    if (hits.empty()) {
      return Fail("no vendored skill " + text::Quote(a) + " in " + std::string(intake::kLockFile));
    }
    for (size_t i : hits) {
      if (std::find(out.begin(), out.end(), i) == out.end()) out.push_back(i);
    }
  }
  return out;
}

// Returns nullopt when the fetched files match the locked digests. `before` starts with the locked
// paths and loses each one that was fetched, so what remains is gone from the source. Locked a and
// b against fetched b with new content and c give "- a", "~ b", "+ c". The comparison uses the
// lock, not the files on disk.
std::optional<Pending> Compare(const std::string& root, const intake::Lock& lock, size_t index,
                               intake::Candidate next) {
  const intake::LockEntry& old = lock.skills[index];
  std::map<std::string, std::string> before;
  for (const intake::LockedFile& f : old.files) before[f.path] = f.digest;
  Pending p;
  p.index = index;
  for (const intake::FolderFile& f : next.files) {
    auto it = before.find(f.path);
    if (it == before.end()) {
      p.lines.push_back("+ " + f.path);
      p.changed.push_back(f);
    } else if (it->second != intake::Sha256Digest(f.content)) {
      p.lines.push_back("~ " + f.path);
      p.changed.push_back(f);
    }
    if (it != before.end()) before.erase(it);
  }
  for (const auto& [removed, digest] : before) p.lines.push_back("- " + removed);
  // Skips the two-character marker so that lines sort by path instead of grouping by kind of
  // change.
  std::sort(p.lines.begin(), p.lines.end(),
            [](const std::string& a, const std::string& b) { return a.substr(2) < b.substr(2); });
  if (p.lines.empty()) return std::nullopt;
  // Reached only when there is something to update, so a locally edited skill with nothing new at
  // its source is reported as up to date. Files missing from disk or not listed in the lock count
  // as edits too.
  const intake::Drift d = intake::CheckDrift(root, lock, old);
  for (const auto* list : {&d.changed, &d.missing, &d.unlisted}) {
    for (const std::string& f : *list) p.edited.push_back(path::Join(old.folder, f));
  }
  // Moved last because the loop above still reads next.files.
  p.next = std::move(next);
  return p;
}

// Writes the files first and records them in the lock afterwards, so a failed file write returns
// before this entry changes. `entry` refers into the shared lock, which means each WriteLock also
// carries the entries updated earlier in the run.
Result<void> Write(const std::string& root, intake::Lock& lock, Pending& p, bool reviewed) {
  intake::LockEntry& entry = lock.skills[p.index];
  const std::string dir = path::Join(root, entry.folder);
  // A url skill, or one that does not own its whole folder, is written file by file so that only
  // the fetched paths are touched.
  if (entry.source.type == "url" || !entry.whole_folder) {
    for (const intake::FolderFile& f : p.next.files) {
      if (auto w = fs::WriteFileAtomic(path::Join(dir, f.path), f.content); !w) {
        return Wrapped(w, "writing skill");
      }
    }
  } else {
    // The folder is written as a unit, so the user's test files must be merged into the list first
    // to be kept.
    intake::Folder files = intake::WithLocalTests(dir, p.next.files);
    if (auto w = intake::WriteFolderAtomic(dir, files); !w) return Wrapped(w, "writing skill");
  }
  entry.resolved = p.next.entry.resolved;
  entry.files = p.next.entry.files;
  // Empty when the review was skipped, which also clears the time of an earlier review that did
  // not cover the new content.
  entry.reviewed = reviewed ? intake::NowUtc() : "";
  return intake::WriteLock(root, lock);
}

void Show(const Pending& p, const intake::LockEntry& old, Output& out) {
  std::string from = old.resolved, to = p.next.entry.resolved;
  // Files can differ while the resolved version stays the same; the arrow is then left out.
  const std::string head = from == to ? "" : " (" + from + " → " + to + ")";
  out.Status("  " + out.Bang() + " " + old.name + " in " + old.folder + head + "\n");
  for (const std::string& line : p.lines) out.Status("      " + line + "\n");
  for (const std::string& f : p.edited) {
    out.Status("      " + out.Render(Style::kWarn, "edited locally: " + f) + "\n");
  }
}

Result<void> RunUpdate(const UpdateOptions& opts, const std::vector<std::string>& args,
                       Output& out) {
  const std::string root = RepoRoot();
  auto lock = intake::ReadLock(root);
  if (!lock) return Forward(lock);
  out.Status(out.Banner("update") + "\n");
  auto selected = Select(*lock, args);
  if (!selected) return Forward(selected);
  const std::string agent = "quindle/" + std::string(kVersion);
  std::vector<Pending> pending;
  for (size_t i : *selected) {
    const intake::LockEntry& e = lock->skills[i];
    auto next = intake::Refetch(root, e, agent);
    // One failed fetch ends the run before any update is written.
    if (!next) return Wrapped(next, "updating " + e.name);
    auto p = Compare(root, *lock, i, std::move(*next));
    if (!p) {
      out.Status("  " + out.Check() + " " + e.name + " is up to date\n");
      continue;
    }
    Show(*p, e, out);
    pending.push_back(std::move(*p));
  }
  if (pending.empty()) {
    out.Status("\n" + out.Check() + " Everything is up to date\n");
    return {};
  }
  const std::string count = std::to_string(pending.size());
  // Returning a failure gives the exit status 1 that the help text promises. It comes before the
  // check for local edits, so a dry run reports updates that those edits would block.
  if (opts.dry_run) return Fail(count + " vendored skill(s) can be updated");
  // All pending skills are checked before the first review or write, so one edited skill stops the
  // run while nothing has been replaced yet.
  for (const Pending& p : pending) {
    if (!p.edited.empty() && !opts.force) {
      return Fail(lock->skills[p.index].name + " was edited locally (" +
                  text::Join(p.edited, ", ") +
                  "); the update would overwrite it — use --force to replace the edits");
    }
  }
  const bool interactive = StdinIsInteractive();
  if (!opts.skip_review) {
    for (const Pending& p : pending) {
      out.Status("  Reviewing what changed in " + lock->skills[p.index].name + "\n");
      const ReviewPrompt prompt{.announce_pass = true, .interactive = interactive};
      // Only added and changed files are reviewed; the list is empty when the update merely
      // removes files.
      if (auto r = ReviewFolderAndConfirm(p.changed, prompt, std::cin, out); !r) {
        return r;
      }
    }
  }
  // --yes skips this question only; the review above has its own switch.
  if (!opts.yes) {
    auto c = Confirm("Write " + count + " update(s)?",
                     count + " update(s) ready; rerun interactively to confirm, or use --yes",
                     interactive, std::cin, out);
    if (!c) return c;
  }
  for (Pending& p : pending) {
    // Write saves the lock after each skill, so when a later one fails the earlier ones stay
    // recorded as updated.
    if (auto w = Write(root, *lock, p, !opts.skip_review); !w) return w;
    out.Status("  " + out.Check() + " Updated " + lock->skills[p.index].name + "\n");
  }
  out.Status("\nRun 'quindle refresh' to index the changes\n");
  return {};
}

}  // namespace

void AddUpdateCommand(CLI::App& app, Action& chosen) {
  auto opts = std::make_shared<UpdateOptions>();
  auto args = std::make_shared<std::vector<std::string>>();
  CLI::App* cmd = NewCommand(
      app,
      {"update [<skill>...]", "Fetch vendored skills again and apply what changed",
       "Fetch each vendored skill recorded in quindle.lock (or the named ones) from its\n"
       "source again, show what changed file by file, run the safety review on the changed\n"
       "files, and write the new version on confirmation.\n\n"
       "With --dry-run nothing is written and the exit status is 1 when an update exists.\n"
       "A vendored file edited since it was locked is never overwritten without --force."},
      args);
  cmd->add_flag("--dry-run", opts->dry_run, "Only report what would change");
  cmd->add_flag("--force", opts->force, "Overwrite vendored files that were edited locally");
  cmd->add_flag("-y,--yes", opts->yes, "Write the updates without asking");
  cmd->add_flag("--skip-review", opts->skip_review, "Skip the safety review step");
  cmd->callback([opts, args, &chosen] {
    chosen = [opts, args](Output& out) { return RunUpdate(*opts, *args, out); };
  });
}

}  // namespace quindle::cli
