#pragma once

#include <string>
#include <string_view>
#include <vector>

// The rules that make a SKILL.md a valid Agent Skill for the agents that load skill folders:
// a lower-case hyphenated name equal to its folder's name, a description of bounded length,
// and only the frontmatter keys those agents know. Messages are worded as the reference
// validator words them, so a user sees the same finding from either tool.
namespace quindle::skilltest {

inline constexpr size_t kMaxAgentSkillName = 64;
inline constexpr size_t kMaxAgentSkillDescription = 1024;

// The findings for the SKILL.md text `content` in the folder named `folder_name`, in the
// reference validator's order; empty when the skill is valid.
std::vector<std::string> AgentSkillFindings(std::string_view content, std::string_view folder_name);

// Whether `name` is a valid Agent Skills name: 1 to 64 characters of lower-case letters, digits
// and hyphens, with no hyphen at either end and no two in a row.
bool IsAgentSkillName(std::string_view name);

}  // namespace quindle::skilltest
