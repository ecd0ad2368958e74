/*
 * Reads skills in two ways: all of them as heads, with the scopes matched up in memory, or one
 * full record by path, with a query for each of its lists. Both functions take a snapshot before
 * their first statement and keep it until they return, so the skill rows and the child rows come
 * from the same state of the database. A database error at any step is forwarded, and what was
 * read so far is dropped.
 */
#include "registry/skill_heads.hpp"

#include <unordered_map>

#include "registry/stmt.hpp"

namespace quindle::registry {

namespace {

// Collects the first column of each row for one skill; `sql` must have a single placeholder, for
// the skill id. No rows gives an empty list, not an error.
Result<std::vector<std::string>> ListOf(Registry& registry, std::string_view sql, int64_t id) {
  auto stmt = Stmt::Prepare(registry, sql);
  if (!stmt) return Forward(stmt);
  stmt->Bind(id);
  std::vector<std::string> out;
  for (;;) {
    auto row = stmt->Step();
    if (!row) return Forward(row);
    if (!*row) return out;
    out.push_back(stmt->Text(0));
  }
}

}  // namespace

Result<std::vector<SkillHead>> ListSkillHeads(Registry& registry) {
  auto snapshot = registry.Snapshot();
  if (!snapshot) return Forward(snapshot);
  std::vector<SkillHead> heads;
  // Maps a skill id to its position in `heads`. Positions stay valid while the vector grows, where
  // pointers to its elements would not.
  std::unordered_map<int64_t, size_t> by_id;
  {
    auto stmt = Stmt::Prepare(registry,
                              "SELECT id, path, name, description, package_name, package_ver, "
                              "visibility, source_type FROM skills ORDER BY path");
    if (!stmt) return Forward(stmt);
    for (;;) {
      auto row = stmt->Step();
      if (!row) return Forward(row);
      if (!*row) break;
      SkillHead h;
      h.id = stmt->Int(0);
      h.path = stmt->Text(1);
      h.name = stmt->Text(2);
      h.description = stmt->Text(3);
      h.package_name = stmt->Text(4);
      h.package_version = stmt->Text(5);
      h.visibility = stmt->Text(6);
      h.source_type = stmt->Text(7);
      by_id.emplace(h.id, heads.size());
      heads.push_back(std::move(h));
    }
  }
  // One pass over the scopes in insertion order: the child table has no index by skill.
  auto stmt = Stmt::Prepare(registry, "SELECT skill_id, scope FROM skill_scopes ORDER BY rowid");
  if (!stmt) return Forward(stmt);
  for (;;) {
    auto row = stmt->Step();
    if (!row) return Forward(row);
    if (!*row) break;
    // Rows of different skills may be interleaved: for skill ids 2, 1, 2 the first and third
    // scopes go to the same head, still in insertion order. A scope whose skill was not listed is
    // skipped.
    auto it = by_id.find(stmt->Int(0));
    if (it != by_id.end()) heads[it->second].scopes.push_back(stmt->Text(1));
  }
  return heads;
}

Result<std::optional<Skill>> SkillAtPath(Registry& registry, const std::string& path) {
  auto snapshot = registry.Snapshot();
  if (!snapshot) return Forward(snapshot);
  auto stmt = Stmt::Prepare(registry,
                            "SELECT id, content, name, description, package_name, package_ver, "
                            "visibility, source_type FROM skills WHERE path = ?");
  if (!stmt) return Forward(stmt);
  stmt->Bind(path);
  auto row = stmt->Step();
  if (!row) return Forward(row);
  // An unknown path is a successful answer with an empty optional, which callers can tell from a
  // failed read.
  if (!*row) return std::optional<Skill>();
  Skill s;
  s.id = stmt->Int(0);
  s.path = path;
  s.content = stmt->Text(1);
  s.name = stmt->Text(2);
  s.description = stmt->Text(3);
  s.package_name = stmt->Text(4);
  s.package_version = stmt->Text(5);
  s.visibility = stmt->Text(6);
  s.source_type = stmt->Text(7);
  struct Kind {
    std::string_view sql;
    std::vector<std::string> Skill::*field;
  };
  // Pairs each query with the member it fills, so the three lists share one loop and the same
  // error handling.
  for (const Kind& k :
       {Kind{"SELECT topic FROM skill_topics WHERE skill_id = ? ORDER BY rowid", &Skill::topics},
        Kind{"SELECT tag FROM skill_tags WHERE skill_id = ? ORDER BY rowid", &Skill::tags},
        Kind{"SELECT scope FROM skill_scopes WHERE skill_id = ? ORDER BY rowid", &Skill::scopes}}) {
    auto list = ListOf(registry, k.sql, s.id);
    if (!list) return Forward(list);
    s.*k.field = std::move(*list);
  }
  return std::optional<Skill>(std::move(s));
}

}  // namespace quindle::registry
