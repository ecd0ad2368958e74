/*
 * Turns frontmatter into JSON and writes SKILL.md text whose frontmatter matches that JSON.
 * VerbatimFrontmatter decides whether a text can be served unchanged; when it cannot, the caller
 * decodes what it can with DecodeFrontmatter and has Present write a new text. Both decoders go
 * through DecodeBlock, which is all or nothing: one value that JSON cannot hold makes the whole
 * block fail.
 */
#include "mcp/skill_md.hpp"

#include <cmath>
#include <regex>

#include "base/text.hpp"
#include "base/yaml.hpp"
#include "frontmatter/frontmatter.hpp"

namespace quindle::mcp {

namespace {

using json::Json;

constexpr std::string_view kAgentSkillsKeys[] = {"license", "compatibility", "allowed-tools"};

// A plain scalar typed by YAML 1.2's core schema; nullopt for a value JSON cannot hold.
std::optional<Json> CoreScalar(const yaml::Node& n) {
  const std::string& v = n.value;
  // Quoting settles the type: '12' stays the string "12", while a plain 12 goes on to the number
  // patterns.
  if (!n.plain) return Json(v);
  static const std::regex kNull("^(|~|null|Null|NULL)$");
  static const std::regex kTrue("^(true|True|TRUE)$");
  static const std::regex kFalse("^(false|False|FALSE)$");
  static const std::regex kInt("^[-+]?[0-9]+$");
  static const std::regex kOctHex("^0o[0-7]+$|^0x[0-9a-fA-F]+$");
  static const std::regex kFloat("^[-+]?(\\.[0-9]+|[0-9]+(\\.[0-9]*)?)([eE][-+]?[0-9]+)?$");
  static const std::regex kSpecial("^[-+]?\\.(inf|Inf|INF)$|^\\.(nan|NaN|NAN)$");
  if (std::regex_match(v, kNull)) return Json(nullptr);
  if (std::regex_match(v, kTrue)) return Json(true);
  if (std::regex_match(v, kFalse)) return Json(false);
  // These are numbers to a YAML reader, so letting them fall through to the final string case
  // would publish a different value from the one in the text.
  if (std::regex_match(v, kOctHex) || std::regex_match(v, kSpecial)) return std::nullopt;
  // Tested before kFloat, which matches whole numbers too and would turn 2 into a floating-point
  // value. The length test below counts a sign as well; 15 digits reach at most 999999999999999,
  // well under 2^53.
  if (std::regex_match(v, kInt)) {
    // Beyond 2^53 a JavaScript reader no longer holds the same number.
    if (v.size() > 15) return std::nullopt;
    return Json(std::stoll(v));
  }
  if (std::regex_match(v, kFloat)) {
    double d = std::stod(v);
    if (!std::isfinite(d)) return std::nullopt;
    return Json(d);
  }
  return Json(v);
}

std::optional<Json> ToJson(const yaml::Node& n, int depth) {
  // The top mapping is at depth 0, so values nested up to eight levels below it are accepted. A
  // tag could change a value's type, so a tagged node is refused.
  if (!n.tag.empty() || depth > 8) return std::nullopt;
  switch (n.kind) {
    case yaml::Node::Kind::kNull:
      return Json(nullptr);
    case yaml::Node::Kind::kScalar:
      return CoreScalar(n);
    case yaml::Node::Kind::kSequence: {
      Json out = Json::array();
      for (const yaml::Node& item : n.items) {
        auto j = ToJson(item, depth + 1);
        if (!j) return std::nullopt;
        out.push_back(std::move(*j));
      }
      return out;
    }
    case yaml::Node::Kind::kMap: {
      if (!yaml::CheckDuplicateKeys(n)) return std::nullopt;
      Json out = Json::object();
      for (const auto& [key, value] : n.entries) {
        // JSON keys are strings, so a list or mapping used as a key has no counterpart.
        if (key.kind != yaml::Node::Kind::kScalar || !key.tag.empty()) return std::nullopt;
        auto j = ToJson(value, depth + 1);
        if (!j) return std::nullopt;
        out[key.value] = std::move(*j);
      }
      return out;
    }
  }
  return std::nullopt;
}

std::optional<Json> DecodeBlock(std::string_view yaml_text) {
  auto doc = yaml::ParseFirstDocument(yaml_text);
  // Fails alike when the text does not parse, holds no document, or holds something other than a
  // mapping at the top.
  if (!doc || !*doc || (**doc).kind != yaml::Node::Kind::kMap) return std::nullopt;
  return ToJson(**doc, 0);
}

// A value as one metadata string: scalars as written, lists joined with ",".
std::string AsString(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  // Dumping null would give the word "null", so it becomes an empty string instead.
  if (v.is_null()) return "";
  if (v.is_array()) {
    std::vector<std::string> parts;
    // Recursion flattens nested lists: [a, [b, c]] becomes "a,b,c".
    for (const Json& item : v) parts.push_back(AsString(item));
    return text::Join(parts, ",");
  }
  return json::Dump(v, -1);
}

// Present writes keys without quotes, so a key must read back as the same string. "bad key" fails
// the pattern, and "true" or "null" would be read as a boolean or null.
bool PlainKey(std::string_view key) {
  static const std::regex kKey("^[A-Za-z_][A-Za-z0-9_.-]*$");
  static const std::regex kReserved("^(null|Null|NULL|true|True|TRUE|false|False|FALSE)$");
  const std::string k(key);
  return std::regex_match(k, kKey) && !std::regex_match(k, kReserved);
}

// A JSON string also reads as a YAML double-quoted scalar. Line breaks are escaped, so each value
// stays on one line and cannot end the frontmatter early.
std::string Quoted(std::string_view s) {
  return json::Dump(Json(std::string(s)), -1);
}

}  // namespace

std::optional<Json> VerbatimFrontmatter(std::string_view text, std::string_view name) {
  if (!text.starts_with("---\n")) return std::nullopt;
  auto block = frontmatter::FindBlock(text);
  if (!block) return std::nullopt;
  auto fm = DecodeBlock(block->yaml);
  if (!fm) return std::nullopt;
  auto n = fm->find("name");
  auto d = fm->find("description");
  // The name must equal the served one exactly, or text and URI would disagree about which skill
  // this is.
  if (n == fm->end() || !n->is_string() || n->get<std::string>() != name) return std::nullopt;
  if (d == fm->end() || !d->is_string() || d->get<std::string>().empty()) return std::nullopt;
  return fm;
}

json::Json DecodeFrontmatter(std::string_view yaml_text) {
  auto fm = DecodeBlock(yaml_text);
  return fm ? *fm : Json::object();
}

// Builds the JSON and the text in step: a key added to one must be added to the other, or the
// published frontmatter no longer matches the served bytes.
SkillMd Present(const Presented& p) {
  SkillMd out;
  Json& fm = out.frontmatter;
  fm = Json::object();
  fm["name"] = p.name;
  fm["description"] = p.description;
  std::string text =
      "---\nname: " + Quoted(p.name) + "\ndescription: " + Quoted(p.description) + "\n";
  Json metadata = Json::object();
  for (const auto& [key, value] : p.others.items()) {
    if (key == "name" || key == "description") continue;
    const bool agent_key = std::find(std::begin(kAgentSkillsKeys), std::end(kAgentSkillsKeys),
                                     key) != std::end(kAgentSkillsKeys);
    // A key such as "license" that is not a string falls through to the last branch, so [MIT, BSD]
    // ends up under metadata as "MIT,BSD".
    if (agent_key && value.is_string()) {
      fm[key] = value;
      text += key + ": " + Quoted(value.get<std::string>()) + "\n";
    } else if (key == "metadata" && value.is_object()) {
      for (const auto& [k, v] : value.items()) {
        if (PlainKey(k)) metadata[k] = AsString(v);
      }
    } else if (PlainKey(key)) {
      // Top-level keys and the entries of a "metadata" mapping share one object, so when both hold
      // the same key the one visited later wins.
      metadata[key] = AsString(value);
    }
  }
  // An empty mapping is left out altogether, because a bare "metadata:" line would read back as
  // null.
  if (!metadata.empty()) {
    fm["metadata"] = metadata;
    text += "metadata:\n";
    for (const auto& [k, v] : metadata.items()) {
      text += "  " + k + ": " + Quoted(v.get<std::string>()) + "\n";
    }
  }
  text += "---\n";
  text += p.body;
  out.text = std::move(text);
  return out;
}

}  // namespace quindle::mcp
