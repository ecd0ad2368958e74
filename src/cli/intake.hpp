#pragma once

#include <iosfwd>
#include <string_view>

#include "base/result.hpp"
#include "cli/output.hpp"

// The dialogue that `get` and `import` share: the safety review's report and question, and
// the closing lines of a stored skill.
namespace quindle::cli {

// Whether standard input is a terminal, where a person can answer a question. A pipe, a file
// and a character device such as /dev/null are not.
bool StdinIsInteractive();

// The safety review of `content` as the commands run it. Nothing flagged: succeeds, after
// "✓ Safety review passed" when `announce_pass`. Flagged: lists the issues (also under
// --quiet), then fails unless `interactive`, not quiet, and the next line of `in` answers "y".
Result<void> ReviewAndConfirm(std::string_view content, bool announce_pass, bool interactive,
                              std::istream& in, Output& out);

// Prints the closing lines of a successful `get` or `import`: "✓ <verb> to <path>" and the
// next steps for a skill that was "vendored" or "imported".
void PrintNextSteps(Output& out, std::string_view verb, std::string_view path);

}  // namespace quindle::cli
