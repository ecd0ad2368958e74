/*
 * Finds which agents a repository uses from the files and directories at its root, and writes a
 * marked reference to AGENTS.md into each one's instruction file. Detection yields a path and a
 * reference, BridgeBlock wraps the reference in that agent's markers, and UpdateBridgeFile puts
 * the block in place. An empty path from detection means there is nothing to write.
 */
#include "agents/bridges.hpp"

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

Result<std::vector<std::string>> UpdateBridgeFiles(const std::string& root) {
  std::vector<std::string> written;
  if (Bridge claude = DetectClaudeBridge(root); !claude.path.empty()) {
    auto r = UpdateBridgeFile(claude.path, BridgeBlock(kClaudeStart, claude.reference, kClaudeEnd),
                              kClaudeStart, kClaudeEnd);
    if (!r) return Forward(r);
    written.push_back(claude.path);
  }
  if (Bridge gemini = DetectGeminiBridge(root); !gemini.path.empty()) {
    auto r = UpdateBridgeFile(gemini.path, BridgeBlock(kGeminiStart, gemini.reference, kGeminiEnd),
                              kGeminiStart, kGeminiEnd);
    if (!r) return Forward(r);
    written.push_back(gemini.path);
  }
  return written;
}

}  // namespace quindle::agents
