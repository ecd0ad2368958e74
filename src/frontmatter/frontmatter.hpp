#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace quindle::frontmatter {

// A skill's metadata. All fields may be empty; the zero record means "no frontmatter".
struct Frontmatter {
  std::string name;
  std::string description;
  std::vector<std::string> topics;
  std::vector<std::string> tags;
  std::string source;    // where a fetched skill came from
  std::string reviewed;  // review date or note, kept as written

  bool operator==(const Frontmatter&) const = default;
};

// The field of a record that the frontmatter key `key` fills: a text or a list, or neither for
// a key the record does not hold (which readers pass over).
struct Field {
  std::string* text = nullptr;
  std::vector<std::string>* list = nullptr;
};
Field FieldFor(Frontmatter& fm, std::string_view key);

// Whether `key` is one of the record's six keys ("name", "description", "topics", "tags",
// "source", "reviewed").
bool IsRecordKey(std::string_view key);

// quindle's own keys as Agent Skills carry them, under `metadata`, where a top-level key would
// make the skill invalid for agents that load skill folders: each of "topics", "tags", "source"
// and "reviewed" fills its field unless the block sets that key at the top level. A metadata
// value is a string (lists split at commas, "auth, oauth") or, accepted as well, a list.
bool IsMetadataRecordKey(std::string_view key);
// Fills the field of `key` from a metadata value given as `text` or as `list` (one of them).
void FillFromMetadata(Frontmatter& fm, std::string_view key, const std::string* text,
                      const std::vector<std::string>* list);

struct Parsed {
  Frontmatter fm;
  std::string body;
};

// Splits a skill file into its frontmatter block and Markdown body. Text without a block is
// all body. A block that does not decode yields the error together with the zero record and
// the whole text as body, so callers that ignore the error still hold the full content.
struct ParseOutcome {
  Parsed parsed;
  std::optional<Error> error;
};
ParseOutcome Parse(std::string_view content);

// Where Parse finds the block: the YAML text between the opening "---" line and the next line
// starting with "---", and the body after that line. nullopt when the content has none.
struct Block {
  std::string_view yaml;
  std::string_view body;
};
std::optional<Block> FindBlock(std::string_view content);

// The block for a record: "---\n", one line per non-empty field, "---" without a newline;
// the empty string for the zero record.
std::string FormatFrontmatter(const Frontmatter& fm);

// How one string value is written: plain where YAML reads it back as the same string, else
// double-quoted with escapes.
std::string YamlScalar(std::string_view s);
// "[a, b c, "d,e", "why?"]": items holding a comma or a question mark are always quoted.
std::string YamlFlowSeq(const std::vector<std::string>& items);

// The YAML decoder itself: what Parse uses for every block ParseFlat leaves alone. Tests hold
// the fast path to it.
Result<Frontmatter> DecodeYaml(std::string_view yaml_text);

}  // namespace quindle::frontmatter
