#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quindle::registry {

// Every ancestor directory of a path with a trailing "/", then the whole path.
std::vector<std::string> PathPrefixes(std::string_view path);

// Whether a scope pattern covers a whole repository-relative path: "**" covers everything; a
// pattern that does not compile as a glob falls back to a prefix test.
bool GlobMatchPath(std::string_view pattern, std::string_view path);

}  // namespace quindle::registry
