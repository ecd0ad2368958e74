/*
 * Helpers for bringing a skill file from a URL into the repository. Some turn the URL into a
 * fetchable address, a vendor directory and a file name; others examine the content, ask the user
 * about suspicious phrases and set the frontmatter. WriteSkillWithStub then stores the skill with
 * a starter test beside it, and PrintNextSteps reports the result. The functions share no mutable
 * state, so the caller decides their order and passes each result on.
 */
#include "cli/vendor.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <istream>
#include <utility>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/text.hpp"
#include "frontmatter/frontmatter.hpp"

namespace quindle::cli {

namespace {

constexpr size_t kHTMLSniffBytes = 512;
constexpr size_t kMaxAnswerBytes = 256;

struct ReviewRule {
  std::string_view pattern;
  std::string_view message;
};

// Patterns must be in lower case, since ReviewContent searches a lower-cased copy of the text. The
// space at the end of "curl " keeps words such as "curly" from matching.
constexpr ReviewRule kReviewRules[] = {
    {"ignore previous", "potential prompt injection: 'ignore previous'"},
    {"ignore all previous", "potential prompt injection: 'ignore all previous'"},
    {"disregard", "potential prompt injection: 'disregard'"},
    {"system prompt", "references system prompt"},
    {"curl ", "contains curl command"},
    {"wget ", "contains wget command"},
    {"exfiltrate", "potential exfiltration mention"},
    {"rm -rf", "dangerous file system command"},
};

// Unicode white space, so a page that opens with a no-break space is still seen as HTML.
bool IsSpaceRune(char32_t r) {
  return r == ' ' || (r >= '\t' && r <= '\r') || r == 0x85 || r == 0xA0 || r == 0x1680 ||
         (r >= 0x2000 && r <= 0x200A) || r == 0x2028 || r == 0x2029 || r == 0x202F || r == 0x205F ||
         r == 0x3000;
}

std::string_view TrimLeadingSpace(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    size_t next = i;
    bool valid = true;
    char32_t r = text::DecodeRune(s, next, &valid);
    // Stops at malformed bytes too, such as a character cut in half by the sniff limit, and leaves
    // them in the result.
    if (!valid || !IsSpaceRune(r)) break;
    i = next;
  }
  return s.substr(i);
}

// The first word of the next line of `in`, lower-cased; "" at the end of input. Only the
// start of an overlong line is kept.
std::string ReadAnswer(std::istream& in) {
  std::string line;
  char c;
  // Reading goes on to the newline even once the cap is reached, so the rest of a long line is not
  // taken as the next answer.
  while (in.get(c) && c != '\n') {
    if (line.size() < kMaxAnswerBytes) line += c;
  }
  std::string_view word = text::TrimSpace(line);
  word = word.substr(0, word.find_first_of(" \t"));
  return text::ToLower(word);
}

}  // namespace

Result<std::string> NormalizeGitHubURL(std::string_view url) {
  const std::string prefix = "https://" + std::string(kGitHubHost) + "/";
  if (!url.starts_with(prefix)) return std::string(url);
  std::string_view rest = url.substr(prefix.size());
  std::string_view pieces[3];
  // Each of the three pieces must be followed by a slash; a shorter address is returned unchanged.
  // For a path of "o/r/blob/main/docs/a.md" the pieces are "o", "r" and "blob", rest is
  // "main/docs/a.md", and the raw path becomes "o/r/main/docs/a.md".
  for (std::string_view& piece : pieces) {
    size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::string(url);
    piece = rest.substr(0, slash);
    rest.remove_prefix(slash + 1);
  }
  const std::string_view owner = pieces[0], repo = pieces[1], kind = pieces[2];
  if (kind == "blob") {
    return "https://" + std::string(kGitHubRawHost) + "/" + std::string(owner) + "/" +
           std::string(repo) + "/" + std::string(rest);
  }
  if (kind == "tree") {
    return Fail(
        "github /tree/ URLs return an HTML directory listing, not a file; pass the file's raw URL "
        "(https://" +
        std::string(kGitHubRawHost) + "/<owner>/<repo>/<ref>/<path>) or the /blob/ URL");
  }
  return std::string(url);
}

std::string SanitizeSource(std::string_view url) {
  if (url.starts_with("https://")) {
    url.remove_prefix(8);
  } else if (url.starts_with("http://")) {
    url.remove_prefix(7);
  }
  std::string out(url);
  for (char& c : out) {
    if (c == '?' || c == '#' || c == ':') c = '_';
  }
  return out;
}

Result<std::string> SkillVendorDir(std::string_view root, std::string_view url) {
  const std::string source = SanitizeSource(url);
  // The sanitized form is tested because that is what gets joined below. Only whole segments
  // count, so a name like "a..b" passes.
  for (const std::string& segment : text::Split(source, '/')) {
    if (segment == "." || segment == "..") {
      return Fail("address " + text::Quote(url) +
                  " has a \".\" or \"..\" segment, which would misplace the skill outside "
                  "its vendor directory — pass the address without it");
    }
  }
  // Join drops the empty segments of "//" and cannot be turned absolute by its second part.
  return path::Join(root, "quindle/vendor", source);
}

