#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The scalars of the frontmatter fast path, each in the narrow form that YAML reads one way
// only. Every reader returns nullopt for anything outside that form.
namespace quindle::frontmatter::flat {

struct Value {
  // kOther: a mapping, or a sequence holding more than scalars. No record field takes one.
  enum class Kind { kNull, kText, kList, kOther };
  Kind kind = Kind::kNull;
  std::string text;
  std::vector<std::string> items;
  // A plain scalar (null words included) as written: the first line of a value that may
  // continue on more indented lines.
  std::optional<std::string_view> plain;
};

// Printable ASCII, line feeds, a carriage return only at a line end, and valid UTF-8 for
// printable code points.
bool HasOnlyPlainCharacters(std::string_view s);

// The plain scalars that YAML reads as null.
bool IsNullWord(std::string_view s);

// The length of the key of a "key:" line (the ":" followed by a space or the line end), or 0
// when the line does not open with such a key.
size_t KeyLength(std::string_view line);

// A value written on the line of its key or of its "- ", leading spaces already skipped:
// plain, quoted on one line, or a flow list of such items on one line.
std::optional<Value> ParseValue(std::string_view s);

// Whether `line`, with its indentation removed, may continue a plain scalar.
bool IsPlainContinuation(std::string_view line);

// The header of a block scalar ("|", ">", "|-", ">-"): whether it folds and whether it keeps
// its final line break. nullopt for other headers (indentation digits, "+", comments).
struct BlockHeader {
  bool folded = false;
  bool strip = false;
};
std::optional<BlockHeader> ParseBlockHeader(std::string_view s);

// One line of a block scalar's content: its indentation beyond the scalar's own, and its
// text; blank lines have neither.
struct ContentLine {
  size_t extra_indent = 0;
  std::string_view text;
};
// The scalar's value. `line_break_after` says whether a line break follows the last non-blank
// line. nullopt where folding would need the rules for more indented lines.
std::optional<std::string> BlockScalarValue(const BlockHeader& header,
                                            const std::vector<ContentLine>& lines,
                                            bool line_break_after);

}  // namespace quindle::frontmatter::flat
