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

// Whether one scope covers a path exactly as QueryByPath decides it: the scope is classified
// as a refresh stores it; a universal one covers every path, an exact or prefix one covers
// the paths of which its stored prefix is one of PathPrefixes (so an exact "cfg/" covers
// "cfg/app.json"), a glob one as GlobMatchPath says.
bool ScopeCoversPath(std::string_view scope, std::string_view path);

// How specific a scope that covers `path` is to it, lower first: 0 for the path itself, then
// directory and glob scopes by the depth of their literal directory, the deepest first, then
// kCoversEverything for "**".
inline constexpr int kCoversEverything = 1 << 20;
int ScopeSpecificity(std::string_view scope, std::string_view path);

}  // namespace quindle::registry
