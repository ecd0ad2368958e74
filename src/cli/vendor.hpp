#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "cli/output.hpp"
#include "intake/lock.hpp"
#include "intake/vendored.hpp"

// What `get`, `import`, `update` and `remove` share beyond the review: writing vendored skill
// folders with their lock entries, the confirmation before an update, and doctor's check of the
// vendored files against quindle.lock.
namespace quindle::cli {

struct VendorOptions {
  bool skip_review = false;
  bool force = false;
  bool interactive = false;
  bool announce_pass = true;
};

// Reviews every candidate, then writes each skill folder under the root all or nothing and
// records it in quindle.lock. A folder that exists and is neither the untouched locked copy of
// the same skill nor these very files is refused (before any question) unless `force`. The
// user's test files in a folder are kept, and SKILL.md gets a test stub when it has none.
// Returns the folders written.
Result<std::vector<std::string>> VendorCandidates(const std::string& root,
                                                  std::vector<intake::Candidate> candidates,
                                                  const VendorOptions& opts, std::istream& in,
                                                  Output& out);

// Asks "<question> [y/N] " and succeeds only on "y"; refuses without asking when not
// interactive or quiet, with `refusal`.
Result<void> Confirm(std::string_view question, std::string_view refusal, bool interactive,
                     std::istream& in, Output& out);

// Records `entry` in the lock of `root` (replacing the entry of the same skill), atomically.
Result<void> RecordInLock(const std::string& root, intake::LockEntry entry);

// `path` (relative to the working directory, or absolute) relative to the root when it lies
// inside it; nullopt otherwise.
std::optional<std::string> RootRelative(const std::string& root, const std::string& path);

// doctor's check of the vendored skills against quindle.lock: changed, missing and unlisted
// files and folders that are gone, each a warning. Silent without a lock file.
void CheckLock(const std::string& root, std::vector<std::string>& warnings, Output& out);

}  // namespace quindle::cli
