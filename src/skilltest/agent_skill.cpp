/*
 * Checks the frontmatter of a SKILL.md and returns its faults as messages. A text without a
 * readable YAML mapping yields one finding and stops there, since no field can be judged.
 * Otherwise one pass over the top-level keys collects unknown ones and remembers the name and
 * description values, which two helpers then append findings for. The name test for callers that
 * hold only a name is separate and stricter about case.
 */
#include "skilltest/agent_skill.hpp"

#include <algorithm>
#include <array>
#include <set>

#include "base/text.hpp"
#include "base/yaml.hpp"
#include "frontmatter/frontmatter.hpp"

namespace quindle::skilltest {
namespace {

// AllowedList prints the keys in this order, so it is part of the message text. The array size has
// to change along with the list.
constexpr std::array<std::string_view, 6> kAllowedKeys = {
    "allowed-tools", "compatibility", "description", "license", "metadata", "name"};

std::string Quoted(std::string_view s) {
  return "'" + std::string(s) + "'";
}

std::string AllowedList() {
  std::string out = "[";
  for (size_t i = 0; i < kAllowedKeys.size(); ++i) {
    if (i > 0) out += ", ";
    out += Quoted(kAllowedKeys[i]);
  }
  return out + "]";
}

// Upper case passes here because NameFindings reports it on its own: "PDF" gets the lowercase
// finding but not the invalid characters one.
bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// A scalar that reads as a non-empty string once trimmed, or nullptr.
const yaml::Node* NonEmptyString(const yaml::Node& value) {
  // Lists, mappings and nulls fail here, so "name: [a]" is reported like an empty name. The node
  // returned still holds its untrimmed text.
  if (value.kind != yaml::Node::Kind::kScalar || value.IsNull()) return nullptr;
  return text::TrimSpace(value.value).empty() ? nullptr : &value;
}

// A null `value` means the key is absent, which has its own message. Once the name is a non-empty
// string the rules no longer stop at the first fault: "-a--b" yields both hyphen findings.
void NameFindings(const yaml::Node* value, std::string_view folder_name,
                  std::vector<std::string>& out) {
  if (value == nullptr) {
    out.push_back("Missing required field in frontmatter: name");
    return;
  }
  const yaml::Node* name_node = NonEmptyString(*value);
  if (name_node == nullptr) {
    out.push_back("Field 'name' must be a non-empty string");
    return;
  }
  // NonEmptyString has ruled out a blank value, so the trimmed name has at least one character,
  // which front() and back() below depend on.
  const std::string name(text::TrimSpace(name_node->value));
  const size_t length = text::RuneCount(name);
  if (length > kMaxAgentSkillName) {
    out.push_back("Skill name " + Quoted(name) + " exceeds " + std::to_string(kMaxAgentSkillName) +
                  " character limit (" + std::to_string(length) + " chars)");
  }
  if (name != text::ToLower(name))
    out.push_back("Skill name " + Quoted(name) + " must be lowercase");
  if (name.front() == '-' || name.back() == '-') {
    out.push_back("Skill name cannot start or end with a hyphen");
  }
  if (name.find("--") != std::string::npos) {
    out.push_back("Skill name cannot contain consecutive hyphens");
  }
  if (!std::all_of(name.begin(), name.end(), IsNameCharacter)) {
    out.push_back("Skill name " + Quoted(name) +
                  " contains invalid characters. Only letters, digits, and hyphens are allowed.");
  }
  if (folder_name != name) {
    out.push_back("Directory name " + Quoted(folder_name) + " must match skill name " +
                  Quoted(name));
  }
}

void DescriptionFindings(const yaml::Node* value, std::vector<std::string>& out) {
  if (value == nullptr) {
    out.push_back("Missing required field in frontmatter: description");
    return;
  }
  const yaml::Node* description = NonEmptyString(*value);
  if (description == nullptr) {
    out.push_back("Field 'description' must be a non-empty string");
    return;
  }
  // The length is that of the untrimmed value, so spaces inside quotes count towards the limit;
  // 1024 passes and 1025 is reported.
  const size_t length = text::RuneCount(description->value);
  if (length > kMaxAgentSkillDescription) {
    out.push_back("Description exceeds " + std::to_string(kMaxAgentSkillDescription) +
                  " character limit (" + std::to_string(length) + " chars)");
  }
}

}  // namespace

// The empty check must come before front() and back(). Size is in bytes, which equals the
// character count for any name that passes, as only ASCII characters are accepted.
bool IsAgentSkillName(std::string_view name) {
  if (name.empty() || name.size() > kMaxAgentSkillName) return false;
  if (name.front() == '-' || name.back() == '-' || name.find("--") != std::string_view::npos) {
    return false;
  }
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

std::vector<std::string> AgentSkillFindings(std::string_view content,
                                            std::string_view folder_name) {
  // A UTF-8 byte order mark would otherwise hide the opening "---" from the next check.
  if (content.starts_with("\xEF\xBB\xBF")) content.remove_prefix(3);
  // Testing the opening marker first lets a failed FindBlock be reported as a block that is not
  // closed.
  if (!content.starts_with("---")) return {"SKILL.md must start with YAML frontmatter (---)"};
  const std::optional<frontmatter::Block> block = frontmatter::FindBlock(content);
  if (!block) return {"SKILL.md frontmatter not properly closed with ---"};
  auto doc = yaml::ParseFirstDocument(block->yaml);
  if (!doc) return {"Invalid YAML in frontmatter: " + doc.error().message};
  if (!*doc || (*doc)->kind != yaml::Node::Kind::kMap) {
    return {"SKILL.md frontmatter must be a YAML mapping"};
  }

  std::vector<std::string> out;
  // The set sorts the unknown keys and drops repeats, so the message does not depend on their
  // order in the file: topics then tags is reported as "tags, topics".
  std::set<std::string> extra;
  // These point into `doc`, which must outlive the two calls below. They stay null only when the
  // key is absent; a key with an empty value gives a non-null node.
  const yaml::Node* name = nullptr;
  const yaml::Node* description = nullptr;
  for (const auto& [key, value] : (*doc)->entries) {
    if (key.kind != yaml::Node::Kind::kScalar) continue;
    if (key.value == "name") name = &value;
    if (key.value == "description") description = &value;
    if (std::find(kAllowedKeys.begin(), kAllowedKeys.end(), key.value) == kAllowedKeys.end()) {
      extra.insert(key.value);
    }
  }
  if (!extra.empty()) {
    out.push_back("Unexpected fields in frontmatter: " +
                  text::Join(std::vector<std::string>(extra.begin(), extra.end()), ", ") +
                  ". Only " + AllowedList() + " are allowed.");
  }
  NameFindings(name, folder_name, out);
  DescriptionFindings(description, out);
  return out;
}

}  // namespace quindle::skilltest
