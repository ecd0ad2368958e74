#include "agents/agents.hpp"

#include <algorithm>
#include <map>

#include "agents/catalogue_text.hpp"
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
    "```\n";

constexpr std::string_view kQueryLines[] = {
    " query --search \"<concepts>\"\n",
    " query --path <filepath>\n",
    " query --topic <topic> --tags <tags>\n",
    " query --package <package>\n",
    " query --path <glob> --topic <topic> --format content\n",
};

std::string Header(std::string_view cli) {
  std::string out(kHeader);
  for (std::string_view line : kQueryLines) out += "  " + std::string(cli) + std::string(line);
  out += "```\n\n";
  return out;
}

// Text from the registry as it enters the section: one line, valid UTF-8, no marker.
std::string Clean(std::string_view value) {
  return EscapeMarkers(OneLine(value));
}

constexpr std::string_view kDash = " \u2014 ";

std::string ItemLine(const registry::Skill& skill) {
  std::string line = "  - " + Clean(skill.path);
  std::string description;
  // Cut before escaping, so the limit counts what the author wrote.
  if (!skill.description.empty()) {
    description = EscapeMarkers(CatalogueDescription(OneLine(skill.description), kMaxDescription));
  }
  if (!skill.name.empty()) {
    line += std::string(kDash) + Clean(skill.name);
    if (!description.empty()) line += ": " + description;
  } else if (!description.empty()) {
    line += std::string(kDash) + description;
  }
  return line;
}

// What the listing may hold: at most `max_skills` skills (0: no limit) and at most `max_bytes`
// bytes of text (0: no limit).
struct ListingLimits {
  size_t max_skills = 0;
  size_t max_bytes = 0;
};

struct Listing {
  std::string text;
  size_t left_out = 0;  // skills with a scope that no line lists
};

// The skills under each scope, by scope in list order and by skill in path order, until a limit
// is reached. Skills are indexed by scope once, so the cost is one pass over the skills plus one
// lookup per scope.
Listing GroupedCatalogue(const CatalogInput& input, ListingLimits limits) {
  std::map<std::string_view, std::vector<size_t>> by_scope;
  for (size_t i = 0; i < input.skills.size(); ++i) {
    for (const std::string& scope : input.skills[i].scopes) {
      std::vector<size_t>& listed = by_scope[scope];
      // A scope repeated in one skill's list still lists the skill once.
      if (listed.empty() || listed.back() != i) listed.push_back(i);
    }
  }
  Listing out;
  std::vector<bool> shown(input.skills.size(), false);
  size_t shown_count = 0;
  bool full = false;
  for (const std::string& scope : input.scopes) {
    auto it = by_scope.find(scope);
    if (it == by_scope.end() || full) continue;
    std::string group = "`" + Clean(scope) + "`\n";
    bool any = false;
    for (size_t i : it->second) {
      std::string line = ItemLine(input.skills[i]) + "\n";
      bool new_skill = !shown[i];
      bool over_count = new_skill && limits.max_skills > 0 && shown_count >= limits.max_skills;
      bool over_bytes = limits.max_bytes > 0 &&
                        out.text.size() + group.size() + line.size() + 1 > limits.max_bytes;
      if (over_count || over_bytes) {
        full = true;
        break;
      }
      group += line;
      any = true;
      if (new_skill) ++shown_count;
      shown[i] = true;
    }
    if (any) out.text += group + "\n";
  }
  for (const std::string& scope : input.scopes) {
    auto it = by_scope.find(scope);
    if (it == by_scope.end()) continue;
    for (size_t i : it->second) {
      if (!shown[i]) {
        shown[i] = true;  // counted once, whatever the number of its scopes
        ++out.left_out;
      }
    }
  }
  return out;
}

// `items`, cleaned and joined, within `max_bytes`: the items that do not fit are counted instead.
std::string JoinWithin(const std::vector<std::string>& items, std::string_view sep,
                       size_t max_bytes) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    std::string item = Clean(items[i]);
    if (i > 0 && out.size() + sep.size() + item.size() > max_bytes) {
      return out + std::string(sep) + "... and " + std::to_string(items.size() - i) + " more";
    }
    if (i > 0) out += sep;
    out += item;
  }
  return out;
}

