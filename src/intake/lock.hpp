#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "intake/folder.hpp"

// quindle.lock at the repository root: where each vendored skill came from, what that
// resolved to, and the size and digest of every file written, so that a skill can be fetched
// again, checked for local edits and removed exactly.
namespace quindle::intake {

inline constexpr std::string_view kLockFile = "quindle.lock";

// "sha256:<64 lower-case hex digits>" of the bytes.
std::string Sha256Digest(std::string_view data);

// Where a skill is fetched from again.
struct LockSource {
  std::string type;      // "git", "index", "url" or "file"
  std::string location;  // repository, index address, file address or imported path
  std::string path;      // git: the folder in the repository ("" for its root)
  std::string ref;       // git: the requested branch, tag or commit ("" for the default)
  std::string skill;     // index: the entry's name
  bool operator==(const LockSource&) const = default;
};

struct LockedFile {
  std::string path;  // relative to the skill's folder
  uint64_t size = 0;
  std::string digest;
  bool operator==(const LockedFile&) const = default;
};

struct LockEntry {
  std::string name;
  // Repository-relative. A folder skill owns its folder; a single-file skill lies in it with
  // others (quindle/vendor/local/).
  std::string folder;
  bool whole_folder = true;
  LockSource source;
  std::string resolved;  // the commit, or the final address
  std::string reviewed;  // when the safety review passed ("" when it was skipped)
  std::vector<LockedFile> files;
};

struct Lock {
  std::vector<LockEntry> skills;  // sorted by folder, then name
};

// The lock of `root`; an empty one when the file does not exist. Fails on a file that does
// not read as a lock, naming it.
Result<Lock> ReadLock(const std::string& root);
// The lock's text: JSON with a fixed key order, entries sorted, a final newline.
std::string FormatLock(const Lock& lock);
Result<Lock> ParseLock(std::string_view text);
// Writes the lock through a temporary file and a rename.
Result<void> WriteLock(const std::string& root, const Lock& lock);

// The lock's record of these files: their sizes and digests, in path order.
std::vector<LockedFile> LockFiles(const Folder& folder);

// Adds the entry, replacing one of the same folder and name.
void PutEntry(Lock& lock, LockEntry entry);
// The entries that `what` names: an entry's name, its folder, or for a single-file skill the
// file's path (all repository-relative).
std::vector<size_t> FindEntries(const Lock& lock, std::string_view what);

// The current UTC time as "2027-01-01T02:03:04Z".
std::string NowUtc();

// What a vendored folder holds beside its lock entry.
struct Drift {
  std::vector<std::string> changed;   // listed files whose content differs from the lock
  std::vector<std::string> missing;   // listed files that are gone
  std::vector<std::string> unlisted;  // files in the folder the lock does not list
  bool folder_gone = false;
  bool Clean() const { return changed.empty() && missing.empty() && unlisted.empty(); }
};
// For single-file entries, files of their folder that no entry of the folder lists count as
// unlisted to none of them. A skill's untouched test stub is not unlisted.
Drift CheckDrift(const std::string& root, const Lock& lock, const LockEntry& entry);

// One line per finding of every entry, repository-relative paths: for `doctor`.
std::vector<std::string> DriftReport(const std::string& root);

}  // namespace quindle::intake
