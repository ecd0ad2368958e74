#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "skilltest/skill_files.hpp"

// Skill test files ("x.test.md" beside "x.md"): their format, their parser and the check that
// pairs skills with test files.
namespace quindle::skilltest {

struct TestScenario {
  std::string name;
  std::string prompt;
  std::vector<std::string> extra_skills;
  std::vector<std::string> criteria;
};

struct TestFile {
  std::string path;                     // as it was read from
  std::string skill_ref;                // the skill file named by the "# Tests: " line
  std::vector<TestScenario> scenarios;  // the valid ones, in file order
};

// Test files larger than this are refused with a read error rather than read into memory.
inline constexpr size_t kMaxTestFileBytes = size_t{8} * 1024 * 1024;

// An error fails validation; a warning is reported only.
enum class Level { kError, kWarning };

// "error" or "warning", as reports write the level.
std::string_view LevelName(Level level);

struct Issue {
  std::string file;
  std::string message;
  Level level = Level::kError;

  bool operator==(const Issue&) const = default;
};

struct ParsedTestFile {
  TestFile file;
  std::vector<Issue> issues;
};

// Reads and parses one test file. Fails only when the file cannot be read; format problems
// come back as issues.
Result<ParsedTestFile> ParseTestFile(const std::string& path);
// Parses the text of a test file already read from `path`, as ParseTestFile does.
ParsedTestFile ParseTestText(const std::string& path, std::string_view content);

// Adds the issues of one scenario to `issues`; true when it has a prompt and criteria.
bool ValidateScenario(const TestScenario& scenario, const std::string& label,
                      std::vector<Issue>& issues);

// Decides by full path whether a skill or test file is checked and reported; an empty filter
// takes every file. Files it leaves out still count as partners, so a test file whose skill
// lies outside the filter is no orphan.
using FileFilter = std::function<bool(const std::string& path)>;

// One directory to check: which of its subdirectories the walk enters and which of its files
// are checked and reported. Files that `take` leaves out still count as partners.
struct SkillDir {
  std::string path;
  DirFilter enter = {};  // empty: every subdirectory
  FileFilter take = {};  // empty: every skill and test file
};

// Checks every skill and test file below `dir` (skill folders give only their SKILL.md and
// SKILL.test.md; see WalkSkillFiles): parse issues in walk order, then orphaned test files,
// then skills without tests. Only files that both `dir.take` and `filter` accept are checked.
// Fails when the directory cannot be walked.
Result<std::vector<Issue>> ValidateDirectory(const SkillDir& dir, const FileFilter& filter = {});
Result<std::vector<Issue>> ValidateDirectory(const std::string& dir, const FileFilter& filter = {});

// ValidateDirectory for each directory in order, issues concatenated; the first failure ends
// the run.
Result<std::vector<Issue>> ValidateAll(const std::vector<SkillDir>& dirs,
                                       const FileFilter& filter = {});

}  // namespace quindle::skilltest
