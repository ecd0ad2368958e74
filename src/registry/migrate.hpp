#pragma once

#include <cstdint>

#include "base/result.hpp"
#include "registry/registry.hpp"

namespace quindle::registry {

// The schema version this build writes; files at a higher version are used as they are.
inline constexpr int64_t kSchemaVersion = 4;

// The tables and first four indexes, created when missing. Run on every open.
extern const char kSchemaScript[];

// Brings a file below kSchemaVersion up to it in one immediate transaction (adding the columns
// and index that older files lack) and leaves newer files alone. On failure the file keeps its
// old version and columns.
Result<void> MigrateSchema(Registry& registry);

}  // namespace quindle::registry
