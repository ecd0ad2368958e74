/*
 * Searches a text for suspicious phrases and reads a one-word answer from a stream, both without
 * regard to case.
 */
#include "vendor/review.hpp"

#include <istream>

#include "base/text.hpp"

namespace quindle::vendor {

namespace {

constexpr size_t kMaxAnswerBytes = 256;

struct ReviewRule {
  std::string_view pattern;
  std::string_view message;
};

// Patterns must be lower case, as they are searched for in a lower-cased copy of the text. The
// order here is the order of the messages.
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

}  // namespace

std::vector<std::string> ReviewContent(std::string_view content) {
  const std::string lower = text::ToLower(content);
  std::vector<std::string> issues;
  for (const ReviewRule& rule : kReviewRules) {
    if (lower.find(rule.pattern) != std::string::npos) issues.emplace_back(rule.message);
  }
  return issues;
}

std::string ReadAnswer(std::istream& in) {
  std::string line;
  char c;
  // Reads on to the line's end even when nothing more is kept, so the rest of an overlong line
  // cannot pass for the next answer.
  while (in.get(c) && c != '\n') {
    if (line.size() < kMaxAnswerBytes) line += c;
  }
  std::string_view word = text::TrimSpace(line);
  word = word.substr(0, word.find_first_of(" \t"));
  return text::ToLower(word);
}

}  // namespace quindle::vendor
