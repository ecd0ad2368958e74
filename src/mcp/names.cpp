#include "mcp/names.hpp"

#include <array>
#include <cctype>

#include "base/json.hpp"
#include "base/path.hpp"
#include "base/text.hpp"

namespace quindle::mcp {

namespace {

constexpr size_t kMaxNameLength = 64;
constexpr std::string_view kVendorDir = "quindle/vendor/";

// Separators are held back in dash and written just before the next kept character, so a run
// collapses to one "-" and none appears at either end: "  My  Tool!" becomes "my-tool".
std::string Slug(std::string_view s) {
  std::string out;
  bool dash = false;
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    // The u < 0x80 test keeps non-ASCII bytes out even under a locale where isalnum accepts them.
    if (std::isalnum(u) != 0 && u < 0x80) {
      if (dash && !out.empty()) out += '-';
      dash = false;
      out += static_cast<char>(std::tolower(u));
      if (out.size() >= kMaxNameLength) break;
    } else {
      dash = true;
    }
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out;
}

std::string Stem(std::string_view path) {
  std::string base = path::Base(path);
  if (base.size() > 3 && base.ends_with(".md")) base.resize(base.size() - 3);
  return base;
}

struct Origin {
  std::string name;      // "repo", "vendor", "npm/<package>"
  std::string location;  // the skill file's path inside the origin
};

Origin OriginOf(const registry::SkillHead& head) {
  if (head.source_type == "dependency" && !head.package_name.empty()) {
    const std::string marker = "node_modules/" + head.package_name + "/";
    // The last match wins, since packages nest: for package b,
    // "node_modules/a/node_modules/b/x/SKILL.md" gives "x/SKILL.md". A path without the marker is
    // kept whole.
    size_t at = head.path.rfind(marker);
    std::string location =
        at == std::string::npos ? head.path : head.path.substr(at + marker.size());
    return {"npm/" + head.package_name, location};
  }
  if (head.path.starts_with(kVendorDir)) {
    return {"vendor", head.path.substr(kVendorDir.size())};
  }
  return {"repo", head.path};
}

}  // namespace

bool IsValidSkillName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  if (name.front() == '-' || name.back() == '-') return false;
  if (name.find("--") != std::string_view::npos) return false;
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

std::string DeriveSkillName(std::string_view name, std::string_view fallback) {
  if (IsValidSkillName(name)) return std::string(name);
  if (std::string s = Slug(name); !s.empty()) return s;
  if (std::string s = Slug(fallback); !s.empty()) return s;
  return "skill";
}

bool IsSkillFolder(std::string_view path) {
  return path::Base(path) == "SKILL.md";
}

// A folder skill falls back to its directory, since its file name says nothing about it:
// "tools/review/SKILL.md" offers "review", while "prompts/lint.md" offers "lint".
std::string ServedName(const registry::SkillHead& head) {
  std::string fallback =
      IsSkillFolder(head.path) ? path::Base(path::Dir(head.path)) : Stem(head.path);
  return DeriveSkillName(head.name, fallback);
}

std::string SkillRootURI(const registry::SkillHead& head, std::string_view served_name) {
  Origin origin = OriginOf(head);
  std::string location;
  const std::string dir = path::Dir(origin.location);
  if (IsSkillFolder(origin.location) && dir != "." && path::Base(dir) == served_name) {
    location = EncodePath(dir);
  } else {
    location = EncodePath(origin.location) + "/" + std::string(served_name);
  }
  return "skill://" + EncodePath(origin.name) + "/" + location;
}

std::string EncodeSegment(std::string_view segment) {
  static constexpr std::string_view kKeep = "-._~!$&'()*+,;=:@";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : segment) {
    const auto u = static_cast<unsigned char>(c);
    // Neither "%" nor "/" is kept, so an encoded segment decodes without ambiguity; byte 0xC3
    // becomes "%C3" from its high and low four bits.
    if ((std::isalnum(u) != 0 && u < 0x80) || kKeep.find(c) != std::string_view::npos) {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    }
  }
  return out;
}

std::string EncodePath(std::string_view path) {
  std::vector<std::string> parts = text::Split(path, '/');
  for (std::string& p : parts) p = EncodeSegment(p);
  return text::Join(parts, "/");
}

std::string AsSent(std::string_view s) {
  // Exactly what the writer makes of it: the same replacement, byte for byte.
  return json::Json::parse(json::Dump(json::Json(std::string(s)), -1)).get<std::string>();
}

std::string MimeType(std::string_view file_name) {
  struct Type {
    std::string_view ext, mime;
  };
  // The array size must match the number of rows: a spare slot would hold an empty ext, which
  // every name ends with, and unknown types would get an empty MIME type.
  static constexpr std::array<Type, 22> kTypes = {{
      {".md", "text/markdown"},      {".markdown", "text/markdown"}, {".txt", "text/plain"},
      {".sh", "text/x-shellscript"}, {".py", "text/x-python"},       {".js", "text/javascript"},
      {".mjs", "text/javascript"},   {".cjs", "text/javascript"},    {".ts", "text/x-typescript"},
      {".json", "application/json"}, {".yaml", "application/yaml"},  {".yml", "application/yaml"},
      {".html", "text/html"},        {".css", "text/css"},           {".csv", "text/csv"},
      {".xml", "application/xml"},   {".png", "image/png"},          {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},       {".gif", "image/gif"},          {".svg", "image/svg+xml"},
      {".pdf", "application/pdf"},
  }};
  const std::string lower = text::ToLower(file_name);
  for (const Type& t : kTypes) {
    if (lower.ends_with(t.ext)) return std::string(t.mime);
  }
  return "application/octet-stream";
}

bool IsText(std::string_view bytes) {
  if (bytes.find('\0') != std::string_view::npos) return false;
  // DecodeRune moves i forward itself, which is why the loop has no step. Empty content passes as
  // text.
  for (size_t i = 0; i < bytes.size();) {
    bool valid = true;
    text::DecodeRune(bytes, i, &valid);
    if (!valid) return false;
  }
  return true;
}

}  // namespace quindle::mcp
