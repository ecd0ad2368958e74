/*
 * Sends results to one stream and human text to the other, flushing after each write so the two
 * keep their order on a shared terminal. The modes are fixed at construction; here quiet acts only
 * in Status and colour only in Render, while JSON mode is left for commands to ask about.
 */
#include "cli/output.hpp"

#include <unistd.h>

#include <cstdlib>
#include <ostream>
#include <vector>

#include "base/text.hpp"

namespace quindle::cli {

Output::Output(std::ostream& out, std::ostream& err, OutputModes modes)
    : out_(out), err_(err), json_(modes.json), quiet_(modes.quiet), color_(modes.color) {}

void Output::PrintResult(std::string_view text) {
  out_ << text;
  out_.flush();
}

Result<void> Output::PrintJson(const json::Json& doc) {
  out_ << json::Dump(doc, 2) << '\n';
  out_.flush();
  // Checked after the flush, because a full disk or closed pipe may show only once the buffer is
  // written.
  if (!out_) return Fail("writing JSON to standard output failed");
  return {};
}

void Output::Status(std::string_view text, Quiet q) {
  if (quiet_ && q == Quiet::kDrop) return;
  err_ << text;
  err_.flush();
}

void Output::PrintError(const Error& e) {
  err_ << "Error: " << e.message << '\n';
  err_.flush();
}

namespace {

std::string_view Codes(Style style) {
  switch (style) {
    case Style::kTitle:
      return "1;36";
    case Style::kSuccess:
      return "32";
    case Style::kError:
      return "31";
    case Style::kWarn:
      return "33";
    case Style::kInfo:
      return "34";
    case Style::kDim:
      return "90";
  }
  return "0";
}

}  // namespace

std::string Output::Render(Style style, std::string_view text) const {
  std::vector<std::string> lines = text::Split(text, '\n');
  size_t width = 0;
  // Counts characters, not bytes: "✓" takes three bytes in UTF-8 but should pad as one.
  for (const std::string& l : lines) width = std::max(width, text::RuneCount(l));
  const bool pad = style == Style::kTitle;
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    std::string line = text::PadRight(lines[i], width);
    if (pad) {
      // Added before the escape codes, so the title's colour covers its margins too.
      line.insert(0, 1, ' ');
      line += ' ';
    }
    if (color_) {
      out += "\x1b[";
      out += Codes(style);
      out += 'm';
      out += line;
      out += "\x1b[0m";
    } else {
      out += line;
    }
  }
  return out;
}

std::string Output::Banner(std::string_view words) const {
  // The text itself has two spaces on each side; the title style pads one more, colour or not.
  return Render(Style::kTitle, "  quindle " + std::string(words) + "  ");
}

bool DetectColor() {
  if (::isatty(STDOUT_FILENO) == 0) return false;
  const char* no_color = std::getenv("NO_COLOR");
  // An empty NO_COLOR counts as not set.
  if (no_color != nullptr && *no_color != '\0') return false;
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

}  // namespace quindle::cli
