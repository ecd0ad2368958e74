#include "scanner/workspaces.hpp"

#include <algorithm>
#include <optional>
#include <set>

#include "base/fs.hpp"
#include "base/glob.hpp"
#include "base/path.hpp"
#include "base/text.hpp"

namespace quindle::scanner {

namespace {

constexpr std::string_view kGlobChars = "*?[{";

// `pattern` below `base_rel`, cleaned and in "/" form; nothing when it leaves the repository.
std::optional<std::string> BelowBase(std::string_view base_rel, std::string_view pattern) {
  // No file name holds a NUL byte, and the system would read the path only up to it.
  if (pattern.find('\0') != std::string_view::npos) return std::nullopt;
  std::string joined = path::Clean(path::Join(std::string(base_rel), std::string(pattern)));
  if (path::EscapesUp(joined) || path::IsAbs(joined)) return std::nullopt;
  return joined;
}

// The leading elements without glob characters: where a walk for the pattern starts.
std::string FixedPart(std::string_view pattern) {
  std::string fixed;
  for (const std::string& element : text::Split(pattern, '/')) {
    if (element.find_first_of(kGlobChars) != std::string::npos) break;
    fixed += (fixed.empty() ? "" : "/") + element;
  }
  return fixed.empty() ? "." : fixed;
}

// Workspaces nest members a few levels deep at most; a walk for "**" stops this far below where
// it starts, so a pathologically deep tree costs bounded time.
constexpr int kMaxMemberDepth = 32;

void Walk(const std::string& root, const std::string& rel, const glob::Glob& g, int depth,
          std::set<std::string>& out) {
  if (depth >= kMaxMemberDepth) return;
  auto names = fs::ListDir(path::Join(root, rel));
  if (!names) return;
  for (const std::string& name : *names) {
    // Package managers' globs pass over dot-directories and installed packages.
    if (name == "node_modules" || name.starts_with('.')) continue;
    std::string child = rel == "." ? std::string() : rel + "/";
    child += name;
    if (fs::LstatKind(path::Join(root, child)) != fs::Kind::kDir) continue;
    if (g.Match(child)) out.insert(child);
    if (g.CanMatchBelow(child)) Walk(root, child, g, depth + 1, out);
  }
}

// The directories that one pattern (without its "!") names, whether or not they hold a
// package.json.
std::set<std::string> Matches(const std::string& repo_root, std::string_view base_rel,
                              std::string_view pattern) {
  std::set<std::string> out;
  auto full = BelowBase(base_rel, pattern);
  if (!full) return out;
  if (full->find_first_of(kGlobChars) == std::string::npos) {
    if (fs::LstatKind(path::Join(repo_root, *full)) == fs::Kind::kDir) out.insert(*full);
    return out;
  }
  auto g = glob::Glob::Compile(*full);
  if (!g) return out;
  const std::string fixed = FixedPart(*full);
  if (fs::LstatKind(path::Join(repo_root, fixed)) != fs::Kind::kDir) return out;
  Walk(repo_root, fixed, *g, 0, out);
  return out;
}

}  // namespace

bool IsBoundaryPattern(const std::string& repo_root, std::string_view boundary) {
  return boundary.find_first_of(kGlobChars) != std::string_view::npos &&
         !fs::IsDir(path::Join(repo_root, std::string(boundary)));
}

std::vector<std::string> MemberDirs(const std::string& repo_root, std::string_view base_rel,
                                    const std::vector<std::string>& patterns) {
  std::set<std::string> named;
  for (const std::string& p : patterns) {
    if (p.starts_with('!')) continue;
    named.merge(Matches(repo_root, base_rel, path::ToSlash(p)));
  }
  for (const std::string& p : patterns) {
    if (!p.starts_with('!')) continue;
    for (const std::string& left_out : Matches(repo_root, base_rel, path::ToSlash(p.substr(1)))) {
      named.erase(left_out);
    }
  }
  std::vector<std::string> out;
  for (const std::string& dir : named) {
    if (fs::IsFile(path::Join(path::Join(repo_root, dir), "package.json"))) out.push_back(dir);
  }
  return out;
}

}  // namespace quindle::scanner
