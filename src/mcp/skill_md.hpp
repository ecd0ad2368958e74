#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"

// The SKILL.md text a skill is served as, and its frontmatter as the JSON object clients
// compare it with.
namespace quindle::mcp {

// NOLINTNEXTLINE(bugprone-exception-escape): the JSON member's implicit moves are not noexcept
struct SkillMd {
  std::string text;        // the exact bytes served
  json::Json frontmatter;  // equal to what a YAML 1.2 reader makes of text's frontmatter
};

// The frontmatter of `text` as JSON when it can be served as it is: a mapping without tags,
// anchors or repeated keys, whose "name" is `name` and whose "description" is a non-empty
// string. Plain scalars are typed by YAML 1.2's core schema (null, booleans, numbers), the
// rest are strings. nullopt when the text must be presented instead.
std::optional<json::Json> VerbatimFrontmatter(std::string_view text, std::string_view name);

// What a presented SKILL.md is made of: the Agent Skills keys pass through (name and
// description always, license, compatibility and allowed-tools when they are text); every
// other key, and the entries of a "metadata" mapping, go under "metadata" as strings, lists
// joined with ",", so that the frontmatter stays valid Agent Skills.
struct Presented {
  std::string name;
  std::string description;
  json::Json others = json::Json::object();  // remaining frontmatter keys, as decoded
  std::string body;
};

// "---\n" + one line per key + "---\n" + body, every value double-quoted.
SkillMd Present(const Presented& p);

// The keys of a frontmatter block as JSON (core schema), or an empty object when it has none
// or does not decode.
json::Json DecodeFrontmatter(std::string_view yaml_text);

}  // namespace quindle::mcp
