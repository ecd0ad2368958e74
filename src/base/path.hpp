#pragma once

#include <optional>
#include <string>
#include <string_view>

// Lexical path operations on "/"-separated strings. They never touch the file system, so a
// stored path such as "packages/app/" and "./packages/app" compare equal once cleaned.
namespace quindle::path {

// The shortest path equivalent to `p` by purely lexical processing: repeated separators
// collapse, "." elements go, ".." removes the element before it (and is dropped right after
// the root). An empty path becomes ".".
std::string Clean(std::string_view p);

// Joins the non-empty elements with "/" and cleans the result. Unlike
// std::filesystem::operator/, an absolute second element does not replace the first:
// Join("/repo", "/x.md") is "/repo/x.md".
std::string Join(std::string_view a, std::string_view b);
std::string Join(std::string_view a, std::string_view b, std::string_view c);

// Everything but the last element, cleaned ("a/b/c" -> "a/b", "c" -> ".", "/c" -> "/").
std::string Dir(std::string_view p);

// The last element after trailing slashes are removed ("a/b/" -> "b", "" -> ".", "/" -> "/").
std::string Base(std::string_view p);

// Starts at the root: "/", and on Windows also a drive ("C:/").
bool IsAbs(std::string_view p);

// The path of `target` relative to `base`, both cleaned first. Fails (nullopt) when one is
// absolute and the other is not, or when `base` holds ".." elements that cannot be resolved.
std::optional<std::string> Rel(std::string_view base, std::string_view target);

// Turns every backslash into "/": paths and scopes typed by users may use either.
std::string ToSlash(std::string_view p);

// True when the cleaned relative path climbs out of its starting directory ("..", "../x").
bool EscapesUp(std::string_view cleaned);

}  // namespace quindle::path
