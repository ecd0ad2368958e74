/*
 * Writes vendored skill folders and keeps quindle.lock in step with them. VendorCandidates works
 * in three passes over the candidates: it refuses what MayReplace does not clear, has each one
 * reviewed, then writes each folder through WithStub and records it. The passes must stay
 * separate, so that a refusal or a rejected review leaves the disk untouched. The other functions
 * confirm a question, map a path into the repository, record a single entry and report drift.
 */
#include "cli/vendor.hpp"

#include <algorithm>
#include <iostream>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/text.hpp"
#include "cli/command.hpp"
#include "cli/intake.hpp"
#include "cli/repo_root.hpp"
#include "intake/address.hpp"
#include "intake/lock.hpp"
#include "intake/review.hpp"
#include "intake/skill_file.hpp"

namespace quindle::cli {

namespace {

// Whether writing the candidate over what stands at its folder loses nothing: the folder is
// the untouched locked copy of the same skill from the same source, or holds these files.
bool MayReplace(const std::string& root, const intake::Lock& lock, const intake::Candidate& c) {
  // A matching lock entry decides alone: if its files have drifted the answer is no, without
  // trying the content comparison below.
  for (const intake::LockEntry& e : lock.skills) {
    if (e.folder == c.entry.folder && e.whole_folder && e.source == c.entry.source) {
      return intake::CheckDrift(root, lock, e).Clean();
    }
  }
  auto held = intake::ReadFolder(path::Join(root, c.entry.folder));
  // A folder that cannot be read cannot be shown to be equal, so it is not replaced.
  if (!held) return false;
  // Test files are kept across a write, so a folder that differs from the candidate only by an
  // added .test.md still counts as equal.
  std::erase_if(*held, [](const intake::FolderFile& f) { return f.path.ends_with(".test.md"); });
  if (held->size() != c.files.size()) return false;
  // Compares by position, so both lists must be in the same order; a different order reads as
  // different content and leads to a refusal.
  for (size_t i = 0; i < held->size(); ++i) {
    if ((*held)[i].path != c.files[i].path || (*held)[i].content != c.files[i].content)
      return false;
  }
  return true;
}

// The files to write: the fetched ones, the user's test files already there, and a test stub
// for SKILL.md when there is none. Tests are the user's own: the lock does not list them.
intake::Folder WithStub(const std::string& dest, const intake::Folder& files) {
  intake::Folder out = intake::WithLocalTests(dest, files);
  const std::string test = intake::TestFileName(intake::kSkillFile);
  // The search runs on the merged list, so a test the user already wrote for SKILL.md prevents the
  // stub.
  bool has_skill = false, has_test = false;
  for (const intake::FolderFile& f : out) {
    has_skill = has_skill || f.path == intake::kSkillFile;
    has_test = has_test || f.path == test;
  }
  if (has_skill && !has_test) {
    out.push_back({test, intake::TestStub(intake::kSkillFile), false});
    // The stub was appended at the end; sorting puts it in its place by path.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  }
  return out;
}

}  // namespace

Result<void> Confirm(std::string_view question, std::string_view refusal, bool interactive,
                     std::istream& in, Output& out) {
  if (out.quiet() || !interactive) return Fail(std::string(refusal));
  out.Status("\n" + std::string(question) + " [y/N] ");
  // Anything but "y" aborts, in line with the capital N offered as the default.
  if (intake::ReadAnswer(in) != "y") return Fail("aborted by user");
  return {};
}

// Cleaning comes before the comparison so that ".." parts cannot hide where the path leads. With
// root /r and working directory /r/a, "../b" becomes /r/a/../b, then /r/b, and returns "b";
// "../../x" becomes /x and returns nullopt.
std::optional<std::string> RootRelative(const std::string& root, const std::string& p) {
  std::string abs = p;
  if (!path::IsAbs(abs)) abs = path::Join(WorkingDir(), abs);
  auto rel = path::Rel(root, path::Clean(abs));
  if (!rel || path::EscapesUp(*rel) || path::IsAbs(*rel)) return std::nullopt;
  return path::ToSlash(*rel);
}

// Reads the lock afresh and writes it back, so a Lock the caller already holds does not contain
// the new entry and would drop it if written later.
Result<void> RecordInLock(const std::string& root, intake::LockEntry entry) {
  auto lock = intake::ReadLock(root);
  if (!lock) return Forward(lock);
  intake::PutEntry(*lock, std::move(entry));
  return intake::WriteLock(root, *lock);
}

Result<std::vector<std::string>> VendorCandidates(const std::string& root,
                                                  std::vector<intake::Candidate> candidates,
                                                  const VendorOptions& opts, std::istream& in,
                                                  Output& out) {
  auto lock = intake::ReadLock(root);
  if (!lock) return Forward(lock);
  // Every refusal comes before any question, and every question before any write.
  for (const intake::Candidate& c : candidates) {
    const std::string dest = path::Join(root, c.entry.folder);
    // Lstat looks at the link itself, so even a dangling symlink at the destination counts as
    // existing.
    if (!opts.force && fs::LstatKind(dest) != fs::Kind::kMissing && !MayReplace(root, *lock, c)) {
      // The EEXIST code lets a caller tell this refusal from other failures without matching the
      // message.
      return std::unexpected(Error{dest + " already exists; use --force to replace it", EEXIST});
    }
  }
  // One time, taken before the reviews begin, is shared by all entries of this call; it is empty
  // when the review is skipped.
  const std::string reviewed = opts.skip_review ? "" : intake::NowUtc();
  for (const intake::Candidate& c : candidates) {
    if (opts.skip_review) continue;
    if (opts.announce_pass) {
      out.Status("  Reviewing " + c.entry.name + " (" + std::to_string(c.files.size()) +
                 " files)\n");
    }
    const ReviewPrompt prompt{.announce_pass = opts.announce_pass, .interactive = opts.interactive};
    auto r = ReviewFolderAndConfirm(c.files, prompt, in, out);
    if (!r) return Forward(r);
  }
  std::vector<std::string> written;
  for (intake::Candidate& c : candidates) {
    const std::string dest = path::Join(root, c.entry.folder);
    if (auto w = intake::WriteFolderAtomic(dest, WithStub(dest, c.files)); !w) {
      return Wrapped(w, "writing skill");
    }
    c.entry.reviewed = reviewed;
    // The entry keeps the fetched file list, without the stub and local tests that WithStub added
    // on disk.
    intake::PutEntry(*lock, c.entry);
    // Saved after each folder, so a failure on a later candidate leaves the earlier folders
    // recorded.
    if (auto l = intake::WriteLock(root, *lock); !l) return Forward(l);
    written.push_back(c.entry.folder);
  }
  return written;
}

void CheckLock(const std::string& root, std::vector<std::string>& warnings, Output& out) {
  if (!fs::Exists(path::Join(root, intake::kLockFile))) return;
  const std::vector<std::string> found = intake::DriftReport(root);
  const std::string mark = found.empty() ? out.Check() : out.Cross();
  out.Status("  " + mark + " " + text::PadRight(std::string(intake::kLockFile), 20) + " " +
             out.Render(Style::kDim, found.empty()
                                         ? "vendored files match"
                                         : std::to_string(found.size()) + " difference(s)") +
             "\n");
  // Appended, so warnings from earlier checks stay; the status line above gives only the count.
  warnings.insert(warnings.end(), found.begin(), found.end());
}

}  // namespace quindle::cli
