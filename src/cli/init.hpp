#pragma once

#include <string>

#include "base/result.hpp"
#include "cli/command.hpp"
#include "cli/output.hpp"

namespace quindle::cli {

struct InitOptions {
  bool yes = false;
  bool package = false;
  std::string harness;
  bool yaml = false;
};

// Sets up the working directory as a repository, or with `package` as a skill-exporting
// package. Creates nothing that exists already.
Result<void> RunInit(const InitOptions& opts, Output& out);

// Adds "quindle": true to a package.json by editing its text (formatting and key order stay as
// the author wrote them). A package that already has a top-level "quindle" is left alone.
Result<void> AddQuindleToPackageJSON(const std::string& file);

void AddInitCommand(CLI::App& app, Action& chosen);

}  // namespace quindle::cli
