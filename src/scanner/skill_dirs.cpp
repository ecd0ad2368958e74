#include "scanner/skill_dirs.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "scanner/entries.hpp"
#include "skilltest/agent_skill.hpp"

namespace quindle::scanner {

namespace {

constexpr std::string_view kSkillSuffix = ".md";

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
  if (path::Base(file) != "SKILL.md") return;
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

void Add(std::vector<SkillDir>& dirs, SkillDir dir) {
  auto same =
      std::find_if(dirs.begin(), dirs.end(), [&](const SkillDir& d) { return d.path == dir.path; });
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

std::vector<SkillDir> CollectSkillDirs(const std::string& root, const config::Config& config) {
  std::vector<SkillDir> dirs;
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

Result<std::vector<skilltest::Issue>> ValidateDirectory(const SkillDir& dir,
                                                        const FileFilter& filter) {
  struct TestEntry {
    std::string path;
    std::string skill_path;
  };
  std::vector<skilltest::Issue> issues;
  std::vector<TestEntry> tests;     // those the filters take, in walk order
  std::vector<std::string> skills;  // likewise
  // Every file of the tree can be a partner, also one the filters leave out: a test file
  // whose skill lies outside them is no orphan.
  std::set<std::string> all_skills;
  std::set<std::string> all_tests;
  auto walked = WalkSkillFiles(dir.path, dir.enter, [&](const std::string& file) {
    const bool is_test = file.ends_with(skilltest::kTestSuffix);
    (is_test ? all_tests : all_skills).insert(file);
    if ((dir.take && !dir.take(file)) || (filter && !filter(file))) return;
    if (!is_test) {
      skills.push_back(file);
      AddAgentSkillIssues(file, IssuePath(dir.path, file), issues);
      return;
    }
    tests.push_back({file, ReplaceSuffix(file, skilltest::kTestSuffix, kSkillSuffix)});
    auto parsed = skilltest::ParseTestFile(file);
    if (!parsed) {
      issues.push_back(MakeIssue(IssuePath(dir.path, file),
                                 "parse error: " + parsed.error().message,
                                 skilltest::Level::kError));
      return;
    }
    for (skilltest::Issue& issue : parsed->issues) issues.push_back(std::move(issue));
  });
  if (!walked) return Forward(walked);

  // Orphans and missing tests follow the walk order, so reports are stable between runs.
  for (const TestEntry& t : tests) {
    if (all_skills.contains(t.skill_path)) continue;
    issues.push_back(
        MakeIssue(IssuePath(dir.path, t.path),
                  "orphaned test file: corresponding skill " + t.skill_path + " does not exist",
                  skilltest::Level::kError));
  }
  for (const std::string& s : skills) {
    if (all_tests.contains(ReplaceSuffix(s, kSkillSuffix, skilltest::kTestSuffix))) continue;
    issues.push_back(
        MakeIssue(IssuePath(dir.path, s), "missing test file", skilltest::Level::kWarning));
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
