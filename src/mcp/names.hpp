#pragma once

#include <string>
#include <string_view>

#include "registry/skill_heads.hpp"

// How skills are named and addressed under the skill:// scheme.
//
// A skill's URI is skill://<origin>/<location>/SKILL.md. The origin keeps skills of different
// sources apart: "repo" for the repository's own skills, "vendor" for those under
// quindle/vendor/, "npm/<package name>" for a package's skills. The location is where the
// skill lives inside its origin: for a skill folder whose directory is named after the skill,
// the folder's path; otherwise the skill file's path followed by the skill's name. Paths are
// unique inside an origin and a file cannot also be a directory, so no two skills share a URI.
namespace quindle::mcp {

// A name of 1 to 64 characters from a-z, 0-9 and "-", without a "-" at either end or two in a
// row.
bool IsValidSkillName(std::string_view name);

// `name` when it is valid; otherwise its letters and digits lower-cased with every other run
// of characters turned into one "-", cut to 64 characters; when nothing is left, the same made
// from `fallback`, and "skill" when that too is empty.
std::string DeriveSkillName(std::string_view name, std::string_view fallback);

// Whether the skill is an Agent Skills folder (its file is a SKILL.md).
bool IsSkillFolder(std::string_view path);

// The served name of a skill: its stored name, derived from the folder or file name when that
// is not a valid name.
std::string ServedName(const registry::SkillHead& head);

// "skill://<origin>/<location>": the skill's root directory URI, without "/SKILL.md".
std::string SkillRootURI(const registry::SkillHead& head, std::string_view served_name);

// Percent-encodes every byte of a path segment outside the URI's unreserved characters and
// "!$&'()*+,;=:@", so that any file name, even one that is not UTF-8, gives an ASCII URI.
std::string EncodeSegment(std::string_view segment);
// "/"-joined segments, each encoded.
std::string EncodePath(std::string_view path);

// The text a JSON client receives for `s`: invalid UTF-8 replaced by U+FFFD as the writer does.
std::string AsSent(std::string_view s);

// The MIME type of a skill file by its name; "text/markdown" for Markdown.
std::string MimeType(std::string_view file_name);
// Whether file content is sent as text (valid UTF-8 without NUL bytes) rather than base64.
bool IsText(std::string_view bytes);

}  // namespace quindle::mcp
