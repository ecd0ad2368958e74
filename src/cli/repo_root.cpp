/*
 * Finds the directory a command works from by climbing from the working directory to the nearest
 * config file.
 */
#include "cli/repo_root.hpp"

#include <string_view>

#include "base/fs.hpp"
#include "base/path.hpp"

namespace quindle::cli {

std::string FindRepoRoot(const std::string& start) {
  std::string dir = start;
  for (;;) {
    for (std::string_view name : {"quindle.json", "quindle.yaml"}) {
      if (fs::Exists(path::Join(dir, name))) return dir;
    }
    std::string parent = path::Dir(dir);
    // The topmost directory is its own parent, so the climb ends there and falls back to start.
    if (parent == dir) return start;
    dir = parent;
  }
}

std::string WorkingDir() {
  auto wd = fs::Getwd();
  return wd ? *wd : ".";
}

std::string RepoRoot() {
  auto wd = fs::Getwd();
  if (!wd) return ".";
  return FindRepoRoot(*wd);
}

}  // namespace quindle::cli
