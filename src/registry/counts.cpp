// The vocabulary counted by the database: with thousands of skills, loading every record only
// to tally its lists costs a hundred times more than letting SQLite group the rows.

#include "registry/counts.hpp"

#include "registry/queries.hpp"
#include "registry/registry.hpp"
#include "registry/stmt.hpp"

namespace quindle::registry {

namespace {

// BINARY collation compares bytes, the order in which the lists are shown. Every child row
// belongs to a skill (foreign keys are on and deletes cascade), so the rows need no join,
// which would cost a lookup in the large skills table per row.
constexpr std::string_view kTopicCounts =
    "SELECT topic, COUNT(*) FROM skill_topics GROUP BY topic ORDER BY topic";
constexpr std::string_view kTagCounts =
    "SELECT tag, COUNT(*) FROM skill_tags GROUP BY tag ORDER BY tag";
// With MIN() as the only aggregate, SQLite takes the bare column package_ver from the row
// that holds the minimum: the version of the package's first skill by path.
constexpr std::string_view kPackageCounts =
    "SELECT package_name, COALESCE(package_ver,''), MIN(path), COUNT(*) FROM skills "
    "WHERE COALESCE(package_name,'') <> '' GROUP BY package_name ORDER BY package_name";

Result<std::vector<NameCount>> ReadNameCounts(Registry& registry, std::string_view sql) {
  auto stmt = Stmt::Prepare(registry, sql);
  if (!stmt) return Forward(stmt);
  std::vector<NameCount> out;
  while (true) {
    auto row = stmt->Step();
    if (!row) return Forward(row);
    if (!*row) return out;
    out.push_back({stmt->Text(0), stmt->Int(1)});
  }
}

Result<std::vector<PackageCount>> ReadPackageCounts(Registry& registry) {
  auto stmt = Stmt::Prepare(registry, kPackageCounts);
  if (!stmt) return Forward(stmt);
  std::vector<PackageCount> out;
  while (true) {
    auto row = stmt->Step();
    if (!row) return Forward(row);
    if (!*row) return out;
    out.push_back({stmt->Text(0), stmt->Text(1), stmt->Int(3)});
  }
}

}  // namespace

Result<VocabularyCounts> CountVocabulary(Registry& registry) {
  auto snapshot = registry.Snapshot();
  if (!snapshot) return Forward(snapshot);
  VocabularyCounts counts;
  auto topics = ReadNameCounts(registry, kTopicCounts);
  if (!topics) return Forward(topics);
  counts.topics = std::move(*topics);
  auto tags = ReadNameCounts(registry, kTagCounts);
  if (!tags) return Forward(tags);
  counts.tags = std::move(*tags);
  auto packages = ReadPackageCounts(registry);
  if (!packages) return Forward(packages);
  counts.packages = std::move(*packages);
  auto total = SkillCount(registry);
  if (!total) return Forward(total);
  counts.total_skills = *total;
  return counts;
}

}  // namespace quindle::registry
