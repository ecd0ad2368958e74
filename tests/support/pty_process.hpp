#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/process.hpp"

namespace quindle::testing {

// Runs the built quindle binary with standard input on a pseudo-terminal, so the program sees
// a person at a terminal, and `typed` already typed there (e.g. "Y\n"). Standard output and
// error go to files as with RunQuindle. Anything the program reads beyond `typed` would block,
// so type a full answer whenever a question is expected.
ProcessResult RunQuindleInTerminal(const std::vector<std::string>& args, const std::string& cwd,
                                   std::string_view typed, RunOptions opts = {});

}  // namespace quindle::testing
