#pragma once

#include <string>

// Where a command runs: the repository that holds the working directory.
namespace quindle::cli {

// The nearest directory from `start` upwards that holds quindle.json or quindle.yaml (a file or
// a directory of that name), else `start` itself.
std::string FindRepoRoot(const std::string& start);
// FindRepoRoot of the working directory, or "." when it cannot be read.
std::string RepoRoot();
// The working directory, or "." when it cannot be read.
std::string WorkingDir();

}  // namespace quindle::cli
