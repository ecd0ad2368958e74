#include "registry/loader.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <string>
#include <unordered_map>
#include <utility>

#include "registry/lookup_cache.hpp"

namespace quindle::registry {

namespace {

// Appends every row of a statement that yields the nine skill columns.
Result<void> ReadSkillRows(Stmt& stmt, std::vector<Skill>& out) {
  while (true) {
    auto row = stmt.Step();
    if (!row) return Forward(row);
    if (!*row) return {};
    Skill skill;
    skill.id = stmt.Int(0);
    skill.path = stmt.Text(1);
    skill.content = stmt.Text(2);
    skill.name = stmt.Text(3);
    skill.description = stmt.Text(4);
    skill.package_name = stmt.Text(5);
    skill.package_version = stmt.Text(6);
    skill.visibility = stmt.Text(7);
    skill.source_type = stmt.Text(8);
    out.push_back(std::move(skill));
  }
}

struct MetaKind {
  std::string_view every_row;  // the whole table in insertion order
  std::string_view for_ids;    // the same for a list of skills; "(?,...) ORDER BY rowid" follows
  std::vector<std::string> Skill::*field;
};

// The child tables have no index on skill_id, so a lookup by id scans the table in rowid
// order whatever the plan; the explicit ORDER BY rowid states that order, which is the order
// in which the refresh inserted the rows and so the order a per-skill statement returns.
constexpr MetaKind kMetaKinds[] = {
    {"SELECT skill_id, topic FROM skill_topics ORDER BY rowid",
     "SELECT skill_id, topic FROM skill_topics WHERE skill_id IN (", &Skill::topics},
    {"SELECT skill_id, tag FROM skill_tags ORDER BY rowid",
     "SELECT skill_id, tag FROM skill_tags WHERE skill_id IN (", &Skill::tags},
    {"SELECT skill_id, scope FROM skill_scopes ORDER BY rowid",
     "SELECT skill_id, scope FROM skill_scopes WHERE skill_id IN (", &Skill::scopes},
};

// Up to this many skills the ids go into the statement; beyond it one pass over the whole
// table, filtered here, is cheaper than shipping a long list to a scan that happens anyway.
constexpr size_t kMaxIdList = 256;

Result<void> LoadKind(Registry& registry, const MetaKind& kind, const std::vector<int64_t>& ids,
                      const std::unordered_map<int64_t, size_t>& index,
                      std::vector<Skill>& skills) {
  std::string sql;
  std::vector<Arg> args;
  const size_t max_params = MaxParams(registry);
  if (ids.size() <= std::min(kMaxIdList, max_params)) {
    // Padding the list to a power of two with a repeated id keeps the number of distinct
    // statement texts (and so of cached statements) small; a repeated id changes nothing.
    size_t width = std::bit_ceil(ids.size());
    if (width > max_params) width = ids.size();
    sql = std::string(kind.for_ids) + Placeholders(width) + ") ORDER BY rowid";
    args.assign(ids.begin(), ids.end());
    args.resize(width, ids.back());
  } else {
    sql = kind.every_row;
  }
  auto stmt = Stmt::Prepare(registry, sql);
  if (!stmt) return Forward(stmt);
  stmt->BindArgs(args);
  while (true) {
    auto row = stmt->Step();
    if (!row) return Forward(row);
    if (!*row) return {};
    auto it = index.find(stmt->Int(0));
    if (it == index.end()) continue;
    (skills[it->second].*kind.field).push_back(stmt->Text(1));
  }
}

Result<HandleState::LookupCache::Version> CurrentVersion(Registry& registry) {
  auto data_version = QueryInt(registry, "PRAGMA data_version");
  if (!data_version) return Forward(data_version);
  return HandleState::LookupCache::Version{*data_version, sqlite3_total_changes64(registry.db())};
}

// Reads every list of every skill into the cache.
Result<void> FillCache(Registry& registry, HandleState::LookupCache& cache,
                       const HandleState::LookupCache::Version& version) {
  cache.lists_valid = false;
  cache.lists.clear();
  using Lists = HandleState::LookupCache::Lists;
  std::vector<std::string> Lists::*const fields[] = {&Lists::topics, &Lists::tags, &Lists::scopes};
  for (size_t k = 0; k < std::size(kMetaKinds); ++k) {
    auto stmt = Stmt::Prepare(registry, kMetaKinds[k].every_row);
    if (!stmt) return Forward(stmt);
    while (true) {
      auto row = stmt->Step();
      if (!row) return Forward(row);
      if (!*row) break;
      (cache.lists[stmt->Int(0)].*fields[k]).push_back(stmt->Text(1));
    }
  }
  cache.lists_valid = true;
  cache.lists_version = version;
  return {};
}

// Fills the lists from the cache when it holds the registry as this snapshot sees it. The
// first lookup against a state reads the tables directly, keeping only the rows it needs, so
// a one-shot command never pays for copying every list; a second one (a long-running server)
// fills the cache.
Result<bool> FromCache(Registry& registry, std::vector<Skill>& skills) {
  if (!HandleState::InReadSnapshot(registry)) return false;
  auto& cache = HandleState::Cache(registry);
  auto version = CurrentVersion(registry);
  if (!version) return Forward(version);
  if (!cache.lists_valid || cache.lists_version != *version) {
    if (cache.missed_version != *version) {
      cache.missed_version = *version;
      return false;
    }
    if (auto filled = FillCache(registry, cache, *version); !filled) return Forward(filled);
  }
  for (Skill& skill : skills) {
    auto it = cache.lists.find(skill.id);
    if (it == cache.lists.end()) continue;
    skill.topics = it->second.topics;
    skill.tags = it->second.tags;
    skill.scopes = it->second.scopes;
  }
  return true;
}

}  // namespace

Result<void> PopulateMeta(Registry& registry, std::vector<Skill>& skills) {
  if (skills.empty()) return {};
  auto snapshot = registry.Snapshot();
  if (!snapshot) return Forward(snapshot);
  std::unordered_map<int64_t, size_t> index;
  std::vector<int64_t> ids;
  std::vector<std::pair<size_t, size_t>> copies;  // (repeat, first) for an id listed twice
  for (size_t i = 0; i < skills.size(); ++i) {
    auto [it, fresh] = index.emplace(skills[i].id, i);
    if (fresh) {
      ids.push_back(skills[i].id);
    } else {
      copies.emplace_back(i, it->second);
    }
  }
  auto cached = FromCache(registry, skills);
  if (!cached) return Forward(cached);
  if (*cached) return {};
  for (const MetaKind& kind : kMetaKinds) {
    if (auto loaded = LoadKind(registry, kind, ids, index, skills); !loaded) return loaded;
  }
  for (auto [repeat, first] : copies) {
    skills[repeat].topics = skills[first].topics;
    skills[repeat].tags = skills[first].tags;
    skills[repeat].scopes = skills[first].scopes;
  }
  return {};
}

Result<std::vector<Skill>> QuerySkills(Registry& registry, std::string_view sql,
                                       std::span<const Arg> args) {
  auto snapshot = registry.Snapshot();
  if (!snapshot) return Forward(snapshot);
  std::vector<Skill> skills;
  {
    // The statement is reset when it goes out of scope, before the metadata statements run.
    auto stmt = Stmt::Prepare(registry, sql);
    if (!stmt) return Forward(stmt);
    stmt->BindArgs(args);
    if (auto read = ReadSkillRows(*stmt, skills); !read) return Forward(read);
  }
  if (auto meta = PopulateMeta(registry, skills); !meta) return Forward(meta);
  return skills;
}

Result<std::vector<Skill>> LoadSkillsByIds(Registry& registry, std::string_view head,
                                           std::string_view tail, std::vector<int64_t> ids,
                                           bool by_path) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  std::vector<Skill> skills;
  if (ids.empty()) return skills;
  auto snapshot = registry.Snapshot();
  if (!snapshot) return Forward(snapshot);
  const size_t chunk = MaxParams(registry);
  for (size_t begin = 0; begin < ids.size(); begin += chunk) {
    size_t count = std::min(chunk, ids.size() - begin);
    std::string sql = std::string(head) + Placeholders(count) + std::string(tail);
    std::vector<Arg> args(ids.begin() + static_cast<ptrdiff_t>(begin),
                          ids.begin() + static_cast<ptrdiff_t>(begin + count));
    auto stmt = Stmt::Prepare(registry, sql);
    if (!stmt) return Forward(stmt);
    stmt->BindArgs(args);
    if (auto read = ReadSkillRows(*stmt, skills); !read) return Forward(read);
  }
  if (ids.size() > chunk) {
    if (by_path) {
      std::sort(skills.begin(), skills.end(),
                [](const Skill& a, const Skill& b) { return a.path < b.path; });
    } else {
      std::sort(skills.begin(), skills.end(),
                [](const Skill& a, const Skill& b) { return a.id < b.id; });
    }
  }
  if (auto meta = PopulateMeta(registry, skills); !meta) return Forward(meta);
  return skills;
}

}  // namespace quindle::registry
