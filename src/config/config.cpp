/*
 * Finds, reads and writes the repository's config, which is kept as either JSON or YAML. Load asks
 * ResolvePath for the one file present, reads it with a size limit and picks the decoder by
 * format; Marshal picks the matching writer. Both decoders fill the same Config and leave absent
 * fields at their defaults. The writers build their text by hand, so a new field has to be added
 * to both decoders and both writers.
 */
#include "config/config.hpp"

#include "base/fs.hpp"
#include "base/json.hpp"
#include "base/path.hpp"
#include "base/text.hpp"
#include "base/yaml.hpp"

namespace quindle::config {

namespace {

Error JsonTypeError(const json::Node& n, std::string_view into) {
  return Error{"cannot unmarshal " + std::string(n.KindName()) + " into " + std::string(into)};
}

Result<Rule> DecodeJsonRule(const json::Node& n) {
  Rule rule;
  // A null rule is accepted and gives a default Rule rather than an error.
  if (n.IsNull()) return rule;
  if (!n.IsObject()) return std::unexpected(JsonTypeError(n, "field Rules of type Rule"));
  // Fields are looked up by name, so unknown members are ignored.
  if (const json::Node* v = json::FindMember(n, "Scope")) {
    if (auto r = json::ReadString(*v, "Rules.Scope", rule.scope); !r) return Forward(r);
  }
  if (const json::Node* v = json::FindMember(n, "Skills")) {
    if (auto r = json::ReadStringList(*v, "Rules.Skills", rule.skills); !r) return Forward(r);
  }
  if (const json::Node* v = json::FindMember(n, "DependencyBoundary")) {
    if (auto r = json::ReadString(*v, "Rules.DependencyBoundary", rule.dependency_boundary); !r) {
      return Forward(r);
    }
  }
  return rule;
}

// Keys match a field exactly or else ignoring case, and the last member that matches wins,
// as users of hand-edited JSON expect.
Result<Config> DecodeJson(std::string_view text) {
  auto doc = json::Parse(text);
  if (!doc) return Forward(doc);
  Config c;
  // A document that is just null gives the default Config.
  if (doc->IsNull()) return c;
  if (!doc->IsObject()) return std::unexpected(JsonTypeError(*doc, "Config"));
  if (const json::Node* v = json::FindMember(*doc, "Version")) {
    if (auto r = json::ReadInt(*v, "Version", c.version); !r) return Forward(r);
  }
  if (const json::Node* v = json::FindMember(*doc, "CatalogCutoff")) {
    if (auto r = json::ReadInt(*v, "CatalogCutoff", c.catalog_cutoff); !r) return Forward(r);
  }
  // Null is treated like an absent member and leaves the list empty; any other value that is not
  // an array is a type error.
  if (const json::Node* v = json::FindMember(*doc, "Rules"); v && !v->IsNull()) {
    if (!v->IsArray()) return std::unexpected(JsonTypeError(*v, "field Rules of type []Rule"));
    for (const json::Node& item : v->items) {
      auto rule = DecodeJsonRule(item);
      if (!rule) return Forward(rule);
      c.rules.push_back(std::move(*rule));
    }
  }
  return c;
}

// Keys must match exactly here, case included, and a repeated key is an error, unlike in the JSON
// decoder where the last match wins.
Result<Rule> DecodeYamlRule(const yaml::Node& n) {
  Rule rule;
  if (n.IsNull()) return rule;
  if (n.kind != yaml::Node::Kind::kMap)
    return std::unexpected(yaml::UnmarshalError(n, "config.Rule"));
  if (auto d = yaml::CheckDuplicateKeys(n); !d) return Forward(d);
  for (const auto& [key, value] : n.entries) {
    // Stays in its success state for an unknown key, which is how such keys are skipped.
    Result<void> r;
    if (key.value == "Scope") {
      r = yaml::DecodeString(value, rule.scope);
    } else if (key.value == "Skills") {
      r = yaml::DecodeStringList(value, rule.skills);
    } else if (key.value == "DependencyBoundary") {
      r = yaml::DecodeString(value, rule.dependency_boundary);
    }
    if (!r) return Forward(r);
  }
  return rule;
}

Result<Config> DecodeYaml(std::string_view text) {
  auto doc = yaml::ParseFirstDocument(text);
  if (!doc) return Forward(doc);
  Config c;
  // The outer result reports a parse failure and the inner value may still be empty, when the text
  // holds no document. That case and a null document both give the default Config.
  if (!*doc || (*doc)->IsNull()) return c;
  const yaml::Node& root = **doc;
  if (root.kind != yaml::Node::Kind::kMap)
    return std::unexpected(yaml::UnmarshalError(root, "config.Config"));
  if (auto d = yaml::CheckDuplicateKeys(root); !d) return Forward(d);
  for (const auto& [key, value] : root.entries) {
    Result<void> r;
    if (key.value == "Version") {
      r = yaml::DecodeInt(value, c.version);
    } else if (key.value == "CatalogCutoff") {
      r = yaml::DecodeInt(value, c.catalog_cutoff);
    } else if (key.value == "Rules") {
      if (value.IsNull()) {
        c.rules.clear();
        continue;
      }
      if (value.kind != yaml::Node::Kind::kSequence) {
        return std::unexpected(yaml::UnmarshalError(value, "[]config.Rule"));
      }
      // Collected aside and moved in at the end, so c.rules is only replaced once all items have
      // decoded.
      std::vector<Rule> rules;
      for (const yaml::Node& item : value.items) {
        auto rule = DecodeYamlRule(item);
        if (!rule) return Forward(rule);
        rules.push_back(std::move(*rule));
      }
      c.rules = std::move(rules);
    }
    if (!r) return Forward(r);
  }
  return c;
}

// JSON text of a string, escaped the way the JSON writer escapes.
std::string JsonString(std::string_view s) {
  return json::Dump(json::Json(std::string(s)), -1);
}

// Lays out the members by hand in a fixed order with two-space indentation and no final newline.
// CatalogCutoff is written only when it is not zero, and empty lists become [] on the same line.
std::string MarshalJson(const Config& c) {
  std::string out = "{\n  \"Version\": " + std::to_string(c.version) + ",\n";
  if (c.catalog_cutoff != 0)
    out += "  \"CatalogCutoff\": " + std::to_string(c.catalog_cutoff) + ",\n";
  if (c.rules.empty()) return out + "  \"Rules\": []\n}";
  out += "  \"Rules\": [\n";
  for (size_t i = 0; i < c.rules.size(); ++i) {
    const Rule& r = c.rules[i];
    out += "    {\n      \"Scope\": " + JsonString(r.scope) + ",\n      \"Skills\": ";
    if (r.skills.empty()) {
      out += "[]";
    } else {
      out += "[\n";
      for (size_t k = 0; k < r.skills.size(); ++k) {
        // JSON allows no trailing comma, so with two skills the first gets ",\n" and the second
        // only "\n".
        out += "        " + JsonString(r.skills[k]) + (k + 1 < r.skills.size() ? ",\n" : "\n");
      }
      out += "      ]";
    }
    out += ",\n      \"DependencyBoundary\": " + JsonString(r.dependency_boundary) + "\n    }";
    out += i + 1 < c.rules.size() ? ",\n" : "\n";
  }
  return out + "  ]\n}";
}

// Whether a plain scalar would read back as something other than this string.
bool ReadsAsNonString(std::string_view s) {
  // Builds the scalar as the parser would see it unquoted and asks for its tag: "12" or "true"
  // would come back as a number or a boolean. The words yes, no, on and off are tested as well
  // because YAML 1.1 readers take them as booleans.
  yaml::Node n;
  n.kind = yaml::Node::Kind::kScalar;
  n.value = std::string(s);
  return n.ShortTag() != "!!str" || text::ToLower(s) == "yes" || text::ToLower(s) == "no" ||
         text::ToLower(s) == "on" || text::ToLower(s) == "off" || s == "=" || s == ".inf" ||
         s == ".nan";
}

// `s` must not be empty, since its first and last characters are read; YamlString handles the
// empty string before calling this.
bool NeedsSingleQuotes(std::string_view s) {
  const std::string_view indicators = "-?:,[]{}#&*!|>'\"%@`";
  // Wider than YAML strictly demands: "-x" could stand plain but is quoted all the same.
  if (indicators.find(s.front()) != std::string_view::npos) return true;
  if (s.front() == ' ' || s.back() == ' ' || s.back() == ':') return true;
  // ": " would start a mapping and " #" a comment, while "a:b" and "a#b" can stay plain.
  return s.find(": ") != std::string_view::npos || s.find(" #") != std::string_view::npos;
}

std::string YamlString(std::string_view s) {
  bool control = false;
  for (char ch : s) {
    // Where char is signed, UTF-8 bytes above 0x7F would be negative without this cast and would
    // count as control characters.
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) control = true;
  }
  // Must come before the single-quote test: it catches the empty string, and control characters
  // need escapes that single quotes cannot express.
  if (s.empty() || ReadsAsNonString(s) || control) {
    // Double quotes with JSON-compatible escapes are valid YAML.
    return JsonString(s);
  }
  // Doubling is the only escape inside single quotes, so the text it's: x is written as 'it''s:
  // x'.
  if (NeedsSingleQuotes(s)) return "'" + text::ReplaceAll(s, "'", "''") + "'";
  return std::string(s);
}

std::string MarshalYaml(const Config& c) {
  std::string out = "Version: " + std::to_string(c.version) + "\n";
  if (c.catalog_cutoff != 0) out += "CatalogCutoff: " + std::to_string(c.catalog_cutoff) + "\n";
  if (c.rules.empty()) return out + "Rules: []\n";
  out += "Rules:\n";
  for (const Rule& r : c.rules) {
    // The dash sits at four spaces, which puts Scope at column six, where the other fields of the
    // rule must line up.
    out += "    - Scope: " + YamlString(r.scope) + "\n";
    if (r.skills.empty()) {
      out += "      Skills: []\n";
    } else {
      out += "      Skills:\n";
      for (const std::string& s : r.skills) out += "        - " + YamlString(s) + "\n";
    }
    out += "      DependencyBoundary: " + YamlString(r.dependency_boundary) + "\n";
  }
  return out;
}

}  // namespace

