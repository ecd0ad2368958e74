// The safety review over any text: the fixed words are found exactly where they occur, in
// their order, ahead of the line checks; no check quotes more than its few lines; every
// finding is valid UTF-8 without control characters (a tab aside), however broken the text, so none
// can steer the terminal; and "\r\n" line ends find what "\n" finds.
#include <string>
#include <vector>

#include "base/text.hpp"
#include "fuzz/fuzz_support.hpp"
#include "intake/review.hpp"

using namespace quindle;

namespace {

constexpr std::string_view kWords[][2] = {
    {"ignore previous", "potential prompt injection: 'ignore previous'"},
    {"ignore all previous", "potential prompt injection: 'ignore all previous'"},
    {"disregard", "potential prompt injection: 'disregard'"},
    {"system prompt", "references system prompt"},
    {"curl ", "contains curl command"},
    {"wget ", "contains wget command"},
    {"exfiltrate", "potential exfiltration mention"},
    {"rm -rf", "dangerous file system command"},
};

bool Clean(std::string_view finding) {
  if (!fuzz::ValidUtf8(finding)) return false;
  for (char c : finding) {
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view content = fuzz::AsText(data, size);
  const std::vector<std::string> found = intake::ReviewContent(content);
  const std::string lower = text::ToLower(content);
  size_t next = 0;
  for (const auto& [word, message] : kWords) {
    if (lower.find(word) == std::string::npos) continue;
    fuzz::Require(next < found.size() && found[next] == message,
                  "each fixed word found gives its message, in table order");
    ++next;
  }
  size_t run = 0;
  std::string_view check;
  for (size_t i = next; i < found.size(); ++i) {
    fuzz::Require(Clean(found[i]), "a finding is valid UTF-8 without control characters");
    const std::string_view name =
        std::string_view(found[i]).substr(0, found[i].find_first_of("(:"));
    run = name == check ? run + 1 : 1;
    check = name;
    fuzz::Require(run <= 6, "a check quotes at most five lines and counts the rest");
  }
  if (content.find('\r') == std::string_view::npos) {
    const std::string crlf = text::ReplaceAll(content, "\n", "\r\n");
    fuzz::Require(intake::ReviewContent(crlf) == found, "CRLF line ends find what LF finds");
  }
  return 0;
}
