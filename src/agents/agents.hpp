#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "registry/queries.hpp"
#include "registry/registry.hpp"

// The generated section of AGENTS.md: how agents reach the skills, a catalogue for small
// registries, and the vocabulary. The section lives between two markers in a file people also
// edit, so everything outside the markers is theirs and is kept byte for byte.
namespace quindle::agents {

inline constexpr std::string_view kSectionStart = "<!-- quindle:start -->";
inline constexpr std::string_view kSectionEnd = "<!-- quindle:end -->";
inline constexpr std::string_view kClaudeStart = "<!-- quindle:claude:start -->";
inline constexpr std::string_view kClaudeEnd = "<!-- quindle:claude:end -->";
inline constexpr std::string_view kGeminiStart = "<!-- quindle:gemini:start -->";
inline constexpr std::string_view kGeminiEnd = "<!-- quindle:gemini:end -->";

// Descriptions in catalogue lines are cut to this many code points, unless the sentence that
// says when to use the skill ends a little later.
inline constexpr size_t kMaxDescription = 140;
// Agents load AGENTS.md whole, and some stop reading at 32 KiB: by default the section stays
// within this many bytes whatever the number of skills, and a larger registry's skills are found
// through a query instead.
inline constexpr size_t kSectionBudget = size_t{16} * 1024;
// Each vocabulary list (scopes, topics, tags, packages) within this many bytes.
inline constexpr size_t kMaxVocabularyList = 1024;
// Room kept for the line that counts the skills left out of the listing.
inline constexpr size_t kNoteReserve = 200;
// Registries larger than this (and than the configured cutoff) are not read skill by skill for
// the listing: at most a few hundred lines would fit, and the note alone says how to find them.
inline constexpr int64_t kMaxListedRegistry = 2000;

// Everything the section is built from, in the orders the registry lists them: vocabularies
// and packages sorted, skills by path.
struct CatalogInput {
  std::vector<std::string> topics;
  std::vector<std::string> tags;
  std::vector<std::string> scopes;
  std::vector<registry::PackageSummary> packages;
  std::vector<registry::Skill> skills;
};

// How the section is written. `cutoff` is the configuration's limit on the number of skills
// listed (0 or less: as many as fit within kSectionBudget); `cli` is the command that starts
// quindle in this repository, as the fallback instructions name it; `unread_skills` counts
// skills that were not read into the input and so are only counted in the note.
struct SectionOptions {
  int64_t cutoff = 0;
  std::string cli = "quindle";
  size_t unread_skills = 0;
};

// Whether a registry of `count` skills is read skill by skill to build the listing.
bool ReadsSkills(int64_t count, int64_t cutoff);

// The whole section text, from the start-marker line to the end-marker line. Text from skills
// and packages enters it as one line of valid UTF-8 with marker texts escaped. Never fails.
std::string GenerateSection(const CatalogInput& input, const SectionOptions& options);

// `value` with the "<!--" of every marker text written as "&lt;!--", so text taken from skills
// and packages can never end or start a generated block. Markdown renders it the same.
std::string EscapeMarkers(std::string_view value);

// The new text of a file whose block between `start` and `end` becomes `block`. A start marker
// pairs with the first end marker after it (the nearest start before that end wins), so a lone
// or misplaced marker never swallows the text around it: a file with no such pair gets the
// block appended after a blank line. Text outside the replaced block is kept byte for byte.
std::string ReplaceMarkedSection(std::string_view text, std::string_view block,
                                 std::string_view start, std::string_view end);

// Puts `section` between the section markers of the AGENTS.md at `path`, creating the file and
// its directories when missing. Fails with "reading AGENTS.md: ..." when the file exists but
// cannot be read (it is then left untouched), or with the file system's error when writing.
Result<void> UpdateFile(const std::string& path, std::string_view section);

}  // namespace quindle::agents
