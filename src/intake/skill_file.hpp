#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

// The skill file that `get` and `import` store: the HTML test of what came in, the rebuilt
// frontmatter, and the writing of the skill with its test stub.
namespace quindle::intake {

// Whether the text starts like an HTML page (a doctype or <html> within its first 512
// bytes, after an optional byte-order mark and white space).
bool IsHTMLContent(std::string_view content);

// The test stub written beside a new skill, naming the skill file.
std::string TestStub(std::string_view skill_name);

// The skill file to store: the content with its frontmatter rebuilt from the six known
// fields, `topics` used when the content has none, and `source` set unless it is empty; the
// block's other keys follow as written (ExtraKeys). Content whose frontmatter does not parse
// is kept whole as the body.
std::string NormalizeSkillContent(std::string_view content, const std::vector<std::string>& topics,
                                  std::string_view source);

// NormalizeSkillContent for a skill folder's SKILL.md: quindle's own keys (topics, tags, source,
// reviewed) go under `metadata` as strings, so the file stays a valid Agent Skill. Where the
// block's own metadata cannot take them (a flow mapping, a key it already holds), the keys stay
// at the top as NormalizeSkillContent writes them.
std::string NormalizeAgentSkillContent(std::string_view content,
                                       const std::vector<std::string>& topics,
                                       std::string_view source);

// Fails with "<path> already exists; use --force to replace it" when an entry other than a file
// holding exactly `content` stands at `path`, unless `force`. The error carries EEXIST, so a
// batch can tell this refusal from other failures.
Result<void> CheckSkillTarget(const std::string& path, std::string_view content, bool force);

// Writes the skill `dir`/`skill_name` and, unless its test file exists, the test stub; an
// existing test file is never replaced. A skill file that already holds `content` is left as it
// is and nothing is written; one that holds something else is refused as CheckSkillTarget
// does, or with `force` replaced atomically. Fails with that refusal, "writing skill: ..." or
// "writing test stub: ...". Returns the skill file's path.
Result<std::string> WriteSkillWithStub(const std::string& dir, const std::string& skill_name,
                                       std::string_view content, bool force);

}  // namespace quindle::intake
