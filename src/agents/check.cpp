/*
 * Compares AGENTS.md and the bridge files on disk with the text a refresh would write, and returns
 * the first mismatch or read failure as an error. CheckAgentFiles chooses bridges with the same
 * detection the update uses, ExpectBlock reads each file, and FindMarkedSection cuts out the part
 * to compare. Nothing is written.
 */
#include "agents/check.hpp"

#include "agents/agents.hpp"
#include "agents/bridges.hpp"
#include "agents/file_io.hpp"
#include "base/path.hpp"

namespace quindle::agents {
namespace {

constexpr std::string_view kRerun = " \u2014 run 'quindle refresh'";

// Fails when the file at `path` (shown as `name`) lacks `block` between the markers.
Result<void> ExpectBlock(const std::string& path, const std::string& name, std::string_view block,
                         std::string_view start, std::string_view end) {
  auto text = ReadTextIfExists(path);
  if (!text) return Wrapped(text, "reading " + name);
  // A missing file reads as empty text, so it is reported as having no section.
  std::optional<std::string_view> found = FindMarkedSection(*text, start, end);
  if (!found) {
    return Fail(name + " is stale: it has no section written by quindle" + std::string(kRerun));
  }
  if (*found != block) {
    return Fail(name + " is stale: its section differs from what a refresh writes" +
                std::string(kRerun));
  }
  return {};
}

}  // namespace

std::optional<std::string_view> FindMarkedSection(std::string_view text, std::string_view start,
                                                  std::string_view end) {
  const size_t first_start = text.find(start);
  if (first_start == std::string_view::npos) return std::nullopt;
  const size_t end_at = text.find(end, first_start + start.size());
  if (end_at == std::string_view::npos) return std::nullopt;
  // Takes the last start marker before the end marker, so an unclosed earlier one is left out:
  // with markers S and E, "S a S b E" gives "S b E". The search above began past the first start
  // marker, so the subtraction cannot wrap and a match exists.
  const size_t start_at = text.rfind(start, end_at - start.size());
  size_t stop = end_at + end.size();
  // Blocks end in a newline, so the one after the end marker belongs to the section.
  if (stop < text.size() && text[stop] == '\n') ++stop;
  return text.substr(start_at, stop - start_at);
}

Result<void> CheckAgentFiles(const std::string& root, std::string_view section) {
  const std::string agents_md = path::Join(root, "AGENTS.md");
  if (auto r = ExpectBlock(agents_md, "AGENTS.md", section, kSectionStart, kSectionEnd); !r) {
    return r;
  }
  struct Agent {
    Bridge bridge;
    std::string_view start, end;
  };
  const Agent agents[] = {{DetectClaudeBridge(root), kClaudeStart, kClaudeEnd},
                          {DetectGeminiBridge(root), kGeminiStart, kGeminiEnd}};
  for (const Agent& a : agents) {
    // SameFile is false when the bridge file does not exist, so a detected agent without its file
    // is still reported as stale.
    if (a.bridge.path.empty() || SameFile(a.bridge.path, agents_md)) continue;
    const std::string name = path::Rel(root, a.bridge.path).value_or(a.bridge.path);
    const std::string block = BridgeBlock(a.start, a.bridge.reference, a.end);
    if (auto r = ExpectBlock(a.bridge.path, name, block, a.start, a.end); !r) return r;
  }
  return {};
}

}  // namespace quindle::agents
