#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

// Skill test files ("x.test.md" beside "x.md"): their format, their parser and the check that
// pairs skills with test files.
namespace quindle::skilltest {

// A skill x.md is tested by x.test.md beside it.
inline constexpr std::string_view kTestSuffix = ".test.md";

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

}  // namespace quindle::skilltest
