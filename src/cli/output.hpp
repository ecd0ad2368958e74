#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"

namespace quindle::cli {

// The six terminal styles every command shares.
enum class Style { kTitle, kSuccess, kError, kWarn, kInfo, kDim };

// Whether a standard-error line survives --quiet.
enum class Quiet { kDrop, kKeep };

// How a run prints, as the command line and the terminal decide it.
struct OutputModes {
  bool json = false;   // results as one JSON document on standard output
  bool quiet = false;  // status lines on standard error dropped
  bool color = false;  // terminal styles written as escape sequences
};

// One place knows the two streams, JSON mode, quiet mode and colour. Built once per run after
// the command line is parsed; commands print through it and nothing else.
class Output {
 public:
  Output(std::ostream& out, std::ostream& err, OutputModes modes = {});

  bool json() const { return json_; }
  bool quiet() const { return quiet_; }

  // Standard output: results only, never suppressed.
  void PrintResult(std::string_view text);
  // Standard output: one JSON document, two-space indent, final newline.
  Result<void> PrintJson(const json::Json& doc);
  // Standard error: human text written as given (callers end their lines).
  void Status(std::string_view text, Quiet q = Quiet::kDrop);
  // Standard error: "Error: <message>", never dropped.
  void PrintError(const Error& e);

  // `text` in a style. Without colour no escape sequence is written, but multi-line text is
  // still padded line by line to its widest line, and the title keeps its padding.
  std::string Render(Style style, std::string_view text) const;
  // The banner that opens a command's human output: "  quindle <words>  " in the title style.
  std::string Banner(std::string_view words) const;

  // The status glyphs in their styles: ✓ ✗ ! • →
  std::string Check() const { return Render(Style::kSuccess, "✓"); }
  std::string Cross() const { return Render(Style::kError, "✗"); }
  std::string Bang() const { return Render(Style::kWarn, "!"); }
  std::string Bullet() const { return Render(Style::kDim, "•"); }
  std::string Arrow() const { return Render(Style::kDim, "→"); }

 private:
  std::ostream& out_;
  std::ostream& err_;
  bool json_;
  bool quiet_;
  bool color_;
};

// Whether standard output is a terminal that shows colour (and NO_COLOR is not set and TERM
// is not "dumb"). Decided once at start-up.
bool DetectColor();

}  // namespace quindle::cli
