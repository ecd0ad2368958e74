#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/glob.hpp"
#include "registry/registry.hpp"

namespace quindle::registry {

// What one handle remembers between lookups.
//
// The child tables (topics, tags, scopes) have no index on skill_id, so reading the lists of
// even a few skills scans each table whole. A handle that looks up repeatedly (the MCP server,
// the query engine's several lookups) keeps all lists in memory instead, for as long as the
// registry has not changed: "PRAGMA data_version" moves when another connection commits, and
// the connection's own change counter when this handle writes.
struct Registry::LookupCache {
  struct Lists {
    std::vector<std::string> topics, tags, scopes;
  };
  struct Version {
    int64_t data_version = -1;
    int64_t own_changes = -1;
    bool operator==(const Version&) const = default;
  };

  bool lists_valid = false;
  Version lists_version;   // the registry state `lists` was read from
  Version missed_version;  // the state of the last lookup that read without the cache
  std::unordered_map<int64_t, Lists> lists;

  // Compiled scope patterns; a pattern always compiles to the same matcher, so entries never
  // go stale. Cleared when it grows past kMaxGlobs so it stays bounded.
  static constexpr size_t kMaxGlobs = 50000;
  std::unordered_map<std::string, std::optional<glob::Glob>> globs;
};

// The library's access to a handle's private state.
struct HandleState {
  using LookupCache = Registry::LookupCache;
  static LookupCache& Cache(Registry& r) { return *r.lookup_cache_; }
  // True while the handle's own read snapshot is open: nothing it reads can change, and no
  // write of this handle is pending.
  static bool InReadSnapshot(const Registry& r) { return r.snapshot_open_; }
};

}  // namespace quindle::registry
