#include "scanner/skill_dirs.hpp"

#include <algorithm>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "scanner/entries.hpp"

namespace quindle::scanner {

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

// Either filter accepting is enough; an absent filter accepts everything.
template <typename Filter>
Filter Either(const Filter& a, const Filter& b) {
  if (!a || !b) return {};
  return [a, b](const std::string& p) { return a(p) || b(p); };
}

void Add(std::vector<skilltest::SkillDir>& dirs, skilltest::SkillDir dir) {
  auto same = std::find_if(dirs.begin(), dirs.end(),
                           [&](const skilltest::SkillDir& d) { return d.path == dir.path; });
  if (same != dirs.end()) {
    same->enter = Either(same->enter, dir.enter);
    same->take = Either(same->take, dir.take);
    return;
  }
  if (fs::IsDir(dir.path)) dirs.push_back(std::move(dir));
}

}  // namespace

std::vector<std::string> CollectQuindlePackageDirs(const std::string& root) {
  std::vector<std::string> out;
  Collect(root, out);
  return out;
}

std::vector<skilltest::SkillDir> CollectSkillDirs(const std::string& root,
                                                  const config::Config& config) {
  std::vector<skilltest::SkillDir> dirs;
  Add(dirs, {.path = path::Join(root, "skills")});
  for (const config::Rule& rule : config.rules) {
    for (const std::string& entry : rule.skills) {
      RuleEntry named = ClassifyEntry(root, entry);
      if (named.kind == EntryKind::kDirectory || named.kind == EntryKind::kPattern) {
        Add(dirs, std::move(named.walk));
        continue;
      }
      // An entry whose directory lies outside the repository names nothing we validate. The
      // directory is what counts: "", "." or "skills/.." name the root itself, whose directory
      // part is the root's parent.
      const std::string dir = path::Dir(path::Join(root, entry));
      auto rel = path::Rel(root, dir);
      if (!rel || path::EscapesUp(*rel)) continue;
      Add(dirs, {.path = dir});
    }
  }
  Add(dirs, {.path = path::Join(root, "quindle/vendor")});
  for (const std::string& dir : CollectQuindlePackageDirs(root)) Add(dirs, {.path = dir});
  return dirs;
}

}  // namespace quindle::scanner
