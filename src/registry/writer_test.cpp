/*
 * Each test opens a registry file in its own temporary directory, writes skills or test scenarios,
 * then checks the tables with raw SQL or through the registry's reading functions. Skills mostly
 * arrive through FillRegistry, while the search tests drive a Writer directly to control when
 * indexing starts. The search tests clear the index before it is filled or marked, and compare
 * what the writer left with what a rebuild makes from the stored rows. Preconditions use ASSERT,
 * because the lines after them dereference the result.
 */
#include "registry/writer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "registry/queries.hpp"
#include "registry/search.hpp"
#include "registry/search_index.hpp"
#include "registry/test_util.hpp"

namespace quindle::registry {
namespace {

using ::testing::ElementsAre;
using testing::TempDir;
using namespace testutil;

TEST(InsertSkillTest, StoresColumnsNullsAndClassifiedScopes) {
  TempDir dir;
  Registry reg = OpenIn(dir);
  Skill repo = MakeSkill("skills/a.md", {"src\\lib\\**", "**", "src/**/*.ts"}, {"t1", "t2"}, {"x"});
  repo.name = "";
  repo.description = "";
  Skill dep = DepSkill("node_modules/pkg/skills/b.md", "pkg", "1.2.3", "public");
  auto ids = FillRegistry(reg, {repo, dep});
  ASSERT_EQ(ids.size(), 2u);

  sqlite3* db = reg.db();
  // Rows prints a real NULL as "NULL" and empty text as nothing, so this tells BindNullable's
  // columns from those bound as plain text.
  EXPECT_THAT(Rows(db,
                   "SELECT path, name, description, package_name, package_ver, visibility, "
                   "source_type FROM skills ORDER BY id"),
              ElementsAre("skills/a.md|NULL|NULL|NULL|NULL|repo|repo",
                          "node_modules/pkg/skills/b.md|name of node_modules/pkg/skills/b.md|"
                          "description of node_modules/pkg/skills/b.md|pkg|1.2.3|public|"
                          "dependency"));
  // The scope keeps its backslashes; its prefix uses "/".
  EXPECT_THAT(
      Rows(db,
           "SELECT scope, path_prefix, pattern_type FROM skill_scopes WHERE "
           "skill_id = " +
               std::to_string(ids[0]) + " ORDER BY rowid"),
      ElementsAre("src\\lib\\**|src/lib/|prefix", "**||universal", "src/**/*.ts|src/|glob"));
  EXPECT_THAT(Rows(db, "SELECT topic FROM skill_topics ORDER BY rowid"), ElementsAre("t1", "t2"));
  EXPECT_THAT(Rows(db, "SELECT tag FROM skill_tags ORDER BY rowid"), ElementsAre("x"));

  // regex_match must cover the whole string, so fractional seconds or a numeric offset instead of
  // "Z" would fail.
  const std::regex rfc3339(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z)");
  for (const std::string& at : Rows(db, "SELECT indexed_at FROM skills")) {
    EXPECT_TRUE(std::regex_match(at, rfc3339)) << at;
  }
  // Empty optional strings read back as "".
  auto skills = AllSkills(reg);
  ASSERT_TRUE(skills.has_value());
  // The listing puts the dependency first although it was inserted second, hence index 1.
  EXPECT_EQ((*skills)[1].path, "skills/a.md");
  EXPECT_EQ((*skills)[1].name, "");
  EXPECT_EQ((*skills)[1].package_name, "");
}

TEST(InsertSkillTest, ASecondSkillWithTheSamePathReplacesTheFirst) {
  TempDir dir;
  Registry reg = OpenIn(dir);
  Skill first = MakeSkill("a.md", {"src/**"}, {"old"}, {"old"});
  // The second skill has no tags, so the first one's "old" tag disappears only if the upsert path
  // deletes child rows; inserting the new ones would not remove it.
  Skill second = MakeSkill("a.md", {"lib/**"}, {"new"}, {});
  second.content = "second body";
  auto ids = FillRegistry(reg, {first, second});
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids[0], ids[1]);  // the row and its id are kept
  auto skills = AllSkills(reg);
  ASSERT_TRUE(skills.has_value());
  ASSERT_EQ(skills->size(), 1u);
  const Skill& s = (*skills)[0];
  EXPECT_EQ(s.content, "second body");
  EXPECT_THAT(s.topics, ElementsAre("new"));
  EXPECT_TRUE(s.tags.empty());
  EXPECT_THAT(s.scopes, ElementsAre("lib/**"));
}

TEST(InsertSkillTest, ClearRemovesEveryRow) {
  TempDir dir;
  Registry reg = OpenIn(dir);
  auto ids = FillRegistry(reg, {MakeSkill("a.md", {"**"}, {"t"}, {"g"})});
  {
    // A scenario row is added by hand so that skill_tests has something to lose; the block ends
    // the transaction before the next fill.
    auto tx = reg.Begin();
    ASSERT_TRUE(tx.has_value());
    ASSERT_TRUE(InsertTestScenarioTx(*tx, ids[0], {"s", "p", {}, {"c"}}).has_value());
    ASSERT_TRUE(tx->Commit().has_value());
  }
  FillRegistry(reg, {});
  for (const char* table :
       {"skills", "skill_topics", "skill_tags", "skill_scopes", "skill_tests"}) {
    EXPECT_THAT(Rows(reg.db(), std::string("SELECT COUNT(*) FROM ") + table), ElementsAre("0"))
        << table;
  }
}

// A writer that indexes as it stores must leave the index a rebuild from the rows would give,
// and must own up when a repeated path left a row it cannot take out.
TEST(SearchRowsTest, TheWriterIndexesAsARebuildDoesUnlessAPathRepeats) {
  // The stored row holds NULL for these two columns while the search row is bound with "", and
  // both must index to no words.
  Skill bare = MakeSkill("bare.md");
  bare.name = "";
  bare.description = "";
  Skill second_a = MakeSkill("a.md", {"**"}, {"later"}, {});
  second_a.name = "replaced";
  struct Case {
    std::string label;
    std::vector<Skill> skills;
    bool complete;
  };
  // The empty topic is joined as "auth", a space, nothing, a space, "api", so two spaces stand
  // between the words; the rebuild must give the same words at the same offsets.
  const std::vector<Case> cases = {
      {"lists, empty values, unicode",
       {MakeSkill("a.md", {"**"}, {"auth", "", "api"}, {"Web", "élan"}), bare,
        MakeSkill("c.md", {"**"}, {}, {"x"})},
       true},
      {"a path stored twice", {MakeSkill("a.md", {"**"}, {"first"}, {}), second_a}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    Registry reg = OpenIn(dir);
    // Gives both the tables and the index old content, so that the clearing below has something to
    // remove.
    FillRegistry(reg, {MakeSkill("old.md", {"**"}, {"stale"}, {})});
    {
      auto tx = reg.Begin();
      ASSERT_TRUE(tx.has_value());
      ASSERT_TRUE(RebuildSearchIndex(*tx).has_value());
      ASSERT_TRUE(ClearTx(*tx).has_value());
      ASSERT_TRUE(ClearSearchIndex(*tx).has_value());
      Writer writer(reg);
      // Must follow ClearSearchIndex: search rows use the skill's id as rowid, and the index has
      // to be empty when indexing starts.
      writer.IndexForSearch();
      for (const Skill& s : c.skills) ASSERT_TRUE(writer.InsertSkill(s).has_value());
      EXPECT_EQ(writer.SearchIndexComplete(), c.complete);
      // Copied now, because the rebuild below replaces the index content.
      const std::vector<std::string> written = SearchIndexWords(reg.db());
      ASSERT_TRUE(RebuildSearchIndex(*tx).has_value());
      // For the repeated path the two must differ: the upsert adds no search row, so the index
      // still has "first" where the rebuild finds "later" and "replaced".
      EXPECT_EQ(written == SearchIndexWords(reg.db()), c.complete);
      ASSERT_TRUE(tx->Commit().has_value());
    }
    // True in both cases, since the rebuild came last before the commit.
    EXPECT_TRUE(SearchIndexCurrent(reg).value_or(false));
  }
}

// Cleared for a writer that indexes as it goes, the index is current only once it is marked so.
TEST(SearchRowsTest, AClearedIndexIsCurrentOnlyOnceMarked) {
  TempDir dir;
  Registry reg = OpenIn(dir);
  FillRegistry(reg, {MakeSkill("a.md")});
  auto tx = reg.Begin();
  ASSERT_TRUE(tx.has_value());
  ASSERT_TRUE(RebuildSearchIndex(*tx).has_value());
  ASSERT_TRUE(ClearSearchIndex(*tx).has_value());
  // The fallback is the opposite of the expected value, so a failed query fails the test instead
  // of passing as "not current".
  EXPECT_FALSE(SearchIndexCurrent(reg).value_or(true));
  EXPECT_TRUE(SearchIndexWords(reg.db()).empty());
  ASSERT_TRUE(MarkSearchIndexCurrent(*tx).has_value());
  EXPECT_TRUE(SearchIndexCurrent(reg).value_or(false));
}

TEST(InsertTestScenarioTest, JoinsListsAndStoresNullForNoExtraSkills) {
  TempDir dir;
  Registry reg = OpenIn(dir);
  auto ids = FillRegistry(reg, {MakeSkill("a.md")});
  auto tx = reg.Begin();
  ASSERT_TRUE(tx.has_value());
  const TestScenario scenarios[] = {
      {"full", "do it", {"b.md", "c.md"}, {"one", "two"}},
      {"bare", "just ask", {}, {}},
  };
  for (const auto& s : scenarios) ASSERT_TRUE(InsertTestScenarioTx(*tx, ids[0], s).has_value());
  ASSERT_TRUE(tx->Commit().has_value());
  // quote() shows the criteria as an SQL literal: an empty list is stored as empty text '',
  // whereas an empty extra_skills list becomes NULL.
  EXPECT_THAT(Rows(reg.db(),
                   "SELECT skill_id, name, prompt, extra_skills, quote(criteria) FROM "
                   "skill_tests ORDER BY id"),
              ElementsAre(std::to_string(ids[0]) + "|full|do it|b.md,c.md|'one\ntwo'",
                          std::to_string(ids[0]) + "|bare|just ask|NULL|''"));
}

// Relies on the handle checking foreign keys, which a BulkLoad would switch off. The insert itself
// fails, before any commit, and the message comes back without a prefix.
TEST(InsertTestScenarioTest, FailsForASkillThatDoesNotExist) {
  TempDir dir;
  Registry reg = OpenIn(dir);
  auto tx = reg.Begin();
  ASSERT_TRUE(tx.has_value());
  auto inserted = InsertTestScenarioTx(*tx, 999, {"s", "p", {}, {"c"}});
  ASSERT_FALSE(inserted.has_value());
  EXPECT_EQ(inserted.error().message, "FOREIGN KEY constraint failed");
}

}  // namespace
}  // namespace quindle::registry
