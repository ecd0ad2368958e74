#pragma once

#include <string>

#include "base/json.hpp"
#include "registry/registry.hpp"

namespace quindle::mcp {

// The tool call: the arguments object of a quindle_query call in, the tool result out.
json::Json HandleQuery(registry::Registry& registry, const std::string& repo_root,
                       const json::Json& arguments);

}  // namespace quindle::mcp
