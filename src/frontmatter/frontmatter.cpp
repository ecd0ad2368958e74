/*
 * Splits a text into a leading "---" block and a body, decodes the block into a record, and writes
 * a record back as such a block. Parse takes the block from FindBlock, offers it to ParseFlat
 * first and calls DecodeYaml when that returns nothing. DecodeYaml fills the top-level keys, then
 * lets a "metadata" mapping fill what the top level does not name. Both steps reach the record
 * through FieldFor, which ties each key to its field. On the way out, YamlScalar and YamlFlowSeq
 * choose the quoting that lets Parse read the same values again.
 */
#include "frontmatter/frontmatter.hpp"

#include "base/text.hpp"
#include "base/yaml.hpp"
#include "frontmatter/flat.hpp"

namespace quindle::frontmatter {

namespace {

// Works on decoded characters because the controls 128 to 159 take two bytes in UTF-8: "\xc2\x85"
// decodes to 133 and counts. DecodeRune has to advance `i`, as the loop has no step of its own.
// Invalid bytes are not counted as controls.
bool HasControl(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    bool valid = true;
    char32_t r = text::DecodeRune(s, i, &valid);
    if (valid && (r < 32 || r == 127 || (r >= 128 && r <= 159))) return true;
  }
  return false;
}

}  // namespace

// The match is exact, so "Name" gets neither pointer. The pointers lead into `fm` and hold only
// while that record stays in place.
Field FieldFor(Frontmatter& fm, std::string_view key) {
  if (key == "name") return {&fm.name, nullptr};
  if (key == "description") return {&fm.description, nullptr};
  if (key == "topics") return {nullptr, &fm.topics};
  if (key == "tags") return {nullptr, &fm.tags};
  if (key == "source") return {&fm.source, nullptr};
  if (key == "reviewed") return {&fm.reviewed, nullptr};
  return {};
}

// Asks FieldFor with a throwaway record, so the key list is kept in one place; only whether a
// pointer is set matters here.
bool IsRecordKey(std::string_view key) {
  Frontmatter unused;
  const Field field = FieldFor(unused, key);
  return field.text != nullptr || field.list != nullptr;
}

// "name" and "description" are absent, so a metadata mapping cannot set them. A key added here
// needs a case in FieldFor too, or FillFromMetadata finds no field and does nothing.
bool IsMetadataRecordKey(std::string_view key) {
  return key == "topics" || key == "tags" || key == "source" || key == "reviewed";
}

// Replaces the field's old value instead of adding to it. A list given for a text field such as
// "source" leaves the field as it was.
void FillFromMetadata(Frontmatter& fm, std::string_view key, const std::string* text,
                      const std::vector<std::string>* list) {
  if (!IsMetadataRecordKey(key)) return;
  const Field field = FieldFor(fm, key);
  if (field.list) {
    if (text) *field.list = text::SplitList(*text);
    if (list) *field.list = *list;
  } else if (field.text && text) {
    *field.text = *text;
  }
}

namespace {

// The record keys that the metadata mapping `metadata` sets, unless `root` has them too.
void ApplyMetadata(const yaml::Node& root, const yaml::Node& metadata, Frontmatter& fm) {
  // Tests for the key, not its value: a bare "tags:" at the top level still keeps the metadata's
  // tags out.
  auto at_top = [&](std::string_view key) {
    for (const auto& [k, v] : root.entries) {
      if (k.kind == yaml::Node::Kind::kScalar && k.value == key) return true;
    }
    return false;
  };
  for (const auto& [key, value] : metadata.entries) {
    if (key.kind != yaml::Node::Kind::kScalar || !IsMetadataRecordKey(key.value) ||
        at_top(key.value) || value.IsNull()) {
      continue;
    }
    // A value that does not decode is passed over here, while the same trouble in a top-level
    // record key fails the whole block. A mapping matches neither branch and is skipped too.
    if (value.kind == yaml::Node::Kind::kScalar) {
      std::string text;
      if (yaml::DecodeString(value, text)) FillFromMetadata(fm, key.value, &text, nullptr);
    } else if (value.kind == yaml::Node::Kind::kSequence) {
      std::vector<std::string> list;
      if (yaml::DecodeStringList(value, list)) FillFromMetadata(fm, key.value, nullptr, &list);
    }
  }
}

}  // namespace

