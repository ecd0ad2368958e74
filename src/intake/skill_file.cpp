#include "intake/skill_file.hpp"

#include <algorithm>
#include <cerrno>
#include <optional>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/text.hpp"
#include "frontmatter/frontmatter.hpp"
#include "intake/address.hpp"
#include "intake/extra_keys.hpp"

namespace quindle::intake {

namespace {

constexpr size_t kHTMLSniffBytes = 512;
// A stored skill is at most a fetched body and its rebuilt frontmatter; a bigger file cannot
// hold the same text and is only compared, never read whole.
constexpr size_t kMaxCompareBytes = size_t{64} * 1024 * 1024;

// Unicode white space, so a page that opens with a no-break space is still seen as HTML.
bool IsSpaceRune(char32_t r) {
  return r == ' ' || (r >= '\t' && r <= '\r') || r == 0x85 || r == 0xA0 || r == 0x1680 ||
         (r >= 0x2000 && r <= 0x200A) || r == 0x2028 || r == 0x2029 || r == 0x202F || r == 0x205F ||
         r == 0x3000;
}

std::string_view TrimLeadingSpace(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    size_t next = i;
    bool valid = true;
    char32_t r = text::DecodeRune(s, next, &valid);
    if (!valid || !IsSpaceRune(r)) break;
    i = next;
  }
  return s.substr(i);
}

}  // namespace

bool IsHTMLContent(std::string_view content) {
  std::string_view head = content.substr(0, kHTMLSniffBytes);
  if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
  const std::string lower = text::ToLower(TrimLeadingSpace(head));
  return lower.starts_with("<!doctype html") || lower.starts_with("<html");
}

std::string TestStub(std::string_view skill_name) {
  return "# Tests: " + std::string(skill_name) +
         "\n\n## Validation: Basic usage\n"
         "Prompt: \"TODO: write a test prompt for this skill\"\n"
         "Success criteria:\n"
         "  - TODO: add success criteria\n\n";
}

std::string NormalizeSkillContent(std::string_view content, const std::vector<std::string>& topics,
                                  std::string_view source) {
  // A block that does not parse comes back as the zero record with the whole text as body,
  // so the old block is kept in the body rather than lost.
  frontmatter::ParseOutcome outcome = frontmatter::Parse(content);
  frontmatter::Parsed& parsed = outcome.parsed;
  frontmatter::Frontmatter& fm = parsed.fm;
  if (fm.topics.empty()) fm.topics = topics;
  if (!source.empty()) fm.source = std::string(source);
  const std::string head = frontmatter::FormatFrontmatter(fm);
  const std::string extra = outcome.error ? "" : ExtraKeys(content);
  if (!extra.empty()) {
    // The record's fields first, then the other keys as written, before the closing "---".
    const std::string opening = head.empty() ? "---\n" : head.substr(0, head.size() - 3);
    const std::string kept = opening + extra + "---";
    // Kept text that no longer reads back to the same record (an alias of an anchor on a
    // rebuilt field, say) would lose the skill at the next refresh; drop it then instead.
    frontmatter::ParseOutcome check = frontmatter::Parse(kept + "\n");
    if (!check.error && check.parsed.fm == fm) return kept + "\n" + parsed.body;
  }
  if (head.empty()) return parsed.body;
  return head + "\n" + parsed.body;
}

namespace {

// A list value under metadata: one string, its items joined by ", ", unless an item holds a
// comma itself; then a flow list, which readers take as well.
std::string MetadataList(const std::vector<std::string>& items) {
  for (const std::string& item : items) {
    if (item.find(',') != std::string::npos) return frontmatter::YamlFlowSeq(items);
  }
  return frontmatter::YamlScalar(text::Join(items, ", "));
}

// The "key: value" lines of quindle's keys that `fm` sets, without indentation.
std::vector<std::string> MetadataLines(const frontmatter::Frontmatter& fm) {
  std::vector<std::string> out;
  if (!fm.topics.empty()) out.push_back("topics: " + MetadataList(fm.topics));
  if (!fm.tags.empty()) out.push_back("tags: " + MetadataList(fm.tags));
  if (!fm.source.empty()) out.push_back("source: " + frontmatter::YamlScalar(fm.source));
  if (!fm.reviewed.empty()) out.push_back("reviewed: " + frontmatter::YamlScalar(fm.reviewed));
  return out;
}

// `extra` (the block's other keys, a line each as written) with `lines` added at the end of its
// `metadata:` block mapping, in place, or in a new block at its end when it has none; nullopt
// when the metadata it has cannot take them.
std::optional<std::string> WithMetadata(const std::string& extra,
                                        const std::vector<std::string>& lines) {
  std::vector<std::string> rows = text::Split(extra, '\n');
  if (!rows.empty() && rows.back().empty()) rows.pop_back();
  size_t at = rows.size();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].starts_with("metadata:")) at = i;
  }
  std::string indent = "  ";
  size_t end = rows.size();
  if (at == rows.size()) {
    rows.emplace_back("metadata:");
    end = rows.size();
  } else {
    if (text::TrimSpace(rows[at]) != "metadata:") return std::nullopt;  // a value on its line
    end = at + 1;
    while (end < rows.size() && (rows[end].empty() || rows[end][0] == ' ')) ++end;
    if (end > at + 1) {
      const std::string& first = rows[at + 1];
      indent = first.substr(0, first.find_first_not_of(' '));
    }
    for (const std::string& line : lines) {
      const std::string key = line.substr(0, line.find(':') + 1);
      for (size_t i = at + 1; i < end; ++i) {
        if (rows[i].starts_with(indent + key)) return std::nullopt;
      }
    }
    while (end > at + 1 && text::TrimSpace(rows[end - 1]).empty()) --end;
  }
  std::vector<std::string> added;
  added.reserve(lines.size());
  for (const std::string& line : lines) added.push_back(indent + line);
  rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(end), added.begin(), added.end());
  std::string out;
  for (const std::string& row : rows) out += row + "\n";
  return out;
}