Result<Resolved> ResolvePath(const std::string& root) {
  const std::string json_path = path::Join(root, kJsonFile);
  const std::string yaml_path = path::Join(root, kYamlFile);
  const bool has_json = fs::Exists(json_path);
  const bool has_yaml = fs::Exists(yaml_path);
  // Two files are an error rather than a matter of precedence, so an edit to one of them is never
  // silently ignored.
  if (has_json && has_yaml) {
    return Fail("both " + std::string(kJsonFile) + " and " + std::string(kYamlFile) + " exist at " +
                root + "; keep only one config file");
  }
  if (has_json) return Resolved{json_path, Format::kJson};
  if (has_yaml) return Resolved{yaml_path, Format::kYaml};
  return Fail(std::string(kJsonFile) + " or " + std::string(kYamlFile) + " not found at " + root +
              "; run 'quindle init' to initialize");
}

Result<Config> Load(const std::string& root) {
  auto resolved = ResolvePath(root);
  if (!resolved) return Forward(resolved);
  auto data = fs::ReadRegularFile(resolved->path, kMaxConfigBytes);
  // Both failures carry the path, with "reading" or "parsing" telling which step went wrong.
  if (!data) return Wrapped(data, "reading " + resolved->path);
  Result<Config> c = resolved->format == Format::kJson ? DecodeJson(*data) : DecodeYaml(*data);
  if (!c) return Wrapped(c, "parsing " + resolved->path);
  return c;
}

std::string_view FileName(Format format) {
  return format == Format::kJson ? kJsonFile : kYamlFile;
}

std::string Marshal(const Config& config, Format format) {
  return format == Format::kJson ? MarshalJson(config) : MarshalYaml(config);
}

Config DefaultConfig() {
  Config c;
  c.version = 4;
  // One rule with the scope "**" and the single skill directory "skills". In YAML the scope is
  // written as '**', because a leading * would be read as an alias, while skills stays plain and
  // the empty boundary becomes "".
  c.rules.push_back(Rule{"**", {"skills"}, ""});
  return c;
}

}  // namespace quindle::config
