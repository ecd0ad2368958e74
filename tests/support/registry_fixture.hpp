#pragma once

// Skills built inline for tests and fuzz targets that fill a registry, and the fill itself.
// Free of GoogleTest: a failed fill throws, which a test reports as its failure.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "registry/registry.hpp"
#include "registry/writer.hpp"

namespace quindle::testing {

// What a fixture skill says besides its path; a field left out takes the text derived from
// the path (see MakeSkill), and "" stores none.
struct SkillText {
  std::optional<std::string> name = std::nullopt;
  std::optional<std::string> description = std::nullopt;
  std::optional<std::string> content = std::nullopt;
};

// A repository skill at `path`. Its name is "name of <path>", its description "description
// of <path>" and its content "# <path>\nbody\n" unless `text` gives them.
inline registry::Skill MakeSkill(std::string path, std::vector<std::string> scopes = {"**"},
                                 std::vector<std::string> topics = {},
                                 std::vector<std::string> tags = {}, SkillText text = {}) {
  registry::Skill s;
  s.path = std::move(path);
  s.content = std::move(text.content).value_or("# " + s.path + "\nbody\n");
  s.name = std::move(text.name).value_or("name of " + s.path);
  s.description = std::move(text.description).value_or("description of " + s.path);
  s.visibility = "repo";
  s.source_type = "repo";
  s.topics = std::move(topics);
  s.tags = std::move(tags);
  s.scopes = std::move(scopes);
  return s;
}

// The same skill exported by an installed package.
inline registry::Skill DepSkill(std::string path, std::string package, std::string version,
                                std::string visibility) {
  registry::Skill s = MakeSkill(std::move(path));
  s.package_name = std::move(package);
  s.package_version = std::move(version);
  s.visibility = std::move(visibility);
  s.source_type = "dependency";
  return s;
}

// Replaces the registry's whole content with `skills` in one committed transaction and
// returns their ids; throws std::runtime_error when any step fails.
inline std::vector<int64_t> FillRegistry(registry::Registry& reg,
                                         const std::vector<registry::Skill>& skills) {
  auto fail = [](const std::string& what, const Error& e) {
    throw std::runtime_error("filling test registry: " + what + ": " + e.message);
  };
  auto tx = reg.Begin();
  if (!tx) fail("begin", tx.error());
  if (auto cleared = registry::ClearTx(*tx); !cleared) fail("clear", cleared.error());
  std::vector<int64_t> ids;
  for (const registry::Skill& s : skills) {
    auto id = registry::InsertSkillTx(*tx, s);
    if (!id) fail(s.path, id.error());
    ids.push_back(*id);
  }
  if (auto committed = tx->Commit(); !committed) fail("commit", committed.error());
  return ids;
}

}  // namespace quindle::testing
