/*
 * Picks the command from files on disk: the manifest is parsed first, and node_modules is probed
 * only when that finds no dependency. A missing, oversized or malformed manifest counts as no
 * dependency, not as an error.
 */
#include "agents/cli_command.hpp"

#include <array>
#include <string_view>

#include "base/fs.hpp"
#include "base/json.hpp"
#include "base/path.hpp"

namespace quindle::agents {
namespace {

// A package.json larger than this is not a project manifest anyone wrote by hand.
constexpr size_t kMaxManifestBytes = 8u << 20;

bool ManifestDependsOnQuindle(const std::string& root) {
  auto text = fs::ReadRegularFile(path::Join(root, "package.json"), kMaxManifestBytes);
  if (!text) return false;
  auto doc = json::Parse(*text);
  if (!doc || !doc->IsObject()) return false;
  constexpr std::array<std::string_view, 3> kLists = {"dependencies", "devDependencies",
                                                      "optionalDependencies"};
  for (std::string_view list : kLists) {
    for (const auto& [key, value] : doc->members) {
      // A list that is not an object, such as "dependencies": [], is skipped and the search goes
      // on.
      if (key != list || !value.IsObject()) continue;
      for (const auto& member : value.members) {
        // Only the whole key counts; the version beside it is ignored.
        if (member.first == "quindle") return true;
      }
    }
  }
  return false;
}

}  // namespace

std::string CliCommand(const std::string& root) {
  if (ManifestDependsOnQuindle(root) ||
      fs::IsFile(path::Join(root, "node_modules/quindle/package.json"))) {
    return "npx quindle";
  }
  return "quindle";
}

}  // namespace quindle::agents
