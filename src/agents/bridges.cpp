#include "agents/bridges.hpp"

#include <sys/stat.h>

#include "agents/agents.hpp"
#include "agents/file_io.hpp"
#include "base/fs.hpp"
#include "base/path.hpp"

namespace quindle::agents {

bool FileExists(const std::string& path) {
  return fs::IsFile(path);
}

bool DirExists(const std::string& path) {
  return fs::IsDir(path);
}

Bridge DetectClaudeBridge(const std::string& root) {
  std::string root_file = path::Join(root, "CLAUDE.md");
  // CLAUDE.local.md shows Claude is in use, but it is the user's private file: the bridge goes
  // into the shared CLAUDE.md beside it.
  if (FileExists(root_file) || FileExists(path::Join(root, "CLAUDE.local.md"))) {
    return {root_file, "AGENTS.md"};
  }
  std::string dir = path::Join(root, ".claude");
  if (DirExists(dir)) return {path::Join(dir, "CLAUDE.md"), "../AGENTS.md"};
  return {};
}

Bridge DetectGeminiBridge(const std::string& root) {
  std::string root_file = path::Join(root, "GEMINI.md");
  // Unlike .claude, a .gemini directory still leads to the file at the root, so the reference
  // needs no "../".
  if (FileExists(root_file) || DirExists(path::Join(root, ".gemini"))) {
    return {root_file, "AGENTS.md"};
  }
  return {};
}

std::string BridgeBlock(std::string_view start, std::string_view reference, std::string_view end) {
  std::string block(start);
  block += "\n@";
  block += reference;
  block += "\n";
  block += end;
  // ReplaceMarkedSection drops one newline after the old end marker, so the block has to bring its
  // own for a repeated update to leave the file unchanged.
  block += "\n";
  return block;
}

Result<void> UpdateBridgeFile(const std::string& path, std::string_view block,
                              std::string_view start, std::string_view end) {
  auto current = ReadTextIfExists(path);
  if (!current) return Wrapped(current, "reading " + path::Base(path));
  // ReplaceMarkedSection would put a blank line before the block in an empty text.
  if (current->empty()) return WriteText(path, block);
  return WriteText(path, ReplaceMarkedSection(*current, block, start, end));
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

namespace {

// The text without its block between `start` and `end`, or the text itself when it holds no
// such block.
std::string WithoutMarkedSection(const std::string& text, std::string_view start,
                                 std::string_view end) {
  size_t start_at = text.find(start);
  if (start_at == std::string::npos || text.find(end, start_at + start.size()) == std::string::npos)
    return text;
  return ReplaceMarkedSection(text, "", start, end);
}

// Updates one agent's bridge. Where the bridge file is AGENTS.md itself under another name (one
// is a link to the other), it gets no bridge: an agent reading it would import the file into
// itself. A block an earlier run wrote there is taken out.
Result<bool> UpdateBridge(const std::string& agents_md, const Bridge& bridge,
                          std::string_view start, std::string_view end) {
  if (SameFile(bridge.path, agents_md)) {
    auto current = ReadTextIfExists(agents_md);
    if (!current) return Wrapped(current, "reading AGENTS.md");
    std::string cleaned = WithoutMarkedSection(*current, start, end);
    if (cleaned != *current) {
      if (auto r = WriteText(agents_md, cleaned); !r) return Forward(r);
    }
    return false;
  }
  auto r = UpdateBridgeFile(bridge.path, BridgeBlock(start, bridge.reference, end), start, end);
  if (!r) return Forward(r);
  return true;
}

}  // namespace

Result<std::vector<std::string>> UpdateBridgeFiles(const std::string& root) {
  const std::string agents_md = path::Join(root, "AGENTS.md");
  std::vector<std::string> written;
  if (Bridge claude = DetectClaudeBridge(root); !claude.path.empty()) {
    auto r = UpdateBridge(agents_md, claude, kClaudeStart, kClaudeEnd);
    if (!r) return Forward(r);
    if (*r) written.push_back(claude.path);
  }
  if (Bridge gemini = DetectGeminiBridge(root); !gemini.path.empty()) {
    auto r = UpdateBridge(agents_md, gemini, kGeminiStart, kGeminiEnd);
    if (!r) return Forward(r);
    if (*r) written.push_back(gemini.path);
  }
  return written;
}

}  // namespace quindle::agents
