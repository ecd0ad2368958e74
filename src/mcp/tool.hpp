#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/json.hpp"
#include "registry/registry.hpp"

// The quindle_query tool as tools/list announces it.
namespace quindle::mcp {

// Results in one answer unless `limit` says otherwise, and the most `limit` may ask for.
inline constexpr int64_t kDefaultLimit = 10;
inline constexpr int64_t kMaxLimit = 50;
// The most text one answer carries, well below what coding agents cut a tool result at.
inline constexpr size_t kMaxAnswerBytes = 40000;

// Name, description and input schema of the tool.
json::Json ToolDefinition();

// The tool call: the arguments object of a quindle_query call in, the tool result out.
json::Json HandleQuery(registry::Registry& registry, const std::string& repo_root,
                       const json::Json& arguments);

}  // namespace quindle::mcp