Result<Frontmatter> DecodeYaml(std::string_view yaml_text) {
  auto doc = yaml::ParseFirstDocument(yaml_text);
  if (!doc) return Forward(doc);
  // No document at all, as in empty text or a lone comment, is an error; a document whose value is
  // null gives the zero record below.
  if (!*doc) return Fail("EOF");
  Frontmatter fm;
  const yaml::Node& root = **doc;
  if (root.IsNull()) return fm;
  if (root.kind != yaml::Node::Kind::kMap) {
    return std::unexpected(yaml::UnmarshalError(root, "frontmatter.Frontmatter"));
  }
  // Runs before any field is filled, so "name: a" followed by "name: b" is an error and neither
  // value wins.
  if (auto d = yaml::CheckDuplicateKeys(root); !d) return Forward(d);
  for (const auto& [key, value] : root.entries) {
    if (key.kind != yaml::Node::Kind::kScalar) continue;
    const Field field = FieldFor(fm, key.value);
    // Starts out as success, so a key without a field passes the check below whatever its value
    // is.
    Result<void> r;
    if (field.text) r = yaml::DecodeString(value, *field.text);
    if (field.list) r = yaml::DecodeStringList(value, *field.list);
    if (!r) return Forward(r);
  }
  for (const auto& [key, value] : root.entries) {
    if (key.kind == yaml::Node::Kind::kScalar && key.value == "metadata" &&
        value.kind == yaml::Node::Kind::kMap) {
      ApplyMetadata(root, value, fm);
    }
  }
  return fm;
}

// For "---\nname: a\n---\nBody", `rest` starts at "name", `close` is 7, the YAML is "name: a" and
// the body "Body". Both views point into `s`, which must outlive them.
std::optional<Block> FindBlock(std::string_view s) {
  // Editors on Windows may start a UTF-8 file with a byte-order mark; the block still opens it.
  if (s.starts_with("\xEF\xBB\xBF")) s.remove_prefix(3);
  if (s.size() <= 2 || !s.starts_with("---")) return std::nullopt;
  std::string_view rest = s.substr(3);
  if (rest.starts_with("\n")) {
    rest.remove_prefix(1);
  } else if (rest.starts_with("\r\n")) {
    rest.remove_prefix(2);
  }
  // The newline is part of the search, so "---\n---\n" holds no block: the first newline has
  // already been removed with the opening dashes.
  const size_t close = rest.find("\n---");
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view body = rest.substr(close + 4);
  if (body.starts_with("\n")) {
    body.remove_prefix(1);
  } else if (body.starts_with("\r\n")) {
    body.remove_prefix(2);
  }
  return Block{rest.substr(0, close), body};
}

ParseOutcome Parse(std::string_view s) {
  ParseOutcome out;
  if (const std::optional<Block> block = FindBlock(s)) {
    // An empty result means that ParseFlat did not take the block, not that the block is bad;
    // DecodeYaml then decides.
    std::optional<Frontmatter> flat = ParseFlat(block->yaml);
    auto fm = flat ? Result<Frontmatter>(std::move(*flat)) : DecodeYaml(block->yaml);
    if (fm) {
      out.parsed.fm = std::move(*fm);
      out.parsed.body = std::string(block->body);
      return out;
    }
    out.error = fm.error();
  }
  // Reached without a block and after a failed decode. It copies `s` itself, so a leading
  // byte-order mark stays in the body.
  out.parsed.body = std::string(s);
  return out;
}

std::string YamlScalar(std::string_view s) {
  if (s.empty()) return "\"\"";
  static const char* const kReserved[] = {"~", "no", "on", "off", "yes", "null", "true", "false"};
  // Compares whole words in lower case: "Yes" is quoted, "nope" is not.
  const std::string lower = text::ToLower(s);
  for (const char* word : kReserved) {
    if (lower == word) return text::Quote(s);
  }
  static constexpr std::string_view kSpecial = ":#{}[]&*!|>'\"%@`\n\t";
  if (s.find_first_of(kSpecial) != std::string_view::npos || s.front() == ' ' || s.back() == ' ' ||
      s.front() == '-' || s.front() == '?' || s.front() == ',') {
    return text::Quote(s);
  }
  if (HasControl(s)) return text::Quote(s);
  return std::string(s);
}

// YamlScalar minds a comma or "?" only at the front, so "a?b" would stay plain there; in brackets
// it has to be quoted. An empty list gives "[]".
std::string YamlFlowSeq(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    const std::string& item = items[i];
    // Inside "[...]" a comma ends the item, and yaml-cpp also ends a plain item at "?".
    const bool flow_indicator = item.find_first_of(",?") != std::string::npos;
    out += flow_indicator ? text::Quote(item) : YamlScalar(item);
  }
  return out + "]";
}

std::string FormatFrontmatter(const Frontmatter& fm) {
  // Without this the zero record would become "---\n---", which FindBlock does not recognise as a
  // block.
  if (fm == Frontmatter{}) return "";
  std::string out = "---\n";
  if (!fm.name.empty()) out += "name: " + YamlScalar(fm.name) + "\n";
  if (!fm.description.empty()) out += "description: " + YamlScalar(fm.description) + "\n";
  if (!fm.topics.empty()) out += "topics: " + YamlFlowSeq(fm.topics) + "\n";
  if (!fm.tags.empty()) out += "tags: " + YamlFlowSeq(fm.tags) + "\n";
  if (!fm.source.empty()) out += "source: " + YamlScalar(fm.source) + "\n";
  if (!fm.reviewed.empty()) out += "reviewed: " + YamlScalar(fm.reviewed) + "\n";
  return out + "---";
}

}  // namespace quindle::frontmatter
