#include "cli/registry_file.hpp"

#include <cerrno>
#include <utility>

#include "base/fs.hpp"
#include "base/path.hpp"

namespace quindle::cli {

std::string RegistryPath(const std::string& root) {
  return path::Join(root, kRegistryFile);
}

bool RegistryMissing(const std::string& db_path) {
  auto st = fs::Stat(db_path);
  return !st && fs::IsNotExist(st.error());
}

Result<registry::Registry> OpenExistingRegistry(const std::string& db_path, std::string missing) {
  if (RegistryMissing(db_path)) return std::unexpected(Error{std::move(missing), ENOENT});
  auto registry = registry::Registry::Open(db_path);
  // A registry that exists but cannot be used (not a database, no room for its log) is not
  // cured by a refresh: only the missing one gets a command's hint.
  if (!registry) return Wrapped(registry, "opening registry");
  return registry;
}

}  // namespace quindle::cli
