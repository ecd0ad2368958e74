#include "scanner/unlisted.hpp"

#include <set>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/text.hpp"
#include "scanner/entries.hpp"
#include "scanner/plan.hpp"
#include "scanner/scanner.hpp"
#include "scanner/skill_tree.hpp"

namespace quindle::scanner {

namespace {

// Files named one by one per directory before the rest are only counted.
constexpr size_t kNamedPerDir = 10;

// Whether every entry of `dir` is a file that a rule reaches: then it holds nothing unlisted
// and no subdirectory, and needs no walk. Most directories that rules draw from are listed
// whole, file by file.
bool AllReached(const std::string& repo_root, const std::string& dir,
                const std::function<bool(const std::string& rel)>& reached) {
  auto names = fs::ListDir(path::Join(repo_root, dir));
  if (!names) return true;  // nothing to walk
  std::string rel = dir + "/";
  const size_t base = rel.size();
  for (const std::string& name : *names) {
    rel.resize(base);
    rel += name;
    if (reached(rel)) continue;
    // A skill folder whose SKILL.md is reached: the rest of it supports that skill.
    rel += '/';
    rel += kSkillFileName;
    if (!reached(rel)) return false;
  }
  return true;
}

// Whether a loose Markdown file is a skill, as a walk takes it: it holds a frontmatter block.
bool IsLooseSkill(const std::string& abs) {
  auto content = fs::ReadRegularFile(abs, kMaxSkillFileBytes);
  return content && HasFrontmatterBlock(*content);
}

}  // namespace

void DrawnDirs::Note(size_t rule, std::string_view rel) {
  size_t slash = rel.rfind('/');
  if (slash == std::string_view::npos) return;  // the root's own files
  // A listed SKILL.md draws from the directory that holds its folder, where the next skill
  // folder goes.
  if (rel.substr(slash + 1) == kSkillFileName) {
    slash = rel.rfind('/', slash - 1);
    if (slash == std::string_view::npos) return;
  }
  const std::string_view dir = rel.substr(0, slash);
  if (dir == last_) return;
  last_ = dir;
  if (!known_.insert(last_).second) return;
  dirs_.push_back({last_, rule, std::string(rel)});
}

std::vector<Error> UnlistedSkills(const std::string& repo_root, const config::Config& config,
                                  const DrawnDirs& drawn,
                                  const std::function<bool(const std::string& rel)>& reached) {
  std::vector<Error> out;
  std::set<std::string> warned;
  for (const DrawnDirs::Dir& dir : drawn.dirs()) {
    if (AllReached(repo_root, dir.rel, reached)) continue;
    const RuleEntry entry = ClassifyEntry(repo_root, dir.rel);
    auto expanded = ExpandEntry(repo_root, entry);
    if (!expanded) continue;  // the scan of an entry reports walk errors; this is only advice
    const std::string rule = text::Quote(config.rules[dir.rule].scope);
    size_t named = 0;
    size_t counted = 0;
    for (const EntryFile& found : expanded->files) {
      const std::string& file = found.rel;
      if (IsTestPath(file) || reached(file) || drawn.Missing(file)) continue;
      if (found.loose && !IsLooseSkill(path::Join(repo_root, file))) continue;
      if (!warned.insert(file).second) continue;
      if (named == kNamedPerDir) {
        ++counted;
        continue;
      }
      ++named;
      std::string message = file;
      message += " is not indexed: no rule lists it, though rule ";
      message += rule;
      message += " lists ";
      message += dir.listed;
      message += " from ";
      message += dir.rel;
      message += "; add ";
      message += file;
      message += " to a rule's Skills, or list the directory ";
      message += dir.rel;
      message += " to take every skill in it";
      out.push_back(Error{std::move(message)});
    }
    if (counted > 0) {
      std::string message = std::to_string(counted);
      message += " more skill files in ";
      message += dir.rel;
      message += " are not indexed: no rule lists them; list the directory ";
      message += dir.rel;
      message += " to take every skill in it";
      out.push_back(Error{std::move(message)});
    }
  }
  return out;
}

}  // namespace quindle::scanner
