#include "cli/skill_dirs.hpp"

#include <algorithm>

#include "base/fs.hpp"
#include "base/path.hpp"

namespace quindle::cli {

namespace {

void Collect(const std::string& dir, std::vector<std::string>& out) {
  auto names = fs::ListDir(dir);
  if (!names) return;
  for (const std::string& name : *names) {
    if (name == "node_modules" || name == ".quindle" || name == ".git") continue;
    const std::string child = path::Join(dir, name);
    if (fs::LstatKind(child) != fs::Kind::kDir) continue;  // links are not followed
    if ((name == "public" || name == "private") && path::Base(dir) == "quindle") {
      out.push_back(child);
    }
    Collect(child, out);
  }
}

}  // namespace

std::vector<std::string> CollectQuindlePackageDirs(const std::string& root) {
  std::vector<std::string> out;
  Collect(root, out);
  return out;
}

std::vector<std::string> CollectSkillDirs(const std::string& root, const config::Config& config) {
  std::vector<std::string> dirs;
  auto add = [&](const std::string& dir) {
    if (std::find(dirs.begin(), dirs.end(), dir) != dirs.end()) return;
    if (fs::IsDir(dir)) dirs.push_back(dir);
  };
  add(path::Join(root, "skills"));
  for (const config::Rule& rule : config.rules) {
    for (const std::string& entry : rule.skills) {
      // An entry whose directory lies outside the repository names nothing we validate. The
      // directory is what counts: "", "." or "skills/.." name the root itself, whose directory
      // part is the root's parent.
      const std::string dir = path::Dir(path::Join(root, entry));
      auto rel = path::Rel(root, dir);
      if (!rel || path::EscapesUp(*rel)) continue;
      add(dir);
    }
  }
  for (const std::string& dir : CollectQuindlePackageDirs(root)) add(dir);
  return dirs;
}

}  // namespace quindle::cli
