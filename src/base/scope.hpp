#pragma once

// Skill scopes: the path patterns that say where a skill applies, how each is stored, and
// whether one covers a repository-relative path.

#include <string>
#include <string_view>
#include <vector>

#include "base/glob.hpp"
#include "base/path.hpp"

namespace quindle::scope {

// How a scope is stored and looked up.
enum class Kind {
  kUniversal,  // "**": every path
  kExact,      // no pattern characters: the path itself
  kPrefix,     // "<literal dir>/**": every path under a directory
  kGlob,       // anything else
};

// The kind as the registry stores it: "universal", "exact", "prefix" or "glob".
std::string_view KindName(Kind kind);

struct Class {
  Kind kind = Kind::kGlob;
  std::string path_prefix;  // the literal text every covered path begins with

  bool operator==(const Class&) const = default;
};
Class Classify(std::string_view scope);

// The scope of everything under the repository-relative directory `dir` ("/" form): "**" for
// the root ("." or ""), else "<dir>/**" with each pattern character of the name written as a
// one-character class ("packages/[w]" gives "packages/[[]w]/**"), so that the scope covers
// exactly that directory. Such a scope is stored as a prefix scope all the same. A backslash
// in `dir` reads as a separator, as in every scope.
std::string UnderDir(std::string_view dir);

// Every ancestor directory of a path with a trailing "/", then the whole path; for a
// directory ("dir/") also its name without the "/", which names the same directory.
std::vector<std::string> PathPrefixes(std::string_view path);

// The test of GlobMatchPath, with the compiling left to `compile` (a pattern in "/" form to
// an optional-like glob::Glob) so a caller can reuse the matchers it compiled before.
template <typename Compile>
bool CoversPath(std::string_view raw_pattern, std::string_view path, Compile&& compile) {
  std::string pattern = path::ToSlash(raw_pattern);
  if (pattern == "**") return true;
  // Whatever comes before the first special character is literal text that every covered path
  // begins with, valid glob or not (an invalid one fails on a "[" or "{" that its prefix
  // fallback keeps). Testing it first spares compiling most patterns of a lookup.
  std::string_view literal = std::string_view(pattern).substr(0, pattern.find_first_of("*?[{"));
  if (!path.starts_with(literal)) return false;
  auto&& glob = compile(pattern);
  if (glob) return glob->Match(path);
  // A pattern that is no valid glob still names a place: treat its literal text (without a
  // trailing "/**") as a prefix.
  std::string_view prefix = pattern;
  if (prefix.ends_with("/**")) prefix.remove_suffix(3);
  return path.starts_with(prefix);
}

// Whether a scope pattern covers a whole repository-relative path: "**" covers everything; a
// pattern that does not compile as a glob falls back to a prefix test.
bool GlobMatchPath(std::string_view pattern, std::string_view path);

// Whether one scope covers a path exactly as the registry's lookup by path decides it: the
// scope is classified as it is stored; a universal one covers every path, an exact or prefix
// one covers the paths of which its stored prefix is one of PathPrefixes (so an exact "cfg/"
// covers "cfg/app.json", and an exact "cfg" the directory "cfg/"), a glob one as GlobMatchPath
// says.
bool ScopeCoversPath(std::string_view scope, std::string_view path);

// How specific a scope that covers `path` is to it, lower first: 0 for the path itself, then
// directory and glob scopes by the depth of their literal directory, the deepest first, then
// kCoversEverything for "**".
inline constexpr int kCoversEverything = 1 << 20;
int ScopeSpecificity(std::string_view scope, std::string_view path);

}  // namespace quindle::scope
