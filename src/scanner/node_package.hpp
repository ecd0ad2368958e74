#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"

// Reading the package.json files of Node.js projects and installed packages.
namespace quindle::scanner {

// package.json files larger than this are refused rather than read into memory.
inline constexpr size_t kMaxPackageJsonBytes = 8 * 1024 * 1024;

// The fields of a package.json that discovery reads; other keys are ignored.
struct PackageJSON {
  std::string name;
  std::string version;
  std::map<std::string, std::string> dependencies;
  std::map<std::string, std::string> dev_dependencies;
  std::optional<json::Node> quindle;  // the value of the opt-in key; nullopt when absent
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

// The nearest existing "node_modules" directory at or above `dir`, up to the top of the file
// system; `dir`/node_modules when there is none.
std::string FindNodeModules(const std::string& dir);

}  // namespace quindle::scanner
