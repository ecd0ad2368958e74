// Listings and filters: every read of the registry other than the path lookup, the keyword
// search and the signature.

#include "registry/queries.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <unordered_set>
#include <utility>

#include "registry/loader.hpp"
#include "registry/registry.hpp"
#include "registry/stmt.hpp"

namespace quindle::registry {

namespace {

// Reads skills, vocabularies and package totals through SQL, leaving the handling of skill rows to
// QuerySkills and LoadSkillsByIds. A topic or tag filter is built as head, placeholders and tail
// around a deduplicated value list, then run either for whole records or, inside Query, for ids
// alone. Query intersects those id lists under one snapshot and loads records only for the
// survivors. Failures of the underlying statements come back through Result.
constexpr std::string_view kByTopicHead =
    "\n\t\tSELECT s.id, s.path, s.content, COALESCE(s.name,''), COALESCE(s.description,''), "
    "COALESCE(s.package_name,''), COALESCE(s.package_ver,''), s.visibility, s.source_type\n"
    "\t\tFROM skills s\n"
    "\t\tWHERE s.id IN (\n"
    "\t\t\tSELECT skill_id FROM skill_topics WHERE topic IN (";
// DISTINCT matters because skill_topics has no unique constraint. With the filter "api", "auth", a
// skill that stores "api" twice and lacks "auth" would reach a plain count of 2 and pass; its
// distinct count is 1, so it is dropped.
constexpr std::string_view kByTopicTail =
    ")\n"
    "\t\t\tGROUP BY skill_id HAVING COUNT(DISTINCT topic) = ?\n"
    "\t\t)\n\t";

// Must select the same nine columns in the same order as kSkillColumns, since QuerySkills reads
// them by that layout.
constexpr std::string_view kByTagHead =
    "\n\t\tSELECT s.id, s.path, s.content, COALESCE(s.name,''), COALESCE(s.description,''), "
    "COALESCE(s.package_name,''), COALESCE(s.package_ver,''), s.visibility, s.source_type\n"
    "\t\tFROM skills s\n"
    "\t\tWHERE s.id IN (\n"
    "\t\t\tSELECT skill_id FROM skill_tags WHERE tag IN (";
constexpr std::string_view kByTagTail =
    ")\n"
    "\t\t\tGROUP BY skill_id HAVING COUNT(DISTINCT tag) = ?\n"
    "\t\t)\n\t";

// The values in their first-seen order, each once: "auth,auth" is the same filter as "auth".
std::vector<std::string> Distinct(const std::vector<std::string>& values) {
  std::vector<std::string> out;
  // The views point into `values`, which stays unchanged here; views into `out` could dangle when
  // it reallocates.
  std::unordered_set<std::string_view> seen;
  for (const std::string& v : values) {
    if (seen.insert(v).second) out.push_back(v);
  }
  return out;
}

// The all-of statement for topics or tags: the values, then how many there are.
std::pair<std::string, std::vector<Arg>> AllOfStatement(std::string_view head,
                                                        std::string_view tail,
                                                        const std::vector<std::string>& values) {
  // The count goes last because its placeholder sits in the tail, after the value list. For
  // "auth", "api" the statement holds IN (?,?) and "= ?", bound to "auth", "api", 2. The values
  // must already be distinct: "auth" passed twice would demand a count of 2 that one topic can
  // never reach.
  std::string sql = std::string(head) + Placeholders(values.size()) + std::string(tail);
  std::vector<Arg> args(values.begin(), values.end());
  args.emplace_back(static_cast<int64_t>(values.size()));
  return {std::move(sql), std::move(args)};
}

Result<std::vector<Skill>> QueryAllOf(Registry& registry, std::string_view head,
                                      std::string_view tail,
                                      const std::vector<std::string>& given) {
  // An empty filter selects no skills rather than all of them.
  if (given.empty()) return std::vector<Skill>{};
  std::vector<std::string> values = Distinct(given);
  auto [sql, args] = AllOfStatement(head, tail, values);
  return QuerySkills(registry, sql, args);
}

// The ids of the skills an all-of filter matches, without loading their records.
Result<std::vector<int64_t>> AllOfIds(Registry& registry, std::string_view head,
                                      std::string_view tail,
                                      const std::vector<std::string>& given) {
  // Callers skip empty lists, so `given` holds at least one value. The statement still selects the
  // full skill columns; the ids come from the first one, so id has to stay in front.
  std::vector<std::string> values = Distinct(given);
  auto [sql, args] = AllOfStatement(head, tail, values);
  return QueryInts(registry, sql, args);
}

}  // namespace

Result<std::vector<Skill>> AllSkills(Registry& registry) {
  return QuerySkills(registry, std::string(kSkillColumns) + "\n\t\t FROM skills ORDER BY path");
}

Result<std::vector<Skill>> AllSkillsWithoutContent(Registry& registry) {
  // The literal '' stands in the content column's place, so the later columns keep their
  // positions.
  return QuerySkills(registry,
                     "SELECT id, path, '', COALESCE(name,''), COALESCE(description,''), "
                     "COALESCE(package_name,''), COALESCE(package_ver,''), visibility, source_type "
                     "FROM skills ORDER BY path");
}

Result<std::string> GetSkillContent(Registry& registry, const std::string& path) {
  auto stmt = Stmt::Prepare(registry, "SELECT content FROM skills WHERE path = ?");
  if (!stmt) return Forward(stmt);
  stmt->Bind(path);
  // One step is enough because path is UNIQUE. A missing path and a skill with empty content both
  // give "", so callers can't tell them apart.
  auto row = stmt->Step();
  if (!row) return Forward(row);
  if (!*row) return std::string();
  return stmt->Text(0);
}

Result<std::vector<Skill>> QueryByTopic(Registry& registry,
                                        const std::vector<std::string>& topics) {
  return QueryAllOf(registry, kByTopicHead, kByTopicTail, topics);
}

Result<std::vector<Skill>> QueryByTags(Registry& registry, const std::vector<std::string>& tags) {
  return QueryAllOf(registry, kByTagHead, kByTagTail, tags);
}

Result<std::vector<Skill>> QueryByPackage(Registry& registry, const std::string& name) {
  const Arg args[] = {std::string_view(name)};
  return QuerySkills(
      registry, std::string(kSkillColumns) + "\n\t\t FROM skills WHERE package_name = ?", args);
}

Result<std::vector<Skill>> Query(Registry& registry, const std::string& package_name,
                                 const std::vector<std::string>& topics,
                                 const std::vector<std::string>& tags) {
  // Held until return, so the filters and the final load see the same registry state even if
  // another connection commits in between.
  auto snapshot = registry.Snapshot();
  if (!snapshot) return Forward(snapshot);
  std::vector<std::vector<int64_t>> filters;
  if (!topics.empty()) {
    auto ids = AllOfIds(registry, kByTopicHead, kByTopicTail, topics);
    if (!ids) return Forward(ids);
    filters.push_back(std::move(*ids));
  }
  if (!tags.empty()) {
    auto ids = AllOfIds(registry, kByTagHead, kByTagTail, tags);
    if (!ids) return Forward(ids);
    filters.push_back(std::move(*ids));
  }
  if (!package_name.empty()) {
    const Arg args[] = {std::string_view(package_name)};
    auto ids = QueryInts(
        registry, std::string(kSkillColumns) + "\n\t\t FROM skills WHERE package_name = ?", args);
    if (!ids) return Forward(ids);
    filters.push_back(std::move(*ids));
  }
  // No filter given. A filter that matched nothing still adds an empty list, which empties the
  // intersection below.
  if (filters.empty()) return std::vector<Skill>{};

  // Intersects the lists, keeping the order of the first. Topic ids {1,2}, tag ids {1,4} and
  // package ids {1,3,4,5} leave {1}.
  std::vector<int64_t> kept = std::move(filters.front());
  for (size_t i = 1; i < filters.size(); ++i) {
    std::unordered_set<int64_t> in_filter(filters[i].begin(), filters[i].end());
    std::erase_if(kept, [&](int64_t id) { return !in_filter.contains(id); });
  }
  if (kept.empty()) return std::vector<Skill>{};
  return LoadSkillsByIds(registry, std::string(kSkillColumns) + "\n\t\t FROM skills WHERE id IN (",
                         ")", std::move(kept), /*by_path=*/false);
}

Result<std::vector<std::string>> AllTopics(Registry& registry) {
  // Topics sort by bytes, so uppercase comes before lowercase and accented initials after ASCII.
  return QueryStrings(registry, "SELECT DISTINCT topic FROM skill_topics ORDER BY topic");
}

Result<std::vector<std::string>> AllTags(Registry& registry) {
  return QueryStrings(registry, "SELECT DISTINCT tag FROM skill_tags ORDER BY tag");
}

Result<std::vector<std::string>> AllScopes(Registry& registry) {
  return QueryStrings(registry, "SELECT DISTINCT scope FROM skill_scopes ORDER BY scope");
}

Result<std::vector<PackageSummary>> AllPackages(Registry& registry) {
  auto stmt = Stmt::Prepare(registry,
                            "\n\t\tSELECT COALESCE(package_name,''), COALESCE(package_ver,''), "
                            "visibility, COUNT(*)\n"
                            "\t\tFROM skills\n"
                            "\t\tWHERE package_name IS NOT NULL\n"
                            "\t\tGROUP BY package_name, package_ver, visibility\n\t");
  if (!stmt) return Forward(stmt);
  // Keyed by (name, version), so the summaries come out sorted by name, then version, in byte
  // order.
  std::map<std::pair<std::string, std::string>, PackageSummary> summaries;
  while (true) {
    auto row = stmt->Step();
    if (!row) return Forward(row);
    if (!*row) break;
    std::string name = stmt->Text(0);
    std::string version = stmt->Text(1);
    // The key is built from copies, so `name` and `version` can still be moved into a fresh
    // summary. A NULL and an empty version are separate SQL groups but share one key here, which
    // is why the counts are added rather than assigned.
    auto [it, fresh] = summaries.try_emplace({name, version});
    PackageSummary& summary = it->second;
    if (fresh) {
      summary.name = std::move(name);
      summary.version = std::move(version);
    }
    std::string visibility = stmt->Text(2);
    // Other visibilities, such as "repo", add to neither count, yet their package is still listed,
    // with zeros if it has nothing else.
    if (visibility == "public") summary.public_count += stmt->Int(3);
    if (visibility == "private") summary.private_count += stmt->Int(3);
  }
  std::vector<PackageSummary> out;
  out.reserve(summaries.size());
  for (auto& [key, summary] : summaries) out.push_back(std::move(summary));
  return out;
}

Result<int64_t> SkillCount(Registry& registry) {
  return QueryInt(registry, "SELECT COUNT(*) FROM skills");
}

Result<int64_t> DataVersion(Registry& registry) {
  return QueryInt(registry, "PRAGMA data_version");
}

Result<int64_t> CountMissingNameOrDescription(Registry& registry) {
  // COALESCE makes NULL count as empty. A skill lacking both fields is counted once.
  return QueryInt(registry,
                  "SELECT COUNT(*) FROM skills WHERE COALESCE(name,'') = '' OR "
                  "COALESCE(description,'') = ''");
}

}  // namespace quindle::registry
