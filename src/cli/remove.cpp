/*
 * Takes a vendored skill out of the repository: its files first, then its entry in the lock. The
 * registered command only stores an action; when that runs, the argument is matched against the
 * lock, the folder is checked for drift, and either the listed files or the whole folder is
 * deleted. The lock is rewritten last, so a failed deletion leaves the entry in place and the
 * command can be run again.
 */
#include "cli/remove.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/text.hpp"
#include "cli/command.hpp"
#include "cli/intake.hpp"
#include "cli/repo_root.hpp"
#include "cli/vendor.hpp"
#include "intake/address.hpp"
#include "intake/lock.hpp"
#include "intake/skill_file.hpp"

namespace quindle::cli {

namespace {

struct RemoveOptions {
  bool force = false;
};

// Removes `dir` and its parents while they are empty, up to (not including) `stop`.
void PruneEmpty(std::string dir, const std::string& stop) {
  // With stop at /r/quindle/vendor, /r/quindle/vendor/a/b loses b, then a, and the loop ends once
  // dir is stop itself.
  while (dir.size() > stop.size() && dir.starts_with(stop)) {
    // rmdir refuses a directory that still holds something, which is what ends the climb.
    if (::rmdir(dir.c_str()) != 0) return;
    dir = path::Dir(dir);
  }
}

// Deletes the listed files and the untouched test stubs beside them; returns edited stubs kept.
Result<std::vector<std::string>> DeleteListed(const std::string& root, const intake::LockEntry& e) {
  const std::string dir = path::Join(root, e.folder);
  std::vector<std::string> kept;
  for (const intake::LockedFile& f : e.files) {
    const std::string p = path::Join(dir, f.path);
    if (auto r = fs::Remove(p); !r) return Forward(r);
    // Only a skill's own .md file has a stub beside it; other files and the tests themselves are
    // done here.
    if (!f.path.ends_with(".md") || f.path.ends_with(".test.md")) continue;
    const std::string test = path::Join(path::Dir(p), intake::TestFileName(path::Base(p)));
    auto held = fs::ReadRegularFile(test, intake::kMaxFolderBytes);
    if (!held) continue;
    // The stub is generated again from the file name and compared whole, so a single changed byte
    // counts as an edit.
    if (*held == intake::TestStub(path::Base(p))) {
      if (auto r = fs::Remove(test); !r) return Forward(r);
    } else {
      kept.push_back(
          *RootRelative(root, test).or_else([&] { return std::optional<std::string>(test); }));
    }
  }
  // Folders left empty go too, the skill's own and those above it inside quindle/vendor/.
  std::vector<std::string> dirs;
  dirs.reserve(e.files.size());
  for (const intake::LockedFile& f : e.files) dirs.push_back(path::Dir(path::Join(dir, f.path)));
  // Descending order puts a/b before a, so children go before their parents. A repeated directory
  // is harmless: its rmdir fails and the climb stops.
  std::sort(dirs.begin(), dirs.end(), [](const auto& a, const auto& b) { return a > b; });
  for (const std::string& d : dirs) PruneEmpty(d, path::Join(root, "quindle/vendor"));
  return kept;
}

Result<void> RunRemove(const RemoveOptions& opts, const std::vector<std::string>& args,
                       Output& out) {
  if (auto n = ExactArgs(1, args); !n) return n;
  const std::string root = RepoRoot();
  auto lock = intake::ReadLock(root);
  if (!lock) return Forward(lock);
  const std::vector<size_t> hits = intake::FindEntries(*lock, args[0]);
  if (hits.empty()) {
    return Fail("no vendored skill " + text::Quote(args[0]) + " in " +
                std::string(intake::kLockFile));
  }
  if (hits.size() > 1) {
    std::vector<std::string> folders;
    folders.reserve(hits.size());
    for (size_t i : hits) folders.push_back(lock->skills[i].folder);
    return Fail(text::Quote(args[0]) + " names " + std::to_string(hits.size()) +
                " vendored skills (" + text::Join(folders, ", ") + ") — name its folder instead");
  }
  // A copy, since the erase below would leave a reference pointing at another entry while the name
  // and folder are still to be printed.
  const intake::LockEntry entry = lock->skills[hits[0]];
  out.Status(out.Banner("remove") + "\n");
  const intake::Drift d = intake::CheckDrift(root, *lock, entry);
  if (!d.unlisted.empty() && !opts.force) {
    return Fail(entry.folder + " holds files that " + std::string(intake::kLockFile) +
                " does not list (" + text::Join(d.unlisted, ", ") +
                "); use --force to delete them too");
  }
  std::vector<std::string> kept;
  // When the folder is already gone, only the lock entry is left to drop.
  if (!d.folder_gone) {
    // Unlisted files get this far only with --force. Without any, even a forced run deletes just
    // the listed files and keeps edited stubs.
    if (!d.unlisted.empty()) {
      if (auto r = intake::RemoveTree(path::Join(root, entry.folder)); !r) return r;
      PruneEmpty(path::Dir(path::Join(root, entry.folder)), path::Join(root, "quindle/vendor"));
    } else {
      auto k = DeleteListed(root, entry);
      if (!k) return Forward(k);
      kept = std::move(*k);
    }
  }
  lock->skills.erase(lock->skills.begin() + static_cast<std::ptrdiff_t>(hits[0]));
  if (auto w = intake::WriteLock(root, *lock); !w) return w;
  for (const std::string& k : kept) {
    out.Status("  " + out.Bullet() + " Kept " + k + ": it was edited\n");
  }
  out.Status("\n" + out.Check() + " Removed " + entry.name + " from " +
             out.Render(Style::kDim, entry.folder) + "\n");
  out.Status("\nRun 'quindle refresh' to update the index\n");
  return {};
}

}  // namespace

void AddRemoveCommand(CLI::App& app, Action& chosen) {
  auto opts = std::make_shared<RemoveOptions>();
  auto args = std::make_shared<std::vector<std::string>>();
  CLI::App* cmd = NewCommand(
      app,
      {"remove <skill>", "Remove a vendored skill",
       "Delete the files of a vendored skill that quindle.lock lists, and its lock entry.\n"
       "The skill is named by its name or its folder. A folder that holds files the lock\n"
       "does not list is left alone unless --force, which deletes the whole folder."},
      args);
  cmd->add_flag("--force", opts->force, "Also delete files the lock does not list");
  // The lambdas share ownership of the options and arguments, which must outlive this function.
  cmd->callback([opts, args, &chosen] {
    chosen = [opts, args](Output& out) { return RunRemove(*opts, *args, out); };
  });
}

}  // namespace quindle::cli
