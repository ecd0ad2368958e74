#pragma once

#include <string_view>

#include "base/result.hpp"
#include "registry/registry.hpp"

// The stored search index: a full-text table over each skill's name, description, topics and
// tags, filled from the stored rows at the end of every refresh, and the in-memory stand-in
// for an index that does not match its rows.
namespace quindle::registry {

// Empties the search index and fills it again from the stored rows, recording which rows it
// was built from. Every writer calls it once, at the end of its transaction.
Result<void> RebuildSearchIndex(Transaction& tx);
// The same on a handle whose transaction (a migration's) is already open.
Result<void> RebuildSearchIndexIn(Registry& registry);

// For a writer that fills the index as it stores each skill (Writer::IndexForSearch): empties
// the index and forgets which rows it was built from, before the first row is written.
Result<void> ClearSearchIndex(Transaction& tx);
// Records that the index now holds the stored rows, once that writer has written them all and
// found its index complete. Without it (a registry thrown away after one comparison) the index
// stays empty and is never taken as current.
Result<void> MarkSearchIndexCurrent(Transaction& tx);

inline constexpr std::string_view kSearchTable = "skill_search";
inline constexpr std::string_view kScratchSearchTable = "skill_search_scratch";

// Creates the search index and the record of its rows when they are missing.
extern const char kSearchSchemaScript[];

// Fills the connection's own in-memory index (temp.skill_search_scratch) from the rows the
// registry holds now, unless it already holds them: the stand-in for a stale stored index.
Result<void> BuildScratchSearchIndex(Registry& registry);

// Whether the stored index was built from the rows the registry holds now.
Result<bool> SearchIndexCurrent(Registry& registry);

}  // namespace quindle::registry
