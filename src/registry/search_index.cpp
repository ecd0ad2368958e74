// The search index: filled from the stored rows, and known to match them.

#include <string>

#include "registry/search.hpp"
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

std::string FillStatement(std::string_view target) {
  return "INSERT INTO " + std::string(target) +
         " (rowid, name, description, topics, tags)\n"
         " SELECT s.id, COALESCE(s.name,''), COALESCE(s.description,''), COALESCE(t.v,''), "
         "COALESCE(g.v,'')\n"
         " FROM main.skills s\n"
         " LEFT JOIN (SELECT skill_id, group_concat(topic, ' ') AS v FROM main.skill_topics "
         "GROUP BY skill_id) t ON t.skill_id = s.id\n"
         " LEFT JOIN (SELECT skill_id, group_concat(tag, ' ') AS v FROM main.skill_tags GROUP "
         "BY skill_id) g ON g.skill_id = s.id";
}

Result<bool> Current(Registry& registry, std::string_view source_table) {
  auto same = QueryInt(registry, "SELECT EXISTS (SELECT 1 FROM " + std::string(source_table) +
                                     " WHERE stamp = " + std::string(kStampExpression) + ")");
  if (!same) return Forward(same);
  return *same != 0;
}

// Empties `schema`.`table`, fills it from the rows and records their stamp in `source`.
Result<void> Rebuild(Registry& registry, std::string_view schema, std::string_view table,
                     std::string_view source) {
  const std::string target = std::string(schema) + "." + std::string(table);
  if (auto r = Exec(registry,
                    "INSERT INTO " + target + " (" + std::string(table) + ") VALUES('delete-all')");
      !r) {
    return Forward(r);
  }
  if (auto r = Exec(registry, FillStatement(target)); !r) return Forward(r);
  if (auto r = Exec(registry, "DELETE FROM " + std::string(source)); !r) return Forward(r);
  return Exec(registry, "INSERT INTO " + std::string(source) + " (stamp) SELECT " +
                            std::string(kStampExpression));
}

}  // namespace

Result<void> RebuildSearchIndexIn(Registry& registry) {
  return Rebuild(registry, "main", kSearchTable, "main.skill_search_source");
}

Result<void> RebuildSearchIndex(Transaction& tx) {
  return RebuildSearchIndexIn(tx.registry());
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
