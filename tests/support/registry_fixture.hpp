#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "registry/registry.hpp"
#include "registry/writer.hpp"

namespace quindle::testing {

// A skill record for fixtures: path, scopes, topics and tags, the rest filled in plainly.
inline registry::Skill MakeSkill(std::string path, std::vector<std::string> scopes,
                                 std::vector<std::string> topics = {},
                                 std::vector<std::string> tags = {}) {
  registry::Skill s;
  s.path = std::move(path);
  s.content = "# " + s.path + "\n";
  s.visibility = "repo";
  s.source_type = "repo";
  s.scopes = std::move(scopes);
  s.topics = std::move(topics);
  s.tags = std::move(tags);
  return s;
}

// Replaces the registry's content with `skills`, in one transaction.
inline void FillRegistry(registry::Registry& reg, const std::vector<registry::Skill>& skills) {
  auto tx = reg.Begin();
  ASSERT_TRUE(tx) << tx.error().message;
  ASSERT_TRUE(registry::ClearTx(*tx));
  for (const registry::Skill& s : skills) {
    auto id = registry::InsertSkillTx(*tx, s);
    ASSERT_TRUE(id) << id.error().message;
  }
  ASSERT_TRUE(tx->Commit());
}

}  // namespace quindle::testing
