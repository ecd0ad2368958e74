#include "intake/extra_keys.hpp"

#include <vector>

#include "base/text.hpp"
#include "base/yaml.hpp"
#include "frontmatter/frontmatter.hpp"

namespace quindle::intake {

namespace {

// The block's lines, split at every line break the YAML reader counts ("\n", "\r\n" and a
// lone "\r"), so that line i here is line i + 1 of the reader.
std::vector<std::string> Lines(std::string_view block) {
  std::string normalised = text::ReplaceAll(block, "\r\n", "\n");
  for (char& c : normalised) {
    if (c == '\r') c = '\n';
  }
  return text::Split(normalised, '\n');
}

bool IsBlankOrComment(std::string_view line) {
  std::string_view t = text::TrimSpace(line);
  return t.empty() || (line.starts_with('#'));
}

}  // namespace

std::string ExtraKeys(std::string_view content) {
  const std::optional<frontmatter::Block> block = frontmatter::FindBlock(content);
  if (!block) return "";
  auto doc = yaml::ParseFirstDocument(block->yaml);
  if (!doc || !*doc || (*doc)->kind != yaml::Node::Kind::kMap) return "";
  const std::vector<std::string> lines = Lines(block->yaml);
  const auto& entries = (*doc)->entries;
  // Each entry starts on its key's line and runs to the line before the next key. That holds
  // only for a block mapping whose keys each open a line; anything else keeps nothing.
  for (size_t i = 0; i < entries.size(); ++i) {
    const int line = entries[i].first.line;
    if (line < 1 || static_cast<size_t>(line) > lines.size()) return "";
    if (i > 0 && line <= entries[i - 1].first.line) return "";
    const std::string& first = lines[line - 1];
    if (first.empty() || first[0] == ' ' || first[0] == '\t' || first[0] == '#') return "";
  }
  std::string out;
  for (size_t i = 0; i < entries.size(); ++i) {
    const yaml::Node& key = entries[i].first;
    if (key.kind == yaml::Node::Kind::kScalar && frontmatter::IsRecordKey(key.value)) continue;
    size_t begin = static_cast<size_t>(key.line) - 1;
    size_t end =
        i + 1 < entries.size() ? static_cast<size_t>(entries[i + 1].first.line) - 1 : lines.size();
    while (end > begin + 1 && IsBlankOrComment(lines[end - 1])) --end;
    for (size_t l = begin; l < end; ++l) out += lines[l] + "\n";
  }
  return out;
}

}  // namespace quindle::intake
