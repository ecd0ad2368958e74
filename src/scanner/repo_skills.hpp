#pragma once

#include <cstddef>
#include <string>

#include "config/config.hpp"
#include "scanner/plan.hpp"

namespace quindle::scanner {

// Adds to `plan` the repository's own skills: the files each rule's entries name (classified
// with up to `helpers` threads besides the caller's), then what is vendored under
// quindle/vendor/. An entry that names nothing usable becomes a problem of the plan.
void PlanRepoSkills(const std::string& repo_root, const config::Config& config, ScanPlan& plan,
                    size_t helpers);

}  // namespace quindle::scanner
