#include "agents/agents.hpp"

#include <map>

#include "agents/file_io.hpp"
#include "base/text.hpp"

namespace quindle::agents {
namespace {

constexpr std::string_view kHeader =
    "## Quindle\n\n"
    "This project uses Quindle for skill management. Use the quindle MCP server\n"
    "if available (preferred), otherwise use the CLI commands below.\n\n"
    "### MCP (preferred)\n\n"
    "If the `quindle` MCP server is connected, use it directly:\n\n"
    "- Use the `quindle_query` tool with parameters: path, topic, tags, package, search, "
    "format.\n"
    "- `search` matches skill names, descriptions, topics, and tags \u2014 pass "
    "space/comma-separated concepts for intent-based discovery.\n"
    "- `path` accepts a repo-relative path or an absolute path inside this repository; it "
    "returns the skills scoped to that location.\n"
    "- A query with no parameters returns the available scopes, topics, tags, and packages (the "
    "vocabulary) to guide a real query.\n\n"
    "### CLI (fallback)\n\n"
    "If MCP is not available, query skills via the command line:\n\n"
    "```\n"
    "  quindle query --search \"<concepts>\"\n"
    "  quindle query --path <filepath>\n"
    "  quindle query --topic <topic> --tags <tags>\n"
    "  quindle query --package <package>\n"
    "  quindle query --path <glob> --topic <topic> --format content\n"
    "```\n\n";

constexpr std::string_view kDash = " \u2014 ";

std::string ItemLine(const registry::Skill& skill) {
  std::string line = "  - " + EscapeMarkers(skill.path);
  std::string description;
  // Cut before escaping, so the limit counts what the author wrote.
  if (!skill.description.empty()) {
    description = EscapeMarkers(text::Shorten(skill.description, kMaxDescription));
  }
  if (!skill.name.empty()) {
    line += std::string(kDash) + EscapeMarkers(skill.name);
    if (!description.empty()) line += ": " + description;
  } else if (!description.empty()) {
    line += std::string(kDash) + description;
  }
  return line;
}

// The skills under each scope, by scope in list order and by skill in path order. Skills are
// indexed by scope once, so the cost is one pass over the skills plus one lookup per scope.
std::string GroupedCatalogue(const CatalogInput& input) {
  std::map<std::string_view, std::vector<size_t>> by_scope;
  for (size_t i = 0; i < input.skills.size(); ++i) {
    for (const std::string& scope : input.skills[i].scopes) {
      std::vector<size_t>& listed = by_scope[scope];
      // A scope repeated in one skill's list still lists the skill once.
      if (listed.empty() || listed.back() != i) listed.push_back(i);
    }
  }
  std::string out;
  for (const std::string& scope : input.scopes) {
    auto it = by_scope.find(scope);
    if (it == by_scope.end()) continue;
    out += "`" + EscapeMarkers(scope) + "`\n";
    for (size_t i : it->second) out += ItemLine(input.skills[i]) + "\n";
    out += "\n";
  }
  return out;
}

std::string JoinEscaped(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += sep;
    out += EscapeMarkers(items[i]);
  }
  return out;
}

std::string Vocabulary(const CatalogInput& input) {
  std::string out;
  if (!input.scopes.empty()) {
    out += "### Available scopes\n\n";
    for (const std::string& scope : input.scopes) out += "  - " + EscapeMarkers(scope) + "\n";
    out += "\n";
  }
  if (!input.topics.empty()) {
    out += "### Available topics\n\n  " + JoinEscaped(input.topics, ", ") + "\n\n";
  }
  if (!input.tags.empty()) {
    out += "### Available tags\n\n  " + JoinEscaped(input.tags, ", ") + "\n\n";
  }
  if (!input.packages.empty()) {
    out += "### Packages with skills\n\n";
    for (const registry::PackageSummary& p : input.packages) {
      std::string version = p.version.empty() ? "unknown" : EscapeMarkers(p.version);
      out += "  " + EscapeMarkers(p.name) + " (" + version + ")" + std::string(kDash) +
             std::to_string(p.public_count) + " public, " + std::to_string(p.private_count) +
             " private\n";
    }
    out += "\n";
  }
  return out;
}

}  // namespace

std::string EscapeMarkers(std::string_view value) {
  std::string out(value);
  if (out.find("<!--") == std::string::npos) return out;
  for (std::string_view marker :
       {kSectionStart, kSectionEnd, kClaudeStart, kClaudeEnd, kGeminiStart, kGeminiEnd}) {
    out = text::ReplaceAll(out, marker, "&lt;" + std::string(marker.substr(1)));
  }
  return out;
}

bool ListsSkills(int64_t count, int64_t cutoff) {
  return count >= 1 && count <= (cutoff > 0 ? cutoff : kDefaultCatalogCutoff);
}

std::string GenerateSection(const CatalogInput& input, int64_t cutoff) {
  std::string out = std::string(kSectionStart) + "\n" + std::string(kHeader);

  // Above the cutoff the listing is left out altogether, which keeps the section short in
  // large repositories; the vocabulary below still tells agents what to ask for.
  if (ListsSkills(static_cast<int64_t>(input.skills.size()), cutoff)) {
    std::string grouped = GroupedCatalogue(input);
    if (!grouped.empty()) {
      out += "### Skills\n\n";
      out +=
          "The skills available in this repository, grouped by the path scope that loads them:\n\n";
      out += grouped;
    }
  }
  out += Vocabulary(input);
  out += std::string(kSectionEnd) + "\n";
  return out;
}

std::string ReplaceMarkedSection(std::string_view text, std::string_view block,
                                 std::string_view start, std::string_view end) {
  // Pair the first end marker that follows a start marker with the nearest start before it.
  // Pairing the first of each instead would let a lone start marker claim the end of a block
  // appended later, and everything the user wrote between them would go on the next run.
  size_t first_start = text.find(start);
  size_t end_at = first_start == std::string_view::npos
                      ? first_start
                      : text.find(end, first_start + start.size());
  if (end_at == std::string_view::npos) {
    std::string out(text);
    if (!out.empty() && out.back() != '\n') out += '\n';
    out += '\n';
    out += block;
    return out;
  }
  size_t start_at = text.rfind(start, end_at - start.size());
  std::string_view after = text.substr(end_at + end.size());
  if (!after.empty() && after.front() == '\n') after.remove_prefix(1);
  std::string out(text.substr(0, start_at));
  out += block;
  out += after;
  return out;
}

Result<void> UpdateFile(const std::string& path, std::string_view section) {
  auto current = ReadTextIfExists(path);
  if (!current) return Wrapped(current, "reading AGENTS.md");
  return WriteText(path, ReplaceMarkedSection(*current, section, kSectionStart, kSectionEnd));
}

}  // namespace quindle::agents
