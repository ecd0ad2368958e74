#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "config/config.hpp"
#include "scanner/skill_tree.hpp"
#include "skilltest/test_file.hpp"

// The directories whose skills and test files `test validate` and `doctor` check, and the check
// of each.
namespace quindle::scanner {

// Checks every skill and test file below `dir` (skill folders give only their SKILL.md and
// SKILL.test.md; see WalkSkillFiles): parse issues in walk order, then orphaned test files,
// then skills without tests. Only files that both `dir.take` and `filter` accept are checked.
// Fails when the directory cannot be walked.
Result<std::vector<skilltest::Issue>> ValidateDirectory(const SkillDir& dir,
                                                        const FileFilter& filter = {});
Result<std::vector<skilltest::Issue>> ValidateDirectory(const std::string& dir,
                                                        const FileFilter& filter = {});

// ValidateDirectory for each directory in order, issues concatenated; the first failure ends
// the run.
Result<std::vector<skilltest::Issue>> ValidateAll(const std::vector<SkillDir>& dirs,
                                                  const FileFilter& filter = {});

// The directories to validate, each once and only when it is a directory, in this order:
// <root>/skills; for each rule entry what it names (a directory entry the directory, a pattern
// its fixed leading directories, both walked and narrowed as the scan walks them; any other
// entry inside the repository its parent directory); <root>/quindle/vendor; then the
// quindle/public and quindle/private export directories of packages developed in the
// repository. A directory named twice is checked once, as widely as either names it.
std::vector<SkillDir> CollectSkillDirs(const std::string& root, const config::Config& config);

// Every "quindle/public" and "quindle/private" directory below `root`, in lexical walk order,
// without entering node_modules, .quindle or .git. Unreadable entries are passed over.
std::vector<std::string> CollectQuindlePackageDirs(const std::string& root);

}  // namespace quindle::scanner
