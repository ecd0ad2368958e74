#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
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

// The catalogue is listed only up to this many skills unless the configuration says otherwise.
inline constexpr int64_t kDefaultCatalogCutoff = 40;
// Descriptions in catalogue lines are cut to this many code points.
inline constexpr size_t kMaxDescription = 140;

// Everything the section is built from, in the orders the registry lists them: vocabularies
// and packages sorted, skills by path.
struct CatalogInput {
  std::vector<std::string> topics;
  std::vector<std::string> tags;
  std::vector<std::string> scopes;
  std::vector<registry::PackageSummary> packages;
  std::vector<registry::Skill> skills;
};

// Whether the section lists a registry of `count` skills one by one: it holds some, and no more
// than the cutoff (0 or less means the default).
bool ListsSkills(int64_t count, int64_t cutoff);

// The whole section text, from the start-marker line to the end-marker line. A cutoff of 0 or
// less means the default. Never fails.
std::string GenerateSection(const CatalogInput& input, int64_t cutoff);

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
