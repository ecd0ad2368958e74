#include "base/scope.hpp"

#include <algorithm>

#include "base/text.hpp"

namespace quindle::scope {

namespace {

// The characters that make a scope a pattern rather than a literal path. Brackets and braces
// count: a scope such as "packages/{web,api}/**" must be matched as a glob, not looked up as
// the literal text.
bool HasPatternChar(std::string_view s) {
  return s.find_first_of("*?[{") != std::string_view::npos;
}

}  // namespace

std::string_view KindName(Kind kind) {
  switch (kind) {
    case Kind::kUniversal:
      return "universal";
    case Kind::kExact:
      return "exact";
    case Kind::kPrefix:
      return "prefix";
    case Kind::kGlob:
      break;
  }
  return "glob";
}

Class Classify(std::string_view scope) {
  std::string s = text::ReplaceAll(scope, "\\", "/");
  if (s == "**") return {Kind::kUniversal, ""};
  if (!HasPatternChar(s)) return {Kind::kExact, s};
  if (s.ends_with("/**")) {
    std::string_view dir = std::string_view(s).substr(0, s.size() - 3);
    if (!HasPatternChar(dir)) return {Kind::kPrefix, std::string(dir) + "/"};
  }
  size_t first = s.find_first_of("*?[{");
  size_t slash = s.rfind('/', first);
  return {Kind::kGlob, slash == std::string::npos ? "" : s.substr(0, slash + 1)};
}

std::vector<std::string> PathPrefixes(std::string_view path) {
  std::vector<std::string> prefixes;
  if (path.empty()) return prefixes;
  for (size_t slash = path.find('/'); slash != std::string_view::npos;
       slash = path.find('/', slash + 1)) {
    prefixes.emplace_back(path.substr(0, slash + 1));
  }
  prefixes.emplace_back(path);
  return prefixes;
}

bool GlobMatchPath(std::string_view pattern, std::string_view path) {
  return CoversPath(pattern, path, [](const std::string& p) { return glob::Glob::Compile(p); });
}

bool ScopeCoversPath(std::string_view scope, std::string_view path) {
  const Class cls = Classify(scope);
  if (cls.kind == Kind::kUniversal) return true;
  if (cls.kind == Kind::kGlob) return GlobMatchPath(scope, path);
  // Membership in PathPrefixes(path) without building the list: the whole path, or a prefix
  // of it that ends with "/" (every such prefix ends at one of the path's slashes).
  const std::string& prefix = cls.path_prefix;
  return !path.empty() && (prefix == path || (prefix.ends_with('/') && path.starts_with(prefix)));
}

int ScopeSpecificity(std::string_view raw_scope, std::string_view path) {
  const std::string scope = path::ToSlash(raw_scope);
  const Class cls = Classify(scope);
  if (cls.kind == Kind::kUniversal) return kCoversEverything;
  if (cls.kind == Kind::kExact && cls.path_prefix == path) return 0;
  std::string_view literal = cls.kind == Kind::kGlob
                                 ? std::string_view(scope).substr(0, scope.find_first_of("*?[{"))
                                 : std::string_view(cls.path_prefix);
  const auto depth = static_cast<int>(std::count(literal.begin(), literal.end(), '/'));
  return kCoversEverything - 1 - std::min(depth, kCoversEverything - 2);
}

}  // namespace quindle::scope
