#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

// Where a skill taken in by `get` or `import` goes: the address to fetch, the vendor directory
// made from it, and the names of the skill file and its test file.
namespace quindle::intake {

inline constexpr std::string_view kGitHubHost = "github.com";
inline constexpr std::string_view kGitHubRawHost = "raw.githubusercontent.com";

// The address to fetch: a GitHub file page ("https://github.com/<owner>/<repo>/blob/<rest>")
// becomes the address of its raw text; any other address comes back unchanged. Fails for a
// GitHub folder ("/tree/") address, which only ever yields an HTML listing.
Result<std::string> NormalizeGitHubURL(std::string_view url);

// The address as a relative path: "https://" or "http://" removed, "?", "#" and ":" turned
// into "_"; its "/" separate directory levels.
std::string SanitizeSource(std::string_view url);

// <root>/quindle/vendor/<SanitizeSource(url)>. Fails when the address has a "." or ".."
// segment: ".." would climb out of quindle/vendor/, and "." would make two addresses share
// one directory while looking different.
Result<std::string> SkillVendorDir(std::string_view root, std::string_view url);

// The last non-empty "/"-separated segment of the address, with ".md" added unless present.
std::string SkillFilenameFromURL(std::string_view url);

// "notes" -> "notes.md"; "a.md" stays.
std::string WithMdExtension(std::string_view name);
// The test file beside a skill: "a.md" -> "a.test.md".
std::string TestFileName(std::string_view skill_name);

}  // namespace quindle::intake
