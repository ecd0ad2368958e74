/*
 * Reduces a single text or a whole folder to a list of findings, then lets ConfirmFindings turn
 * that list into success or failure. A failed Result means nobody agreed to go on, so the caller
 * must stop. Everything printed here goes through Output::Status to standard error.
 */
#include "cli/intake.hpp"

#include <unistd.h>

#include <string>
#include <vector>

#include "base/text.hpp"
#include "intake/review.hpp"

namespace quindle::cli {

bool StdinIsInteractive() {
  return ::isatty(STDIN_FILENO) == 1;
}

Result<void> ReviewAndConfirm(std::string_view content, const ReviewPrompt& prompt,
                              std::istream& in, Output& out) {
  return ConfirmFindings(intake::ReviewContent(content), prompt, in, out);
}

Result<void> ReviewFolderAndConfirm(const intake::Folder& files, const ReviewPrompt& prompt,
                                    std::istream& in, Output& out) {
  std::vector<std::string> issues, binaries;
  for (const intake::FolderFile& f : files) {
    if (intake::IsBinary(f.content)) {
      // A binary's path goes into its own list and adds no finding, so binaries alone never raise
      // the question.
      binaries.push_back(f.path);
      continue;
    }
    for (const std::string& issue : intake::ReviewContent(f.content)) {
      issues.push_back(f.path + ": " + issue);
    }
  }
  if (!binaries.empty()) {
    out.Status("  " + out.Bullet() +
               " Binary files, copied without review: " + text::Join(binaries, ", ") + "\n");
  }
  return ConfirmFindings(issues, prompt, in, out);
}

Result<void> ConfirmFindings(const std::vector<std::string>& issues, const ReviewPrompt& prompt,
                             std::istream& in, Output& out) {
  if (issues.empty()) {
    if (prompt.announce_pass) out.Status("  " + out.Check() + " Safety review passed\n");
    return {};
  }
  const std::string count = std::to_string(issues.size());
  out.Status("\n" + out.Bang() + " Safety review flagged " + count + " issue(s):\n", Quiet::kKeep);
  for (const std::string& issue : issues) {
    out.Status("  " + out.Bullet() + " " + issue + "\n", Quiet::kKeep);
  }
  // Quiet refuses even on a terminal: the question below is a droppable status line, so the
  // command would wait for an answer to a prompt nobody saw.
  if (out.quiet() || !prompt.interactive) {
    return Fail("safety review flagged " + count +
                " issue(s); rerun interactively to confirm, or use --skip-review for trusted "
                "sources");
  }
  out.Status("\nProceed anyway? [y/N] ");
  if (intake::ReadAnswer(in) != "y") return Fail("aborted by user");
  return {};
}

void PrintNextSteps(Output& out, std::string_view verb, std::string_view path) {
  std::string done(verb);
  // Shifts by the ASCII distance between the cases, "vendored" to "Vendored", so the verb must
  // begin with a lowercase ASCII letter.
  if (!done.empty()) done[0] = static_cast<char>(done[0] - 'a' + 'A');
  out.Status("\n" + out.Check() + " " + done + " to " + out.Render(Style::kDim, path) + "\n");
  out.Status("\nNext steps:\n  • Review the " + std::string(verb) +
             " skill and edit as needed\n  • Run 'quindle refresh' to index the new skill\n");
}

}  // namespace quindle::cli
