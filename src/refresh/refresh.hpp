#pragma once

// The refresh pipeline: plan the scan, read the planned files, link the skills to their
// scopes and write them to the registry.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "config/config.hpp"
#include "registry/registry.hpp"

namespace quindle::refresh {

struct Options {
  bool include_dev = true;  // devDependencies as well as dependencies
  bool dry_run = false;     // only count; the registry stays as it is
  // Threads to spread the work over, the calling one among them (0: one per available core;
  // 1: the calling thread alone). The outcome is the same for any number.
  size_t threads = 0;
  // Whether the ranked-search index is filled. A registry made only to be compared with another
  // and thrown away (the staleness check's) goes without: its index stays empty, marked as
  // matching no rows, so a search of it would build one from the rows first.
  bool search_index = true;
};

struct Summary {
  int64_t skills_added = 0;
  int64_t tests_added = 0;
  std::vector<Error> errors;  // non-fatal: scan problems, then unreadable test files
};

// Rebuilds the registry from a scan of the repository in one transaction: either all of the
// new content is committed or the old content stays. Files are read and parsed on the other
// threads while the calling thread writes.
Result<Summary> Run(registry::Registry& registry, const config::Config& config,
                    const std::string& repo_root, const Options& options);

// One "  • <error>\n" line per problem; "" for none.
std::string FormatErrors(const std::vector<Error>& errors);

}  // namespace quindle::refresh
