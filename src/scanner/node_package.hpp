#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"

// Reading the package.json files of Node.js projects and installed packages.
namespace quindle::scanner {

// package.json files larger than this are refused rather than read into memory (by discovery,
// and by `init` before it rewrites one).
inline constexpr size_t kMaxPackageJsonBytes = size_t{16} * 1024 * 1024;

// The fields of a package.json that discovery reads; other keys are ignored.
struct PackageJSON {
  std::string name;
  std::string version;
  std::map<std::string, std::string> dependencies;
  std::map<std::string, std::string> dev_dependencies;
  std::optional<json::Node> quindle;  // the value of the opt-in key; nullopt when absent
  // The member patterns of a workspace root: "workspaces" as an array, or the "packages" array
  // of a "workspaces" object (npm, yarn, bun). Entries that are not strings are passed over.
  std::vector<std::string> workspaces;
};

// Decodes a package.json document. Keys match exactly or else ignoring case, the later
// match winning; absent or null dependency maps are empty. Fails when the text is not JSON,
// is not an object, or a field holds the wrong kind of value ("name": 42).
Result<PackageJSON> DecodePackageJSON(std::string_view text);

// Reads and decodes the file at `path`; the read or decode error is returned unchanged.
Result<PackageJSON> ReadPackageJSON(const std::string& path);

struct QuindleExport {
  bool exports = false;
  std::string dir;  // relative to the package directory
};

// Whether a package exports skills, and from which directory, going by its "quindle" value:
// true exports "quindle"; an object with a non-empty string "path" (any case) exports that
// directory; anything else, or no value at all, exports nothing.
QuindleExport ParseQuindleExport(const std::optional<json::Node>& value);

// The "packages" patterns of the pnpm-workspace.yaml in `dir`; none when there is no such file
// or it cannot be read (a broken file is an error).
Result<std::vector<std::string>> ReadPnpmWorkspace(const std::string& dir);

// The existing "node_modules" directories in which Node.js looks for the dependencies of the
// project at `dir`, nearest first: those at `dir` and every directory above it, up to the top
// of the file system, so a repository inside a larger workspace finds the packages hoisted to
// its parent. A `dir` outside the repository looks only in its own node_modules.
std::vector<std::string> NodeModulesDirs(const std::string& dir, const std::string& repo_root);

// Whether the package directory `package_dir` is a link to a directory developed inside the
// repository at `repo_root` (a workspace member or a "file:" dependency): that directory
// relative to the repository ("/" form, "." for the root itself), or nothing. Both paths are
// resolved to their real paths first; a target inside a node_modules directory (a package
// manager's store) is installed code, not developed here.
std::optional<std::string> DevelopedIn(const std::string& package_dir,
                                       const std::string& repo_root);

// Whether `dir` holds at least one Agent Skills folder, <dir>/<name>/SKILL.md.
bool HasSkillFolders(const std::string& dir);

}  // namespace quindle::scanner