enum class Target { kAbsent, kSame, kOther };

// What stands at the skill's path. Anything that cannot be read as a regular file holding
// `content` (a directory, a link to nowhere, a file too large to compare) is something else;
// a path that cannot be looked up counts as free, and writing it then reports why.
Target InspectTarget(const std::string& path, std::string_view content) {
  if (fs::LstatKind(path) == fs::Kind::kMissing) return Target::kAbsent;
  auto held = fs::ReadRegularFile(path, std::max(kMaxCompareBytes, content.size()));
  if (held && *held == content) return Target::kSame;
  return Target::kOther;
}

Error SkillExists(const std::string& path) {
  return Error{path + " already exists; use --force to replace it", EEXIST};
}

}  // namespace

Result<void> CheckSkillTarget(const std::string& path, std::string_view content, bool force) {
  if (!force && InspectTarget(path, content) == Target::kOther) {
    return std::unexpected(SkillExists(path));
  }
  return {};
}

Result<std::string> WriteSkillWithStub(const std::string& dir, const std::string& skill_name,
                                       std::string_view content, bool force) {
  const std::string skill_path = path::Join(dir, skill_name);
  const Target target = InspectTarget(skill_path, content);
  if (target == Target::kSame) return skill_path;
  if (target == Target::kOther && !force) return std::unexpected(SkillExists(skill_path));
  if (force) {
    if (auto w = fs::WriteFileAtomic(skill_path, content); !w) return Wrapped(w, "writing skill");
  } else {
    // Created only if still absent, so a file that appears meanwhile is never replaced.
    auto w = fs::WriteFileIfAbsent(skill_path, content);
    if (!w) return Wrapped(w, "writing skill");
    if (!*w && InspectTarget(skill_path, content) != Target::kSame) {
      return std::unexpected(SkillExists(skill_path));
    }
  }
  const std::string test_path = path::Join(dir, TestFileName(skill_name));
  if (auto s = fs::WriteFileIfAbsent(test_path, TestStub(skill_name)); !s) {
    return Wrapped(s, "writing test stub");
  }
  return skill_path;
}

std::string NormalizeAgentSkillContent(std::string_view content,
                                       const std::vector<std::string>& topics,
                                       std::string_view source) {
  std::string classic = NormalizeSkillContent(content, topics, source);
  frontmatter::ParseOutcome outcome = frontmatter::Parse(content);
  if (outcome.error) return classic;
  frontmatter::Frontmatter fm = outcome.parsed.fm;
  if (fm.topics.empty()) fm.topics = topics;
  if (!source.empty()) fm.source = std::string(source);
  const std::vector<std::string> lines = MetadataLines(fm);
  if (lines.empty()) return classic;
  const std::optional<std::string> extra = WithMetadata(ExtraKeys(content), lines);
  if (!extra) return classic;
  frontmatter::Frontmatter top;
  top.name = fm.name;
  top.description = fm.description;
  const std::string head = frontmatter::FormatFrontmatter(top);
  const std::string opening = head.empty() ? "---\n" : head.substr(0, head.size() - 3);
  std::string rebuilt = opening + *extra + "---\n" + outcome.parsed.body;
  // Only a file that reads back to the same record is stored this way.
  frontmatter::ParseOutcome check = frontmatter::Parse(rebuilt);
  if (check.error || check.parsed.fm != fm) return classic;
  return rebuilt;
}

}  // namespace quindle::intake
