#include "intake/review.hpp"

#include <algorithm>
#include <istream>

#include "base/text.hpp"
#include "intake/review_rules.hpp"

namespace quindle::intake {

namespace {

constexpr size_t kMaxAnswerBytes = 256;
// A check quotes at most this many lines; more are counted in one last finding.
constexpr size_t kMaxQuotedLines = 5;
// A quoted line is cut to about this many code points, some of them before the spot found.
constexpr size_t kQuoteRunes = 120;
constexpr size_t kQuoteLead = 40;

struct ReviewRule {
  std::string_view pattern;
  std::string_view message;
};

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

// The checks that look at lines, in the order their findings follow the table's.
struct LineCheck {
  std::string_view name;
  std::vector<rules::Hit> (*find)(std::string_view);
};

constexpr LineCheck kLineChecks[] = {
    {"instructions hidden in an HTML comment", rules::HiddenCommentInstructions},
    {"invisible or direction-changing characters", rules::InvisibleCharacters},
    {"reads a credential file", rules::CredentialFileReads},
    {"sends secrets from the environment over the network", rules::EnvironmentSecretsSent},
    {"pipes into a shell or socket, or uploads a file", rules::ShellOrSocketPipes},
};

struct Span {
  size_t begin, end;
};

// The line of `content` that holds `offset`, without its line end.
Span LineAround(std::string_view content, size_t offset) {
  size_t begin = offset == 0 ? std::string_view::npos : content.rfind('\n', offset - 1);
  begin = begin == std::string_view::npos ? 0 : begin + 1;
  size_t end = content.find('\n', offset);
  if (end == std::string_view::npos) end = content.size();
  if (end > begin && content[end - 1] == '\r') --end;
  return {begin, end};
}

// The line as a finding quotes it: trimmed, cut to about kQuoteRunes code points around
// `focus` (a byte offset in the line) with "..." where cut, and every control or invisible
// character written as "<U+XXXX>", so the terminal shows what is there and obeys none of it.
std::string QuoteLine(std::string_view line, size_t focus) {
  struct Rune {
    char32_t r;
    size_t offset;
  };
  std::vector<Rune> runes;
  for (size_t i = 0; i < line.size();) {
    const size_t at = i;
    runes.push_back({text::DecodeRune(line, i), at});
  }
  size_t first = 0, last = runes.size();
  while (first < last && (runes[first].r == ' ' || runes[first].r == '\t')) ++first;
  while (last > first && (runes[last - 1].r == ' ' || runes[last - 1].r == '\t')) --last;
  size_t begin = first, end = last;
  if (last - first > kQuoteRunes) {
    size_t at = first;
    while (at < last && runes[at].offset < focus) ++at;
    begin = std::max(first, at >= kQuoteLead ? at - kQuoteLead : 0);
    end = std::min(last, begin + kQuoteRunes);
    begin = std::max(first, end - std::min(end - first, kQuoteRunes));
  }
  std::string out = begin > first ? "..." : "";
  for (size_t i = begin; i < end; ++i) {
    if (rules::ShownAsCodePoint(runes[i].r)) {
      out += "<" + rules::CodePoint(runes[i].r) + ">";
    } else {
      text::AppendRune(out, runes[i].r);
    }
  }
  if (end < last) out += "...";
  return out;
}

// One finding per line that a check hit ("<name>[ (<detail>)]: '<line>'"), at most
// kMaxQuotedLines of them, then one that counts the rest.
void AddLineFindings(std::string_view content, const LineCheck& check,
                     std::vector<std::string>& issues) {
  size_t quoted = 0, more = 0;
  size_t last_line = std::string_view::npos;
  for (const rules::Hit& hit : check.find(content)) {
    const Span line = LineAround(content, hit.offset);
    if (line.begin == last_line) continue;
    last_line = line.begin;
    if (quoted == kMaxQuotedLines) {
      ++more;
      continue;
    }
    ++quoted;
    std::string message(check.name);
    if (!hit.detail.empty()) message += " (" + hit.detail + ")";
    const std::string_view text = content.substr(line.begin, line.end - line.begin);
    message += ": '" + QuoteLine(text, std::min(hit.offset, line.end) - line.begin) + "'";
    issues.push_back(std::move(message));
  }
  if (more > 0) {
    issues.push_back(std::string(check.name) + ": " + std::to_string(more) + " more line(s)");
  }
}

}  // namespace

std::vector<std::string> ReviewContent(std::string_view content) {
  const std::string lower = text::ToLower(content);
  std::vector<std::string> issues;
  for (const ReviewRule& rule : kReviewRules) {
    if (lower.find(rule.pattern) != std::string::npos) issues.emplace_back(rule.message);
  }
  for (const LineCheck& check : kLineChecks) AddLineFindings(content, check, issues);
  return issues;
}

std::string ReadAnswer(std::istream& in) {
  std::string line;
  char c;
  while (in.get(c) && c != '\n') {
    if (line.size() < kMaxAnswerBytes) line += c;
  }
  std::string_view word = text::TrimSpace(line);
  word = word.substr(0, word.find_first_of(" \t"));
  return text::ToLower(word);
}

}  // namespace quindle::intake
