#include "scanner/skill_dirs.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "scanner/entries.hpp"
#include "scanner/plan.hpp"
#include "skilltest/agent_skill.hpp"

namespace quindle::scanner {

namespace {

constexpr std::string_view kSkillSuffix = ".md";
// Skill files larger than this are left to the scan's own report.
constexpr size_t kMaxValidatedBytes = size_t{8} * 1024 * 1024;

skilltest::Issue MakeIssue(std::string file, std::string message, skilltest::Level level) {
  return skilltest::Issue{std::move(file), std::move(message), level};
}

std::string IssuePath(const std::string& dir, const std::string& p) {
  auto rel = path::Rel(dir, p);
  return rel ? *rel : p;
}

// The Agent Skills findings of a skill folder's SKILL.md, as warnings: agents that load skill
// folders may refuse the skill, while quindle still indexes it.
void AddAgentSkillIssues(const std::string& file, const std::string& label,
                         std::vector<skilltest::Issue>& issues) {
  if (!IsSkillFileName(path::Base(file))) return;
  auto content = fs::ReadRegularFile(file, skilltest::kMaxTestFileBytes);
  if (!content) return;  // the refresh reports a skill it cannot read
  for (std::string& finding :
       skilltest::AgentSkillFindings(*content, path::Base(path::Dir(file)))) {
    issues.push_back(MakeIssue(label, std::move(finding), skilltest::Level::kWarning));
  }
}

std::string ReplaceSuffix(std::string_view s, std::string_view from, std::string_view to) {
  s.remove_suffix(from.size());
  return std::string(s) + std::string(to);
}

void Collect(const std::string& dir, std::vector<std::string>& out) {
  auto names = fs::ListDir(dir);
  if (!names) return;
  for (const std::string& name : *names) {
    if (SkippedByDefault(name)) continue;  // the walks' one rule for what is never entered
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
  // The empty filter already means accept everything; capturing it in the lambda would throw
  // std::bad_function_call when called.
  if (!a || !b) return {};
  return [a, b](const std::string& p) { return a(p) || b(p); };
}

void Add(std::vector<SkillDir>& dirs, SkillDir dir, const std::string& root,
         const std::string& real_root) {
  if (dir.repo_root.empty()) {
    dir.repo_root = root;
    dir.real_root = real_root;
  }
  auto same =
      std::find_if(dirs.begin(), dirs.end(), [&](const SkillDir& d) { return d.path == dir.path; });
  if (same != dirs.end()) {
    same->blockless_skills = same->blockless_skills || dir.blockless_skills;
    same->enter = Either(same->enter, dir.enter);
    same->take = Either(same->take, dir.take);
    return;
  }
  if (!fs::IsDir(dir.path)) return;
  // A directory that a link leads out of the repository to is not the repository's.
  const std::string real = RealPath(dir.path);
  if (!real.empty() && !InsideReal(dir.real_root, real)) return;
  if (dir.canonical.empty() && !real.empty()) {
    dir.canonical = Respell(dir.repo_root, dir.real_root, real);
  }
  dirs.push_back(std::move(dir));
}

}  // namespace

std::vector<std::string> CollectQuindlePackageDirs(const std::string& root) {
  std::vector<std::string> out;
  Collect(root, out);
  return out;
}

std::vector<SkillDir> CollectSkillDirs(const std::string& root, const config::Config& config) {
  std::vector<SkillDir> dirs;
  const std::string real_root = RealPath(root);
  auto listed = std::make_shared<std::set<std::string>>();
  DirLookups lookups;
  auto add = [&](SkillDir dir) {
    dir.listed = listed;
    Add(dirs, std::move(dir), root, real_root);
  };
  add({.path = path::Join(root, "skills")});
  for (const config::Rule& rule : config.rules) {
    for (const std::string& entry : rule.skills) {
      RuleEntry named = ClassifyEntry(root, entry, &lookups);
      if (named.kind == EntryKind::kDirectory || named.kind == EntryKind::kPattern) {
        add(std::move(named.walk));
        continue;
      }
      if (named.kind == EntryKind::kLinkedDir) continue;  // outside: refused by the scan
      if (named.kind == EntryKind::kFile) listed->insert(named.abs);
      // An entry whose directory lies outside the repository names nothing we validate. The
      // directory is what counts: "", "." or "skills/.." name the root itself, whose directory
      // part is the root's parent.
      const std::string dir = path::Dir(path::Join(root, entry));
      auto rel = path::Rel(root, dir);
      if (!rel || path::EscapesUp(*rel)) continue;
      add({.path = dir});
    }
  }
  add({.path = path::Join(root, "quindle/vendor"), .blockless_skills = true});
  for (const std::string& dir : CollectQuindlePackageDirs(root)) {
    add({.path = dir, .blockless_skills = true});
  }
  return dirs;
}

namespace {

// Every file a walk of `dir` gives, once each: by its path without links for a directory of
// the repository, which may reach one file by several paths; the warnings of the walk.
struct DirFile {
  std::string path;  // as walked, for `take`
  std::string file;  // the file itself
  bool loose = false;
};
Result<std::vector<DirFile>> FilesOf(const SkillDir& dir, std::vector<Error>& warnings) {
  std::vector<DirFile> files;
  if (dir.repo_root.empty()) {
    auto walked = WalkSkillFiles(dir.path, dir.enter, [&](const std::string& file) {
      files.push_back({file, file, false});
    });
    if (!walked) return Forward(walked);
    return files;
  }
  const RepoWalk walk{dir.path, dir.canonical, dir.repo_root, dir.real_root, dir.enter};
  std::set<std::string> seen;
  auto walked = WalkRepoSkillFiles(walk, [&](const WalkedFile& f) {
    if (seen.insert(f.canonical).second) files.push_back({f.path, f.canonical, f.loose});
  });
  if (!walked) return Forward(walked);
  warnings = std::move(*walked);
  return files;
}

// A loose Markdown file without a frontmatter block is no skill; the scan passes it over too.
bool PassedOver(const SkillDir& dir, const DirFile& f) {
  if (dir.blockless_skills || !f.loose || f.file.ends_with(skilltest::kTestSuffix)) return false;
  if (dir.listed && (dir.listed->contains(f.file) || dir.listed->contains(f.path))) return false;
  auto content = fs::ReadRegularFile(f.file, kMaxValidatedBytes);
  return content && !HasFrontmatterBlock(*content);
}

}  // namespace

Result<std::vector<skilltest::Issue>> ValidateDirectory(const SkillDir& dir,
                                                        const FileFilter& filter) {
  struct TestEntry {
    std::string path;
    std::string skill_path;
  };
  // Reports name files below the repository, so that two folders holding a skill of the same
  // name (.claude/skills/pdf, .agents/skills/pdf) are told apart.
  const std::string& base = dir.repo_root.empty() ? dir.path : dir.repo_root;
  std::vector<skilltest::Issue> issues;
  std::vector<TestEntry> tests;     // those the filters take, in walk order
  std::vector<std::string> skills;  // likewise
  // Every file of the tree can be a partner, also one the filters leave out: a test file
  // whose skill lies outside them is no orphan.
  std::set<std::string> all_skills;
  std::set<std::string> all_tests;
  std::vector<Error> warnings;
  auto files = FilesOf(dir, warnings);
  if (!files) return Forward(files);
  issues.reserve(warnings.size());
  for (const Error& w : warnings) {
    issues.push_back(MakeIssue(IssuePath(base, dir.path), w.message, skilltest::Level::kWarning));
  }
  for (const DirFile& f : *files) {
    const std::string& file = f.file;
    const bool is_test = file.ends_with(skilltest::kTestSuffix);
    (is_test ? all_tests : all_skills).insert(file);
    if ((dir.take && !dir.take(f.path)) || (filter && !filter(file))) continue;
    if (!is_test) {
      if (PassedOver(dir, f)) continue;
      skills.push_back(file);
      AddAgentSkillIssues(file, IssuePath(base, file), issues);
      continue;
    }
    tests.push_back({file, ReplaceSuffix(file, skilltest::kTestSuffix, kSkillSuffix)});
    auto parsed = skilltest::ParseTestFile(file);
    if (!parsed) {
      issues.push_back(MakeIssue(IssuePath(base, file), "parse error: " + parsed.error().message,
                                 skilltest::Level::kError));
      continue;
    }
    for (skilltest::Issue& issue : parsed->issues) {
      if (!dir.repo_root.empty()) issue.file = IssuePath(base, file);
      issues.push_back(std::move(issue));
    }
  }

  // Orphans and missing tests follow the walk order, so reports are stable between runs.
  for (const TestEntry& t : tests) {
    if (all_skills.contains(t.skill_path)) continue;
    issues.push_back(
        MakeIssue(IssuePath(base, t.path),
                  "orphaned test file: corresponding skill " + t.skill_path + " does not exist",
                  skilltest::Level::kError));
  }
  for (const std::string& s : skills) {
    if (all_tests.contains(ReplaceSuffix(s, kSkillSuffix, skilltest::kTestSuffix))) continue;
    issues.push_back(
        MakeIssue(IssuePath(base, s), "missing test file", skilltest::Level::kWarning));
  }
  return issues;
}

Result<std::vector<skilltest::Issue>> ValidateDirectory(const std::string& dir,
                                                        const FileFilter& filter) {
  return ValidateDirectory(SkillDir{.path = dir}, filter);
}

Result<std::vector<skilltest::Issue>> ValidateAll(const std::vector<SkillDir>& dirs,
                                                  const FileFilter& filter) {
  std::vector<skilltest::Issue> all;
  for (const SkillDir& dir : dirs) {
    auto issues = ValidateDirectory(dir, filter);
    if (!issues) return Forward(issues);
    for (skilltest::Issue& issue : *issues) all.push_back(std::move(issue));
  }
  return all;
}

}  // namespace quindle::scanner
