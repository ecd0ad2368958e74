#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "cli/output.hpp"

// The pieces that `get` and `import` share: where a skill goes, the HTML test, the safety
// review with its confirmation, the frontmatter rebuild and the writing of skill and stub.
namespace quindle::cli {

inline constexpr std::string_view kGitHubHost = "github.com";
inline constexpr std::string_view kGitHubRawHost = "raw.githubusercontent.com";

// The address to fetch: a GitHub file page ("https://github.com/<owner>/<repo>/blob/<rest>")
// becomes the address of its raw text; any other address comes back unchanged. Fails for a
// GitHub folder ("/tree/") address, which only ever yields an HTML listing.
Result<std::string> NormalizeGitHubURL(std::string_view url);

// The address as a relative path: "https://" or "http://" removed, "?", "#" and ":" turned
// into "_"; its "/" separate directory levels.
std::string SanitizeSource(std::string_view url);

// <root>/quindle/vendor/<SanitizeSource(url)>. Fails when the address has a "." or ".."
// segment: ".." would climb out of quindle/vendor/, and "." would make two addresses share
// one directory while looking different.
Result<std::string> SkillVendorDir(std::string_view root, std::string_view url);

// The last non-empty "/"-separated segment of the address, with ".md" added unless present.
std::string SkillFilenameFromURL(std::string_view url);

// "notes" -> "notes.md"; "a.md" stays.
std::string WithMdExtension(std::string_view name);
// The test file beside a skill: "a.md" -> "a.test.md".
std::string TestFileName(std::string_view skill_name);

// Whether the text starts like an HTML page (a doctype or <html> within its first 512
// bytes, after an optional byte-order mark and white space).
bool IsHTMLContent(std::string_view content);

// The safety review: one message per suspicious pattern found anywhere in the text, in a
// fixed order; empty when nothing is found.
std::vector<std::string> ReviewContent(std::string_view content);

// Whether standard input is a terminal, where a person can answer a question. A pipe, a file
// and a character device such as /dev/null are not.
bool StdinIsInteractive();

// The safety review of `content` as the commands run it. Nothing flagged: succeeds, after
// "✓ Safety review passed" when `announce_pass`. Flagged: lists the issues (also under
// --quiet), then fails unless `interactive`, not quiet, and the next line of `in` answers "y".
Result<void> ReviewAndConfirm(std::string_view content, bool announce_pass, bool interactive,
                              std::istream& in, Output& out);

// The test stub written beside a new skill, naming the skill file.
std::string TestStub(std::string_view skill_name);

// The skill file to store: the content with its frontmatter rebuilt from the six known
// fields, `topics` used when the content has none, and `source` set unless it is empty.
// Content whose frontmatter does not parse is kept whole as the body.
std::string NormalizeSkillContent(std::string_view content, const std::vector<std::string>& topics,
                                  std::string_view source);

// Writes the skill `dir`/`skill_name` (replacing an older one, atomically) and, unless its
// test file exists, the test stub. Fails with "writing skill: ..." or "writing test stub: ...".
// Returns the skill file's path.
Result<std::string> WriteSkillWithStub(const std::string& dir, const std::string& skill_name,
                                       std::string_view content);

// Prints the closing lines of a successful `get` or `import`: "✓ <verb> to <path>" and the
// next steps for a skill that was "vendored" or "imported".
void PrintNextSteps(Output& out, std::string_view verb, std::string_view path);

}  // namespace quindle::cli
