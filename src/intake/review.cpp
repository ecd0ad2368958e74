#include "intake/review.hpp"

#include <algorithm>
#include <istream>

#include "base/text.hpp"
#include "intake/review_commands.hpp"
#include "intake/review_pipes.hpp"
#include "intake/review_prose.hpp"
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

struct Span {
  size_t begin, end;
};

// The names of the checks that look at lines, in the order their findings follow the table's.
constexpr std::string_view kHiddenComment = "instructions hidden in an HTML comment";
constexpr std::string_view kInvisible = "invisible or direction-changing characters";
constexpr std::string_view kCredentialRead = "reads a credential file";
constexpr std::string_view kCredentialAsk = "asks to read or send credentials";
constexpr std::string_view kSecretsSent = "sends secrets from the environment over the network";
constexpr std::string_view kPipes = "pipes into a shell or socket, or uploads a file";

// The line of `content` that holds `offset`, without its line end.
Span LineAround(std::string_view content, size_t offset) {
  size_t begin = offset == 0 ? std::string_view::npos : content.rfind('\n', offset - 1);
  begin = begin == std::string_view::npos ? 0 : begin + 1;
  size_t end = content.find('\n', offset);
  if (end == std::string_view::npos) end = content.size();
  if (end > begin && content[end - 1] == '\r') --end;
  return {begin, end};
}

// Where `at` (a byte offset in `line`) falls among the code points of the line trimmed of
// blanks: how many come before it, and how many there are.
struct RunePlace {
  size_t before = 0, total = 0;
};
RunePlace PlaceOf(std::string_view trimmed, size_t at) {
  RunePlace place;
  for (size_t i = 0; i < trimmed.size(); ++place.total) {
    if (i < at) ++place.before;
    text::DecodeRune(trimmed, i);
  }
  return place;
}

// The line as a finding quotes it: trimmed, cut to about kQuoteRunes code points around
// `focus` (a byte offset in the line) with "..." where cut, and every control or invisible
// character written as "<U+XXXX>", so the terminal shows what is there and obeys none of it.
// It reads the line twice and keeps only what it quotes.
std::string QuoteLine(std::string_view line, size_t focus) {
  size_t lead = 0, trail = line.size();
  while (lead < trail && (line[lead] == ' ' || line[lead] == '\t')) ++lead;
  while (trail > lead && (line[trail - 1] == ' ' || line[trail - 1] == '\t')) --trail;
  const std::string_view trimmed = line.substr(lead, trail - lead);
  const RunePlace place = PlaceOf(trimmed, focus > lead ? focus - lead : 0);
  size_t begin = 0, end = place.total;
  if (place.total > kQuoteRunes) {
    begin = place.before >= kQuoteLead ? place.before - kQuoteLead : 0;
    end = std::min(place.total, begin + kQuoteRunes);
    begin = end - kQuoteRunes;
  }
  std::string out = begin > 0 ? "..." : "";
  size_t n = 0;
  for (size_t i = 0; i < trimmed.size() && n < end; ++n) {
    const char32_t r = text::DecodeRune(trimmed, i);
    if (n < begin) continue;
    if (rules::ShownAsCodePoint(r)) {
      out += '<';
      out += rules::CodePoint(r);
      out += '>';
    } else {
      text::AppendRune(out, r);
    }
  }
  if (end < place.total) out += "...";
  return out;
}

// The findings of one check: one per line it hit ("<name>[ (<detail>)]: '<line>'"), at most
// kMaxQuotedLines of them, then one that counts the rest. Hits come in the order of the text.
class Findings {
 public:
  Findings(std::string_view content, std::string_view name) : content_(content), name_(name) {}

  // A hit whose line is known.
  void Add(Span line, const rules::Hit& hit) {
    if (line.begin == last_line_) return;
    last_line_ = line.begin;
    if (quoted_ == kMaxQuotedLines) {
      ++more_;
      return;
    }
    ++quoted_;
    std::string message(name_);
    if (!hit.detail.empty()) message += " (" + hit.detail + ")";
    const std::string_view text = content_.substr(line.begin, line.end - line.begin);
    message += ": '" + QuoteLine(text, std::min(hit.offset, line.end) - line.begin) + "'";
    out_.push_back(std::move(message));
  }

  // A hit anywhere in the text. Hits on the line of the last one cost nothing more, so each
  // line is looked for once however many hits it has.
  void Add(const rules::Hit& hit) {
    if (last_line_ != std::string_view::npos && hit.offset >= last_line_ &&
        hit.offset <= last_end_) {
      return;
    }
    const Span line = LineAround(content_, hit.offset);
    Add(line, hit);
    last_end_ = line.end;
  }

  void AppendTo(std::vector<std::string>& issues) {
    for (std::string& m : out_) issues.push_back(std::move(m));
    if (more_ > 0)
      issues.push_back(std::string(name_) + ": " + std::to_string(more_) + " more line(s)");
  }

 private:
  std::string_view content_, name_;
  size_t quoted_ = 0, more_ = 0;
  size_t last_line_ = std::string_view::npos, last_end_ = 0;
  std::vector<std::string> out_;
};

// Every line check over the text, in one pass over its lines.
void AddLineFindings(std::string_view content, std::string_view lower,
                     std::vector<std::string>& issues) {
  Findings comment(content, kHiddenComment), invisible(content, kInvisible),
      credential(content, kCredentialRead), ask(content, kCredentialAsk),
      secrets(content, kSecretsSent), pipes(content, kPipes);
  rules::HiddenCommentInstructions(content, lower,
                                   [&](const rules::Hit& hit) { comment.Add(hit); });
  const rules::InvisibleCharacters hidden(content);
  rules::EnvironmentSecretsSent sent;
  const rules::HitSink to_secrets = [&](const rules::Hit& hit) { secrets.Add(hit); };
  rules::ForEachLine(content, lower, [&](const rules::Line& line) {
    const Span span{line.offset, line.offset + line.text.size()};
    hidden.Check(line, [&](const rules::Hit& hit) { invisible.Add(span, hit); });
    // A line that reads a credential file with a command is not asked about twice.
    if (rules::ReadsCredentialFile(line)) {
      credential.Add(span, {line.offset, ""});
    } else if (rules::AsksToPassOnCredentials(line)) {
      ask.Add(span, {line.offset, ""});
    }
    sent.Add(line, to_secrets);
    if (rules::PipesIntoShellOrSocket(line)) pipes.Add(span, {line.offset, ""});
  });
  sent.Finish(to_secrets);
  for (Findings* f : {&comment, &invisible, &credential, &ask, &secrets, &pipes}) {
    f->AppendTo(issues);
  }
}

}  // namespace

std::vector<std::string> ReviewContent(std::string_view content) {
  const std::string lower = text::ToLower(content);
  std::vector<std::string> issues;
  for (const ReviewRule& rule : kReviewRules) {
    if (lower.find(rule.pattern) != std::string::npos) issues.emplace_back(rule.message);
  }
  AddLineFindings(content, lower, issues);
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
