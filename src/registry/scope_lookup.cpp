// Path-scoped lookup: which skills apply to a repository-relative path.

#include "registry/scope_lookup.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "base/glob.hpp"
#include "base/path.hpp"
#include "base/scope.hpp"
#include "registry/loader.hpp"
#include "registry/lookup_cache.hpp"
#include "registry/registry.hpp"
#include "registry/stmt.hpp"

namespace quindle::registry {

namespace {

Result<void> AddIds(Registry& registry, std::string_view sql, std::span<const Arg> args,
                    std::unordered_set<int64_t>& ids) {
  auto found = QueryInts(registry, sql, args);
  if (!found) return Forward(found);
  ids.insert(found->begin(), found->end());
  return {};
}

// Skills with a prefix or exact scope whose stored prefix is one of the path's prefixes,
// answered by the index on path_prefix; one statement per parameter-limit's worth.
Result<void> AddPrefixMatches(Registry& registry, const std::vector<std::string>& prefixes,
                              std::unordered_set<int64_t>& ids) {
  const size_t chunk = MaxParams(registry);
  for (size_t begin = 0; begin < prefixes.size(); begin += chunk) {
    size_t count = std::min(chunk, prefixes.size() - begin);
    std::string sql =
        "SELECT DISTINCT skill_id FROM skill_scopes\n\t\t\t WHERE pattern_type IN ('prefix', "
        "'exact') AND path_prefix IN (" +
        Placeholders(count) + ")";
    std::vector<Arg> args;
    args.reserve(count);
    for (size_t i = begin; i < begin + count; ++i) args.emplace_back(std::string_view(prefixes[i]));
    if (auto added = AddIds(registry, sql, args, ids); !added) return added;
  }
  return {};
}

// Beyond this length a path's prefixes (each a copy of a part of it, so their total size grows
// with the square of the length) are limited to those that can match at all.
constexpr size_t kLongPath = 4096;

// The prefixes of `path` that a stored prefix could equal: all of them for ordinary paths;
// for a very long one only those no longer than the longest stored prefix.
Result<std::vector<std::string>> CandidatePrefixes(Registry& registry, std::string_view path) {
  if (path.size() <= kLongPath) return scope::PathPrefixes(path);
  auto longest = QueryInt(registry,
                          "SELECT COALESCE(MAX(LENGTH(CAST(path_prefix AS BLOB))), 0) FROM "
                          "skill_scopes WHERE pattern_type IN ('prefix', 'exact')");
  if (!longest) return Forward(longest);
  const size_t cap = static_cast<size_t>(std::max<int64_t>(*longest, 0));
  std::vector<std::string> prefixes;
  for (size_t slash = path.find('/'); slash != std::string_view::npos && slash < cap;
       slash = path.find('/', slash + 1)) {
    prefixes.emplace_back(path.substr(0, slash + 1));
  }
  if (path.size() <= cap) prefixes.emplace_back(path);
  if (path.ends_with('/') && path.size() - 1 <= cap) {
    prefixes.emplace_back(path.substr(0, path.size() - 1));
  }
  return prefixes;
}

// Glob scopes are matched here, one row at a time; a skill already found is not matched again.
Result<void> AddGlobMatches(Registry& registry, const std::string& path,
                            std::unordered_set<int64_t>& ids) {
  auto stmt = Stmt::Prepare(registry,
                            "SELECT skill_id, scope FROM skill_scopes WHERE pattern_type = 'glob'");
  if (!stmt) return Forward(stmt);
  auto& globs = HandleState::Cache(registry).globs;
  auto compile = [&globs](const std::string& pattern) -> const std::optional<glob::Glob>& {
    auto it = globs.find(pattern);
    if (it != globs.end()) return it->second;
    if (globs.size() >= HandleState::LookupCache::kMaxGlobs) globs.clear();
    return globs.emplace(pattern, glob::Glob::Compile(pattern)).first->second;
  };
  // Many skills share a scope (a rule gives its scope to every skill it lists), so each
  // distinct pattern is tested against the path once.
  std::unordered_map<std::string, bool> verdicts;
  while (true) {
    auto row = stmt->Step();
    if (!row) return Forward(row);
    if (!*row) return {};
    int64_t id = stmt->Int(0);
    if (ids.contains(id)) continue;
    auto [verdict, fresh] = verdicts.try_emplace(stmt->Text(1), false);
    if (fresh) verdict->second = scope::CoversPath(verdict->first, path, compile);
    if (verdict->second) ids.insert(id);
  }
}

}  // namespace

Result<std::vector<Skill>> QueryByPath(Registry& registry, const std::string& raw_path) {
  if (raw_path.empty()) return std::vector<Skill>{};
  const std::string path = path::ToSlash(raw_path);
  auto snapshot = registry.Snapshot();
  if (!snapshot) return Forward(snapshot);

  std::unordered_set<int64_t> ids;
  if (auto added = AddIds(
          registry, "SELECT DISTINCT skill_id FROM skill_scopes WHERE pattern_type = 'universal'",
          {}, ids);
      !added) {
    return Forward(added);
  }
  auto prefixes = CandidatePrefixes(registry, path);
  if (!prefixes) return Forward(prefixes);
  if (auto added = AddPrefixMatches(registry, *prefixes, ids); !added) return Forward(added);
  if (auto added = AddGlobMatches(registry, path, ids); !added) return Forward(added);
  if (ids.empty()) return std::vector<Skill>{};
  return LoadSkillsByIds(registry,
                         std::string(kSkillColumns) + "\n\t\t\t FROM skills WHERE id IN (",
                         ") ORDER BY path", std::vector<int64_t>(ids.begin(), ids.end()),
                         /*by_path=*/true);
}

Result<std::vector<Skill>> UniversalSkills(Registry& registry) {
  return QuerySkills(registry, std::string(kSkillColumns) +
                                   "\n\t\t FROM skills WHERE id IN (SELECT DISTINCT skill_id FROM "
                                   "skill_scopes WHERE pattern_type = 'universal') ORDER BY path");
}

}  // namespace quindle::registry
