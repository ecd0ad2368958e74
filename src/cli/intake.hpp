#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "cli/output.hpp"
#include "intake/folder.hpp"
#include "intake/vendored.hpp"

// The dialogue that `get`, `import` and `update` share: the safety review's report and
// question, the writing of vendored skills with their lock entries, and the closing lines.
namespace quindle::cli {

// Whether standard input is a terminal, where a person can answer a question. A pipe, a file
// and a character device such as /dev/null are not.
bool StdinIsInteractive();

// The safety review of `content` as the commands run it. Nothing flagged: succeeds, after
// "✓ Safety review passed" when `announce_pass`. Flagged: lists the issues (also under
// --quiet), then fails unless `interactive`, not quiet, and the next line of `in` answers "y".
Result<void> ReviewAndConfirm(std::string_view content, bool announce_pass, bool interactive,
                              std::istream& in, Output& out);

// The same review over the text files of a folder, each finding led by the file it comes
// from ("scripts/run.sh: ..."); binary files are never read as text and are listed instead.
Result<void> ReviewFolderAndConfirm(const intake::Folder& files, bool announce_pass,
                                    bool interactive, std::istream& in, Output& out);

// Asks "<question> [y/N] " and succeeds only on "y"; refuses without asking when not
// interactive or quiet, with `refusal`.
Result<void> Confirm(std::string_view question, std::string_view refusal, bool interactive,
                     std::istream& in, Output& out);

// Prints the closing lines of a successful `get` or `import`: "✓ <verb> to <path>" and the
// next steps for a skill that was "vendored" or "imported".
void PrintNextSteps(Output& out, std::string_view verb, std::string_view path);

struct VendorOptions {
  bool skip_review = false;
  bool force = false;
  bool interactive = false;
  bool announce_pass = true;
};

// Reviews every candidate, then writes each skill folder under the root all or nothing and
// records it in quindle.lock. A folder that exists and is not the locked copy of the same
// skill is refused (before any question) unless `force`. Returns the folders written.
Result<std::vector<std::string>> VendorCandidates(const std::string& root,
                                                  std::vector<intake::Candidate> candidates,
                                                  const VendorOptions& opts, std::istream& in,
                                                  Output& out);

// Records `entry` in the lock of `root` (replacing the entry of the same skill), atomically.
Result<void> RecordInLock(const std::string& root, intake::LockEntry entry);

// `path` relative to the root when it lies inside it; nullopt otherwise.
std::optional<std::string> RootRelative(const std::string& root, const std::string& path);

// doctor's check of the vendored skills against quindle.lock: changed, missing and unlisted
// files and folders that are gone, each a warning. Silent without a lock file.
void CheckLock(const std::string& root, std::vector<std::string>& warnings, Output& out);

}  // namespace quindle::cli
