#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quindle::testing {

struct ProcessResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;
  std::string err;
};

struct RunOptions {
  std::optional<std::string> stdin_text;  // nullopt: standard input is /dev/null
  int stdin_fd = -1;  // when set, standard input is this open descriptor and stdin_text is unused
  std::map<std::string, std::string> env;  // added to (or overriding) the environment
};

// Runs `program` with `args` in `cwd`, standard output and error going to files so a chatty
// child can never block, and waits for it.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd, const RunOptions& opts = {});

// Runs the built quindle binary.
ProcessResult RunQuindle(const std::vector<std::string>& args, const std::string& cwd,
                         const RunOptions& opts = {});

// The path of the built quindle binary.
std::string QuindleBinary();

}  // namespace quindle::testing