std::string SkillFilenameFromURL(std::string_view url) {
  std::string name;
  // Keeps the last non-empty segment, so a trailing slash does no harm: "a/b/" gives "b.md".
  for (const std::string& segment : text::Split(url, '/')) {
    if (!segment.empty()) name = segment;
  }
  return WithMdExtension(name);
}

std::string WithMdExtension(std::string_view name) {
  if (name.ends_with(".md")) return std::string(name);
  return std::string(name) + ".md";
}

std::string TestFileName(std::string_view skill_name) {
  if (skill_name.ends_with(".md")) skill_name.remove_suffix(3);
  return std::string(skill_name) + ".test.md";
}

bool IsHTMLContent(std::string_view content) {
  std::string_view head = content.substr(0, kHTMLSniffBytes);
  // The byte order mark has to go first: it is not among the white space that TrimLeadingSpace
  // skips and would hide the tag behind it.
  if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
  const std::string lower = text::ToLower(TrimLeadingSpace(head));
  return lower.starts_with("<!doctype html") || lower.starts_with("<html");
}

std::vector<std::string> ReviewContent(std::string_view content) {
  const std::string lower = text::ToLower(content);
  std::vector<std::string> issues;
  // Each rule adds at most one message, however often its pattern occurs, and messages follow the
  // table's order.
  for (const ReviewRule& rule : kReviewRules) {
    if (lower.find(rule.pattern) != std::string::npos) issues.emplace_back(rule.message);
  }
  return issues;
}

bool StdinIsInteractive() {
  return ::isatty(STDIN_FILENO) == 1;
}

Result<void> ReviewAndConfirm(std::string_view content, bool announce_pass, bool interactive,
                              std::istream& in, Output& out) {
  const std::vector<std::string> issues = ReviewContent(content);
  if (issues.empty()) {
    if (announce_pass) out.Status("  " + out.Check() + " Safety review passed\n");
    return {};
  }
  const std::string count = std::to_string(issues.size());
  out.Status("\n" + out.Bang() + " Safety review flagged " + count + " issue(s):\n", Quiet::kKeep);
  for (const std::string& issue : issues) {
    out.Status("  " + out.Bullet() + " " + issue + "\n", Quiet::kKeep);
  }
  // Without someone to answer, flagged content is refused rather than accepted. The prompt below
  // therefore needs no kKeep, as quiet runs end here.
  if (out.quiet() || !interactive) {
    return Fail("safety review flagged " + count +
                " issue(s); rerun interactively to confirm, or use --skip-review for trusted "
                "sources");
  }
  out.Status("\nProceed anyway? [y/N] ");
  // Only the word "y", in either case, goes on. An empty line, end of input and even "yes" abort.
  if (ReadAnswer(in) != "y") return Fail("aborted by user");
  return {};
}

std::string TestStub(std::string_view skill_name) {
  return "# Tests: " + std::string(skill_name) +
         "\n\n## Validation: Basic usage\n"
         "Prompt: \"TODO: write a test prompt for this skill\"\n"
         "Success criteria:\n"
         "  - TODO: add success criteria\n\n";
}

std::string NormalizeSkillContent(std::string_view content, const std::vector<std::string>& topics,
                                  std::string_view source) {
  // A block that does not parse comes back as the zero record with the whole text as body,
  // so the old block is kept in the body rather than lost.
  frontmatter::Parsed parsed = frontmatter::Parse(content).parsed;
  // A reference, so the changes below land in the record that is formatted afterwards. Topics
  // already in the file win over the given ones, while a non-empty source replaces the file's own.
  frontmatter::Frontmatter& fm = parsed.fm;
  if (fm.topics.empty()) fm.topics = topics;
  if (!source.empty()) fm.source = std::string(source);
  const std::string head = frontmatter::FormatFrontmatter(fm);
  // With no frontmatter to write, the body is returned alone, without a stray blank line in front.
  if (head.empty()) return parsed.body;
  return head + "\n" + parsed.body;
}

Result<std::string> WriteSkillWithStub(const std::string& dir, const std::string& skill_name,
                                       std::string_view content) {
  const std::string skill_path = path::Join(dir, skill_name);
  if (auto w = fs::WriteFileAtomic(skill_path, content); !w) return Wrapped(w, "writing skill");
  const std::string test_path = path::Join(dir, TestFileName(skill_name));
  // An existing test file is kept, so importing a skill again replaces the skill but not tests
  // written for it. If this step fails, the skill file is already in place.
  if (auto s = fs::WriteFileIfAbsent(test_path, TestStub(skill_name)); !s) {
    return Wrapped(s, "writing test stub");
  }
  return skill_path;
}

void PrintNextSteps(Output& out, std::string_view verb, std::string_view path) {
  std::string done(verb);
  // The arithmetic holds only for a first letter from a to z, so callers must pass a lower-case
  // verb: "imported" becomes "Imported".
  if (!done.empty()) done[0] = static_cast<char>(done[0] - 'a' + 'A');
  out.Status("\n" + out.Check() + " " + done + " to " + out.Render(Style::kDim, path) + "\n");
  out.Status("\nNext steps:\n  • Review the " + std::string(verb) +
             " skill and edit as needed\n  • Run 'quindle refresh' to index the new skill\n");
}

}  // namespace quindle::cli
