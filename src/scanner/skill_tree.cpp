#include "scanner/skill_tree.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/platform.hpp"

namespace quindle::scanner {

namespace {

bool Holds(const std::vector<std::string>& names, std::string_view name) {
  return std::binary_search(names.begin(), names.end(), name);
}

Result<void> WalkDir(const std::string& dir, const DirFilter& enter,
                     const std::function<void(const std::string& path)>& visit) {
  auto names = fs::ListDir(dir);
  if (!names) return Forward(names);
  const std::string skill = path::Join(dir, kSkillFileName);
  if (Holds(*names, kSkillFileName) && fs::IsFile(skill)) {
    visit(skill);
    const std::string test = path::Join(dir, kSkillTestFileName);
    if (Holds(*names, kSkillTestFileName) && fs::IsFile(test)) visit(test);
    return {};
  }
  for (const std::string& name : *names) {
    const std::string child = path::Join(dir, name);
    struct stat st {};
    if (::lstat(child.c_str(), &st) != 0)
      return std::unexpected(fs::SysError("lstat", child, errno));
    if (!S_ISDIR(st.st_mode)) {
      if (name.ends_with(".md")) visit(child);
    } else if (!enter || enter(child)) {
      if (auto walked = WalkDir(child, enter, visit); !walked) return walked;
    }
  }
  return {};
}

}  // namespace

bool IsSkillFolder(const std::string& dir) {
  return fs::IsFile(path::Join(dir, kSkillFileName));
}

std::vector<std::string> SkillFoldersIn(const std::string& dir) {
  std::vector<std::string> folders;
  auto names = fs::ListDir(dir);
  if (!names) return folders;
  for (const std::string& name : *names) {
    std::string folder = path::Join(dir, name);
    if (fs::LstatKind(folder) == fs::Kind::kDir && IsSkillFolder(folder)) {
      folders.push_back(std::move(folder));
    }
  }
  return folders;
}

Result<void> WalkSkillFiles(const std::string& root, const DirFilter& enter,
                            const std::function<void(const std::string& path)>& visit) {
  struct stat st {};
  if (::lstat(root.c_str(), &st) != 0) return std::unexpected(fs::SysError("lstat", root, errno));
  if (!S_ISDIR(st.st_mode)) return {};
  return WalkDir(root, enter, visit);
}

}  // namespace quindle::scanner