std::string ScopeList(const std::vector<std::string>& scopes) {
  std::string out;
  for (size_t i = 0; i < scopes.size(); ++i) {
    std::string line = "  - " + Clean(scopes[i]) + "\n";
    if (i > 0 && out.size() + line.size() > kMaxVocabularyList) {
      return out + "  - ... and " + std::to_string(scopes.size() - i) + " more\n";
    }
    out += line;
  }
  return out;
}

std::string PackageList(const std::vector<registry::PackageSummary>& packages) {
  std::string out;
  for (size_t i = 0; i < packages.size(); ++i) {
    const registry::PackageSummary& p = packages[i];
    std::string version = p.version.empty() ? "unknown" : Clean(p.version);
    std::string line = "  " + Clean(p.name) + " (" + version + ")" + std::string(kDash) +
                       std::to_string(p.public_count) + " public, " +
                       std::to_string(p.private_count) + " private\n";
    if (i > 0 && out.size() + line.size() > kMaxVocabularyList) {
      return out + "  ... and " + std::to_string(packages.size() - i) + " more packages\n";
    }
    out += line;
  }
  return out;
}

std::string Vocabulary(const CatalogInput& input) {
  std::string out;
  if (!input.scopes.empty()) {
    out += "### Available scopes\n\n" + ScopeList(input.scopes) + "\n";
  }
  if (!input.topics.empty()) {
    out +=
        "### Available topics\n\n  " + JoinWithin(input.topics, ", ", kMaxVocabularyList) + "\n\n";
  }
  if (!input.tags.empty()) {
    out += "### Available tags\n\n  " + JoinWithin(input.tags, ", ", kMaxVocabularyList) + "\n\n";
  }
  if (!input.packages.empty()) {
    out += "### Packages with skills\n\n" + PackageList(input.packages) + "\n";
  }
  return out;
}

std::string LeftOutNote(size_t left_out, bool any_listed, std::string_view cli) {
  std::string what = std::to_string(left_out) + (left_out == 1 ? " skill is" : " skills are");
  return (any_listed ? "" : "### Skills\n\n") + what +
         (any_listed ? " not listed here" : " indexed") + "; find " +
         (left_out == 1 ? "it" : "them") + " with the `quindle_query` tool or `" +
         std::string(cli) + " query --search \"<concepts>\"`.\n\n";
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

bool ReadsSkills(int64_t count, int64_t cutoff) {
  return count >= 1 && count <= std::max<int64_t>(cutoff, kMaxListedRegistry);
}

std::string GenerateSection(const CatalogInput& input, const SectionOptions& options) {
  std::string out = std::string(kSectionStart) + "\n" + Header(options.cli);
  const std::string vocabulary = Vocabulary(input);
  const std::string end = std::string(kSectionEnd) + "\n";
  const std::string_view heading =
      "### Skills\n\n"
      "The skills available in this repository, grouped by the path scope that loads them:\n\n";

  // A cutoff the configuration sets is the user's own limit on the number of skills listed; by
  // default the listing stops where the section would outgrow what agents read whole. The note
  // for what is left out is budgeted too.
  ListingLimits limits;
  if (options.cutoff > 0) {
    limits.max_skills = static_cast<size_t>(options.cutoff);
  } else {
    size_t fixed = out.size() + vocabulary.size() + end.size() + heading.size() + kNoteReserve;
    limits.max_bytes = kSectionBudget > fixed ? kSectionBudget - fixed : 1;
  }
  Listing listing = GroupedCatalogue(input, limits);
  size_t left_out = listing.left_out + options.unread_skills;
  if (!listing.text.empty()) out += std::string(heading) + listing.text;
  if (left_out > 0) out += LeftOutNote(left_out, !listing.text.empty(), options.cli);
  out += vocabulary;
  out += end;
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
