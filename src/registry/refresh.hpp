#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "config/config.hpp"
#include "registry/registry.hpp"
#include "skilltest/test_file.hpp"

namespace quindle::registry {

struct RefreshResult {
  int64_t skills_added = 0;
  int64_t tests_added = 0;
  std::vector<Error> errors;  // non-fatal: scan problems, then unreadable test files
};

// Rebuilds the registry from a scan of the repository in one transaction: either all of the
// new content is committed or the old content stays. A dry run only counts. The work is spread
// over `threads` threads, the calling one among them (0: one per available core; 1: the
// calling thread alone): files are read and parsed on the others while the calling thread
// writes. The outcome is the same for any number.
Result<RefreshResult> Refresh(Registry& registry, const config::Config& config,
                              const std::string& repo_root, bool include_dev, bool dry_run,
                              size_t threads = 0);

// Deletes every row.
Result<void> ClearTx(Transaction& tx);
// Inserts (or replaces, by path) one skill with its topics, tags and scopes; returns its id.
Result<int64_t> InsertSkillTx(Transaction& tx, const Skill& skill);
Result<void> InsertTestScenarioTx(Transaction& tx, int64_t skill_id,
                                  const skilltest::TestScenario& scenario);

// One "  • <error>\n" line per problem; "" for none.
std::string FormatErrors(const std::vector<Error>& errors);

}  // namespace quindle::registry
