// The search index: filled from the stored rows, and known to match them.

#include "registry/search_index.hpp"

#include <cstdint>
#include <string>
#include <unordered_map>

#include "registry/stmt.hpp"

namespace quindle::registry {

// Contentless: the index keeps the words and their counts, never a second copy of the text.
const char kSearchSchemaScript[] =
    "CREATE VIRTUAL TABLE IF NOT EXISTS skill_search USING fts5(name, description, topics, "
    "tags, content='', tokenize='porter unicode61 remove_diacritics 2');\n"
    "CREATE TABLE IF NOT EXISTS skill_search_source (stamp TEXT NOT NULL);\n";

namespace {

// Which rows an index was built from. Skill ids only grow (the table is AUTOINCREMENT), and
// every writer replaces all rows, so a write by any build moves the lowest or highest id or
// the count.
constexpr std::string_view kStampExpression =
    "(SELECT COALESCE(MIN(id),0) || ':' || COALESCE(MAX(id),0) || ':' || COUNT(*) FROM "
    "main.skills)";

// Each skill's topics (or tags) joined by spaces, read in one pass in insertion order.
Result<std::unordered_map<int64_t, std::string>> Joined(Registry& registry, std::string_view sql) {
  auto stmt = Stmt::Prepare(registry, sql);
  if (!stmt) return Forward(stmt);
  std::unordered_map<int64_t, std::string> joined;
  while (true) {
    auto row = stmt->Step();
    if (!row) return Forward(row);
    if (!*row) return joined;
    std::string& words = joined[stmt->Int(0)];
    if (!words.empty()) words += ' ';
    words += stmt->TextView(1);
  }
}

// One index row per skill. The lists are joined here rather than by a grouped SQL join, which
// sorts both child tables and costs more than the index itself.
Result<void> Fill(Registry& registry, const std::string& target) {
  auto topics = Joined(registry, "SELECT skill_id, topic FROM main.skill_topics ORDER BY rowid");
  if (!topics) return Forward(topics);
  auto tags = Joined(registry, "SELECT skill_id, tag FROM main.skill_tags ORDER BY rowid");
  if (!tags) return Forward(tags);
  auto skills = Stmt::Prepare(
      registry, "SELECT id, COALESCE(name,''), COALESCE(description,'') FROM main.skills");
  if (!skills) return Forward(skills);
  const std::string insert =
      "INSERT INTO " + target + " (rowid, name, description, topics, tags) VALUES (?, ?, ?, ?, ?)";
  while (true) {
    auto row = skills->Step();
    if (!row) return Forward(row);
    if (!*row) return {};
    const int64_t id = skills->Int(0);
    auto t = topics->find(id);
    auto g = tags->find(id);
    auto stmt = Stmt::Prepare(registry, insert);
    if (!stmt) return Forward(stmt);
    stmt->Bind(id)
        .Bind(skills->TextView(1))
        .Bind(skills->TextView(2))
        .Bind(t == topics->end() ? std::string_view() : std::string_view(t->second))
        .Bind(g == tags->end() ? std::string_view() : std::string_view(g->second));
    if (auto r = stmt->Run(); !r) return Forward(r);
  }
}

Result<bool> Current(Registry& registry, std::string_view source_table) {
  auto same = QueryInt(registry, "SELECT EXISTS (SELECT 1 FROM " + std::string(source_table) +
                                     " WHERE stamp = " + std::string(kStampExpression) + ")");
  if (!same) return Forward(same);
  return *same != 0;
}

Result<void> Empty(Registry& registry, std::string_view schema, std::string_view table,
                   std::string_view source) {
  const std::string target = std::string(schema) + "." + std::string(table);
  if (auto r = Exec(registry,
                    "INSERT INTO " + target + " (" + std::string(table) + ") VALUES('delete-all')");
      !r) {
    return Forward(r);
  }
  return Exec(registry, "DELETE FROM " + std::string(source));
}

Result<void> Stamp(Registry& registry, std::string_view source) {
  return Exec(registry, "INSERT INTO " + std::string(source) + " (stamp) SELECT " +
                            std::string(kStampExpression));
}

// Empties `schema`.`table`, fills it from the rows and records their stamp in `source`.
Result<void> Rebuild(Registry& registry, std::string_view schema, std::string_view table,
                     std::string_view source) {
  if (auto r = Empty(registry, schema, table, source); !r) return Forward(r);
  if (auto r = Fill(registry, std::string(schema) + "." + std::string(table)); !r) {
    return Forward(r);
  }
  return Stamp(registry, source);
}

}  // namespace

Result<void> RebuildSearchIndexIn(Registry& registry) {
  return Rebuild(registry, "main", kSearchTable, "main.skill_search_source");
}

Result<void> RebuildSearchIndex(Transaction& tx) {
  return RebuildSearchIndexIn(tx.registry());
}

Result<void> ClearSearchIndex(Transaction& tx) {
  return Empty(tx.registry(), "main", kSearchTable, "main.skill_search_source");
}

Result<void> MarkSearchIndexCurrent(Transaction& tx) {
  if (auto r = Exec(tx.registry(), "DELETE FROM main.skill_search_source"); !r) return Forward(r);
  return Stamp(tx.registry(), "main.skill_search_source");
}

Result<bool> SearchIndexCurrent(Registry& registry) {
  return Current(registry, "main.skill_search_source");
}

Result<void> BuildScratchSearchIndex(Registry& registry) {
  if (auto r = ExecScript(registry,
                          "CREATE VIRTUAL TABLE IF NOT EXISTS temp.skill_search_scratch USING "
                          "fts5(name, description, topics, tags, content='', tokenize='porter "
                          "unicode61 remove_diacritics 2');\n"
                          "CREATE TABLE IF NOT EXISTS temp.skill_search_scratch_source (stamp "
                          "TEXT NOT NULL);\n");
      !r) {
    return Forward(r);
  }
  auto current = Current(registry, "temp.skill_search_scratch_source");
  if (!current) return Forward(current);
  if (*current) return {};
  return Rebuild(registry, "temp", kScratchSearchTable, "temp.skill_search_scratch_source");
}

}  // namespace quindle::registry
