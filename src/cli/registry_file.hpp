#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "registry/registry.hpp"

// The registry file of a repository, as the commands that read it find and open it.
namespace quindle::cli {

// Where a repository keeps its registry, relative to its root.
inline constexpr std::string_view kRegistryFile = ".quindle/index.db";

// The registry file of the repository at `root`.
std::string RegistryPath(const std::string& root);

// Whether the registry file is definitely not there (its lookup failed with "no such file");
// any other failure of the lookup is left for the open to report.
bool RegistryMissing(const std::string& db_path);

// Opens the registry at `db_path` only when the file is there, so a command that reads the
// registry never creates an empty one. A missing file fails with `missing` as the message and
// ENOENT as the code (each command words its own hint); a file that cannot be opened fails
// with "opening registry: <reason>".
Result<registry::Registry> OpenExistingRegistry(const std::string& db_path, std::string missing);

}  // namespace quindle::cli
