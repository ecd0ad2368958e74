#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

// Bridge blocks: a marked "@AGENTS.md" reference in the instruction file of each other agent
// the repository uses (Claude, Gemini), so those agents read AGENTS.md as well.
namespace quindle::agents {

// Where an agent's bridge goes and how it refers to AGENTS.md from there. An empty path means
// the agent is not in use.
struct Bridge {
  std::string path;
  std::string reference;

  bool operator==(const Bridge&) const = default;
};

// True when the path can be looked up, following links, and is not a directory.
bool FileExists(const std::string& path);
// True when the path can be looked up, following links, and is a directory.
bool DirExists(const std::string& path);

// The Claude bridge of the repository at `root`: CLAUDE.md when it or CLAUDE.local.md exists,
// else .claude/CLAUDE.md when a .claude directory exists, else none.
Bridge DetectClaudeBridge(const std::string& root);
// The Gemini bridge: GEMINI.md when it or a .gemini directory exists, else none.
Bridge DetectGeminiBridge(const std::string& root);

// The block: start marker, "\n@", the reference, "\n", end marker, "\n".
std::string BridgeBlock(std::string_view start, std::string_view reference, std::string_view end);

// Puts `block` between the markers of the file at `path`; a missing or empty file becomes the
// block alone. Fails with "reading <base name>: ..." when the file exists but cannot be read
// (it is then left untouched), or with the file system's error when writing.
Result<void> UpdateBridgeFile(const std::string& path, std::string_view block,
                              std::string_view start, std::string_view end);

// True when both paths, links followed, name one file.
bool SameFile(const std::string& a, const std::string& b);

// Detects and updates the Claude bridge, then the Gemini bridge, and returns the paths written
// (Claude's first). A Claude failure stops before Gemini is touched; when Gemini fails, the
// Claude file has already been written. A bridge file that is AGENTS.md itself under another
// name gets no bridge and is not listed.
Result<std::vector<std::string>> UpdateBridgeFiles(const std::string& root);

}  // namespace quindle::agents
