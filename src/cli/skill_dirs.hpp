#pragma once

#include <string>
#include <vector>

#include "config/config.hpp"

namespace quindle::cli {

// The directories whose skills and test files are validated, each once and only when it is a
// directory: <root>/skills, the directory of every rule entry inside the repository, then the
// quindle/public and quindle/private export directories of packages developed in the
// repository.
std::vector<std::string> CollectSkillDirs(const std::string& root, const config::Config& config);

// Every "quindle/public" and "quindle/private" directory below `root`, in lexical walk order,
// without entering node_modules, .quindle or .git. Unreadable entries are passed over.
std::vector<std::string> CollectQuindlePackageDirs(const std::string& root);

}  // namespace quindle::cli
