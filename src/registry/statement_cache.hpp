#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "registry/registry.hpp"

struct sqlite3_stmt;

namespace quindle::registry {

// The prepared statements of one handle, keyed by their text. An entry is leased to one Stmt
// at a time; the least recently used free entry goes when the cache is full.
struct Registry::StatementCache {
  static constexpr size_t kCapacity = 128;

  struct Entry {
    sqlite3_stmt* stmt = nullptr;
    bool in_use = false;
    uint64_t last_used = 0;
  };
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  StatementCache() = default;
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;
  ~StatementCache();

  void FinalizeAll();
  void MakeRoom();

  std::unordered_map<std::string, Entry, Hash, std::equal_to<>> entries;
  uint64_t clock = 0;
};

}  // namespace quindle::registry
