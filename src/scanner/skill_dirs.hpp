#pragma once

#include <string>
#include <vector>

#include "config/config.hpp"
#include "skilltest/test_file.hpp"

// The directories whose skills and test files `test validate` and `doctor` check.
namespace quindle::scanner {

// The directories to validate, each once and only when it is a directory, in this order:
// <root>/skills; for each rule entry what it names (a directory entry the directory, a pattern
// its fixed leading directories, both walked and narrowed as the scan walks them; any other
// entry inside the repository its parent directory); <root>/quindle/vendor; then the
// quindle/public and quindle/private export directories of packages developed in the
// repository. A directory named twice is checked once, as widely as either names it.
std::vector<skilltest::SkillDir> CollectSkillDirs(const std::string& root,
                                                  const config::Config& config);

// Every "quindle/public" and "quindle/private" directory below `root`, in lexical walk order,
// without entering node_modules, .quindle or .git. Unreadable entries are passed over.
std::vector<std::string> CollectQuindlePackageDirs(const std::string& root);

}  // namespace quindle::scanner
