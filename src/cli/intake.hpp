#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "cli/output.hpp"
#include "intake/folder.hpp"

// The dialogue that `get`, `import` and `update` share: the safety review's report and
// question, and the closing lines of a stored skill.
namespace quindle::cli {

// Whether standard input is a terminal, where a person can answer a question. A pipe, a file
// and a character device such as /dev/null are not.
bool StdinIsInteractive();

struct ReviewPrompt {
  bool announce_pass = false;  // "✓ Safety review passed" when nothing is flagged
  bool interactive = false;    // a person can answer the question on `in`
};

// The safety review of `content` as the commands run it. Nothing flagged: succeeds, after
// the pass line when `prompt.announce_pass`. Flagged: lists the issues (also under --quiet),
// then fails unless `prompt.interactive`, not quiet, and the next line of `in` answers "y".
Result<void> ReviewAndConfirm(std::string_view content, const ReviewPrompt& prompt,
                              std::istream& in, Output& out);

// The same review over the text files of a folder, each finding led by the file it comes
// from ("scripts/run.sh: ..."); binary files are never read as text and are listed instead.
Result<void> ReviewFolderAndConfirm(const intake::Folder& files, const ReviewPrompt& prompt,
                                    std::istream& in, Output& out);

// Findings already made, listed and confirmed as ReviewAndConfirm does.
Result<void> ConfirmFindings(const std::vector<std::string>& issues, const ReviewPrompt& prompt,
                             std::istream& in, Output& out);

// Prints the closing lines of a successful `get` or `import`: "✓ <verb> to <path>" and the
// next steps for a skill that was "vendored" or "imported".
void PrintNextSteps(Output& out, std::string_view verb, std::string_view path);

}  // namespace quindle::cli
