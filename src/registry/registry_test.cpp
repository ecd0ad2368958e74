/*
 * Checks a Registry on real SQLite files in temporary directories, from opening one to sharing it
 * between handles and threads. The opening tests lay out a file through a raw connection or an
 * earlier Registry, then check the schema, version and error text that Registry::Open yields. The
 * transaction tests change data through Begin, ClearTx and InsertSkillTx and read it back with
 * AllSkills, because the end of a transaction's scope without Commit has to undo all of it. The
 * snapshot and concurrency tests put two handles on one file, and depend on write-ahead logging to
 * let readers go on beside a writer.
 */
#include "registry/registry.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "registry/queries.hpp"
#include "registry/scope_lookup.hpp"
#include "registry/test_util.hpp"

namespace quindle::registry {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::TempDir;
using namespace testutil;

// A raw connection for arranging files the way older builds or other processes left them.
class RawDb {
 public:
  // sqlite3_open creates a missing file, so a test can build a database here before Registry::Open
  // first sees it.
  explicit RawDb(const std::string& path) { sqlite3_open(path.c_str(), &db_); }
  // Tests that arrange a file hold this object in an inner block, so its connection is gone by the
  // time the registry opens the same path.
  ~RawDb() { sqlite3_close(db_); }
  sqlite3* get() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

std::vector<std::string> Columns(sqlite3* db, const std::string& table) {
  std::vector<std::string> names;
  for (const std::string& row : Rows(db, "SELECT name FROM pragma_table_info('" + table + "')")) {
    names.push_back(row);
  }
  return names;
}

std::string UserVersion(sqlite3* db) {
  return Rows(db, "PRAGMA user_version").at(0);
}

// The schema of an older build: no name/description, no scope classification.
constexpr char kVersionTwoSchema[] =
    "CREATE TABLE skills (id INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT NOT NULL UNIQUE,"
    " content TEXT NOT NULL, package_name TEXT, package_ver TEXT, visibility TEXT NOT NULL,"
    " source_type TEXT NOT NULL, indexed_at TEXT NOT NULL);"
    "CREATE TABLE skill_scopes (skill_id INTEGER NOT NULL REFERENCES skills(id) ON DELETE "
    "CASCADE, scope TEXT NOT NULL);"
    "INSERT INTO skills (path, content, visibility, source_type, indexed_at)"
    " VALUES ('old.md', 'old body', 'repo', 'repo', '2020-01-01T00:00:00Z');"
    "INSERT INTO skill_scopes VALUES (1, 'src/**');"
    "PRAGMA user_version = 2;";

// Neither a nor a/b exists beforehand, so Open has to create both levels before SQLite can create
// the file.
TEST(RegistryOpenTest, CreatesDirectoriesAndACompleteEmptySchema) {
  TempDir dir;
  auto reg = Registry::Open(dir.Path("a/b/index.db"));
  ASSERT_TRUE(reg.has_value()) << reg.error().message;
  EXPECT_EQ(reg->Path(), dir.Path("a/b/index.db"));
  sqlite3* db = reg->db();
  EXPECT_EQ(UserVersion(db), "4");
  // The journal mode is stored in the file, while foreign key enforcement belongs to the
  // connection and has to be switched on at each open. Without it, ON DELETE CASCADE on the child
  // tables would do nothing.
  EXPECT_THAT(Rows(db, "PRAGMA journal_mode"), ElementsAre("wal"));
  EXPECT_THAT(Rows(db, "PRAGMA foreign_keys"), ElementsAre("1"));
  // The filters drop SQLite's own tables and those whose names extend skill_search. The underscore
  // in LIKE stands for exactly one character, so skill_search itself, with nothing after it, stays
  // in the list.
  EXPECT_THAT(Rows(db,
                   "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                   "'sqlite%' AND name NOT LIKE 'skill_search_%' ORDER BY name"),
              ElementsAre("skill_scopes", "skill_search", "skill_tags", "skill_tests",
                          "skill_topics", "skills"));
  // The filter above also hides this table, because its name extends skill_search, so it is looked
  // up by its full name.
  EXPECT_THAT(Rows(db, "SELECT name FROM sqlite_master WHERE name = 'skill_search_source'"),
              ElementsAre("skill_search_source"));
  // The idx prefix leaves out the indexes SQLite makes itself for UNIQUE columns, whose names
  // begin with sqlite_autoindex.
  EXPECT_THAT(Rows(db,
                   "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx%' "
                   "ORDER BY name"),
              ElementsAre("idx_skill_scopes", "idx_skill_scopes_prefix", "idx_skill_tags",
                          "idx_skill_tests", "idx_skill_topics"));
  EXPECT_THAT(Columns(db, "skill_scopes"),
              ElementsAre("skill_id", "scope", "path_prefix", "pattern_type"));
  // The fallback of -1 cannot be a real count, so a failed query is not mistaken for an empty
  // registry.
  EXPECT_EQ(SkillCount(*reg).value_or(-1), 0);
}

TEST(RegistryOpenTest, ReopeningKeepsContentAndSchema) {
  TempDir dir;
  {
    Registry reg = OpenIn(dir);
    FillRegistry(reg, {MakeSkill("a.md")});
    ASSERT_TRUE(reg.Close().has_value());
    EXPECT_TRUE(reg.Close().has_value());  // closing twice is harmless
  }
  // Two rounds, because the first reopening could itself alter the file and the second would then
  // meet the result.
  for (int i = 0; i < 2; ++i) {
    Registry reg = OpenIn(dir);
    EXPECT_EQ(SkillCount(reg).value_or(-1), 1);
    EXPECT_EQ(UserVersion(reg.db()), "4");
  }
}

TEST(RegistryOpenTest, OpeningACurrentFileTakesNoWriteLock) {
  TempDir dir;
  Registry first = OpenIn(dir);
  // IMMEDIATE takes the write lock at once, where a plain BEGIN would wait for the first write and
  // leave nothing for the second handle to run into.
  Sql(first.db(), "BEGIN IMMEDIATE");
  // A migration would wait for the lock and then fail; a current file needs none.
  auto second = Registry::Open(dir.Path("index.db"));
  ASSERT_TRUE(second.has_value()) << second.error().message;
  Sql(first.db(), "ROLLBACK");
}

TEST(RegistryOpenTest, MigratesAVersionTwoFile) {
  TempDir dir;
  {
    RawDb raw(dir.Path("index.db"));
    Sql(raw.get(), kVersionTwoSchema);
  }
  Registry reg = OpenIn(dir);
  sqlite3* db = reg.db();
  EXPECT_EQ(UserVersion(db), "4");
  EXPECT_THAT(Columns(db, "skill_scopes"),
              ElementsAre("skill_id", "scope", "path_prefix", "pattern_type"));
  // A superset check, since the table keeps its older columns beside the two that the migration
  // adds.
  EXPECT_THAT(Columns(db, "skills"), ::testing::IsSupersetOf({"name", "description"}));
  EXPECT_THAT(Rows(db, "SELECT name FROM sqlite_master WHERE name = 'idx_skill_scopes_prefix'"),
              ElementsAre("idx_skill_scopes_prefix"));
  // The old scope row reads as an unclassified glob until the next refresh...
  EXPECT_THAT(Rows(db, "SELECT scope, path_prefix, pattern_type FROM skill_scopes"),
              ElementsAre("src/**||glob"));
  // ...and is matched by the glob rules alone meanwhile.
  auto found = QueryByPath(reg, "src/a.ts");
  ASSERT_TRUE(found.has_value()) << found.error().message;
  ASSERT_EQ(found->size(), 1u);
  // The old row was stored before the column existed, and must load with an empty name instead of
  // failing.
  EXPECT_EQ((*found)[0].name, "");
  EXPECT_EQ((*found)[0].content, "old body");
}

TEST(RegistryOpenTest, VersionOneWithEveryColumnStillGainsTheIndexAndVersion) {
  TempDir dir;
  {
    Registry reg = OpenIn(dir);
    // Leaves the columns of the current schema in place under an old version number. SQLite
    // refuses to add a column twice, so the migration has to notice the existing ones and still go
    // on to the index and the version.
    Sql(reg.db(), "DROP INDEX idx_skill_scopes_prefix; PRAGMA user_version = 1;");
  }
  Registry reg = OpenIn(dir);
  EXPECT_EQ(UserVersion(reg.db()), "4");
  EXPECT_EQ(Rows(reg.db(),
                 "SELECT name FROM sqlite_master WHERE name = "
                 "'idx_skill_scopes_prefix'")
                .size(),
            1u);
}

TEST(RegistryOpenTest, LeavesANewerFileAlone) {
  TempDir dir;
  {
    RawDb raw(dir.Path("index.db"));
    Sql(raw.get(), kVersionTwoSchema);
    // Overrides the 2 set by the script. The tables keep their old shape, so any migration step
    // that ran in spite of the higher number would show as an extra column or index.
    Sql(raw.get(), "PRAGMA user_version = 5;");
  }
  Registry reg = OpenIn(dir);
  EXPECT_EQ(UserVersion(reg.db()), "5");
  EXPECT_THAT(Columns(reg.db(), "skill_scopes"), ElementsAre("skill_id", "scope"));
  EXPECT_TRUE(
      Rows(reg.db(), "SELECT name FROM sqlite_master WHERE name = 'idx_skill_scopes_prefix'")
          .empty());
}

TEST(RegistryOpenTest, AFailedMigrationLeavesTheFileAsItWas) {
  TempDir dir;
  {
    // A "skills" view cannot gain a column, so the migration fails after it has already
    // added the scope columns; those must be rolled back with it.
    RawDb raw(dir.Path("index.db"));
    Sql(raw.get(),
        "CREATE TABLE t (id INTEGER);"
        "CREATE VIEW skills AS SELECT id FROM t;"
        "CREATE TABLE skill_scopes (skill_id INTEGER NOT NULL, scope TEXT NOT NULL);"
        "PRAGMA user_version = 2;");
  }
  auto reg = Registry::Open(dir.Path("index.db"));
  ASSERT_FALSE(reg.has_value());
  // Each layer puts its own context before SQLite's text: the migration first, then the step that
  // failed.
  EXPECT_EQ(reg.error().message,
            "migrating schema: adding name column: Cannot add a column to a view");
  // A fresh raw connection reads what is really in the file; opening it through Registry would
  // start the migration again.
  RawDb raw(dir.Path("index.db"));
  EXPECT_EQ(UserVersion(raw.get()), "2");
  EXPECT_THAT(Columns(raw.get(), "skill_scopes"), ElementsAre("skill_id", "scope"));
  EXPECT_TRUE(
      Rows(raw.get(), "SELECT name FROM sqlite_master WHERE name = 'idx_skill_scopes_prefix'")
          .empty());
}

TEST(RegistryOpenTest, RefusesAFileThatIsNoDatabaseAndLeavesItUntouched) {
  TempDir dir;
  std::string text;
  // The text comes to 4690 bytes, more than one page of SQLite's default 4096, so the file cannot
  // pass for an empty database.
  for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + " of a text file\n";
  dir.Write(".quindle/index.db", text);
  auto reg = Registry::Open(dir.Path(".quindle/index.db"));
  ASSERT_FALSE(reg.has_value());
  EXPECT_EQ(reg.error().message, "file is not a database");
  EXPECT_EQ(dir.Read(".quindle/index.db"), text);
  // Switching to write-ahead logging could leave this file behind, so its absence shows that the
  // refusal came without side effects.
  EXPECT_FALSE(dir.Exists(".quindle/index.db-wal"));
}

TEST(RegistryOpenTest, ReportsADirectoryThatCannotBeCreated) {
  TempDir dir;
  dir.Write("blocker", "a file where a directory should be");
  // The path needs blocker to be a directory, but a regular file has that name. Just the start of
  // the message is compared, as the rest is the system's own wording.
  auto reg = Registry::Open(dir.Path("blocker/index.db"));
  ASSERT_FALSE(reg.has_value());
  EXPECT_THAT(reg.error().message, ::testing::StartsWith("creating registry directory: "));
}

TEST(RegistryOpenTest, ReportsADatabaseThatCannotBeOpened) {
  TempDir dir;
  dir.Mkdir("index.db");  // a directory in the file's place
  // The parent directory exists, so the directory step passes and the error comes from SQLite
  // itself.
  auto reg = Registry::Open(dir.Path("index.db"));
  ASSERT_FALSE(reg.has_value());
  EXPECT_EQ(reg.error().message, "unable to open database file");
}

TEST(RegistryTest, ClosedHandleFailsCleanly) {
  TempDir dir;
  Registry reg = OpenIn(dir);
  ASSERT_TRUE(reg.Close().has_value());
  auto skills = AllSkills(reg);
  ASSERT_FALSE(skills.has_value());
  EXPECT_EQ(skills.error().message, "registry is closed");
  EXPECT_FALSE(SkillCount(reg).has_value());
  EXPECT_FALSE(reg.Begin().has_value());
}

// Also on a scratch registry, which writes without a write-ahead log.
TEST(TransactionTest, RollsBackUnlessCommitted) {
  for (bool scratch : {false, true}) {
    SCOPED_TRACE(scratch ? "scratch" : "registry");
    TempDir dir;
    Registry reg = OpenIn(dir);
    if (scratch) {
      ASSERT_TRUE(reg.UseAsScratch().has_value());
    }
    FillRegistry(reg, {MakeSkill("kept.md")});
    // A write in write-ahead mode leaves the -wal file beside the database while the handle is
    // open. Open turns that mode on, so its absence for a scratch registry shows that UseAsScratch
    // turned it off again.
    EXPECT_EQ(std::filesystem::exists(dir.Path("index.db-wal")), !scratch);
    {
      auto tx = reg.Begin();
      ASSERT_TRUE(tx.has_value());
      // Clearing first makes the rollback restore kept.md as well as discard dropped.md, so both
      // deletes and inserts are covered.
      ASSERT_TRUE(ClearTx(*tx).has_value());
      ASSERT_TRUE(InsertSkillTx(*tx, MakeSkill("dropped.md")).has_value());
    }  // no Commit: rolled back
    EXPECT_THAT(Paths(AllSkills(reg).value()), ElementsAre("kept.md"));

    auto tx = reg.Begin();
    ASSERT_TRUE(tx.has_value());
    ASSERT_TRUE(InsertSkillTx(*tx, MakeSkill("added.md")).has_value());
    ASSERT_TRUE(tx->Commit().has_value());
    // The first Commit ended the transaction, and a second one must report an error instead of
    // passing silently.
    EXPECT_FALSE(tx->Commit().has_value());
    EXPECT_THAT(Paths(AllSkills(reg).value()), ElementsAre("added.md", "kept.md"));
    // The handle is free for a new transaction once the last one ended.
    auto again = reg.Begin();
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(again->Rollback().has_value());
  }
}

TEST(TransactionTest, AFailingInsertRollsEverythingBack) {
  TempDir dir;
  Registry reg = OpenIn(dir);
  FillRegistry(reg, {MakeSkill("a.md", {"**"}, {"t"}), MakeSkill("b.md")});
  // RAISE(ABORT) undoes just the failing statement and leaves the transaction open. The earlier
  // clearing and the insert of new.md are therefore still pending, and have to be undone by the
  // end of the transaction's scope.
  Sql(reg.db(),
      "CREATE TRIGGER refuse BEFORE INSERT ON skill_topics WHEN NEW.topic = 'bad' "
      "BEGIN SELECT RAISE(ABORT, 'refused topic'); END;"
      "CREATE TRIGGER refuse_path BEFORE INSERT ON skills WHEN NEW.path = 'bad.md' "
      "BEGIN SELECT RAISE(ABORT, 'refused path'); END;");
  struct Case {
    Skill skill;
    std::string want;
  };
  const Case cases[] = {
      {MakeSkill("c.md", {"**"}, {"ok", "bad"}), "refused topic"},  // child rows: unwrapped
      {MakeSkill("bad.md"), "inserting skill bad.md: refused path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    {
      auto tx = reg.Begin();
      ASSERT_TRUE(tx.has_value());
      ASSERT_TRUE(ClearTx(*tx).has_value());
      ASSERT_TRUE(InsertSkillTx(*tx, MakeSkill("new.md")).has_value());
      auto id = InsertSkillTx(*tx, c.skill);
      ASSERT_FALSE(id.has_value());
      EXPECT_EQ(id.error().message, c.want);
    }
    auto skills = AllSkills(reg);
    ASSERT_TRUE(skills.has_value());
    EXPECT_THAT(Paths(*skills), ElementsAre("a.md", "b.md"));
    // The topic lives in a child table, so this shows that the child rows removed by ClearTx came
    // back with the skills.
    EXPECT_THAT((*skills)[0].topics, ElementsAre("t"));
  }
}

TEST(ReadSnapshotTest, HoldsOneViewAcrossStatementsAndNests) {
  TempDir dir;
  Registry reader = OpenIn(dir);
  Registry writer = OpenIn(dir);
  FillRegistry(writer, {MakeSkill("a.md")});
  {
    auto outer = reader.Snapshot();
    ASSERT_TRUE(outer.has_value()) << outer.error().message;
    // The view is taken when the snapshot begins, not at its first lookup.
    FillRegistry(writer, {MakeSkill("a.md"), MakeSkill("b.md")});  // committed by another handle
    // Two skills are committed by now, but the reader keeps the view it had when the snapshot
    // began.
    EXPECT_EQ(SkillCount(reader).value_or(-1), 1);
    {
      auto inner = reader.Snapshot();
      ASSERT_TRUE(inner.has_value());
      EXPECT_EQ(AllSkills(reader).value().size(), 1u);
    }
    // The inner snapshot ending did not end the outer one.
    EXPECT_EQ(SkillCount(reader).value_or(-1), 1);
  }
  EXPECT_EQ(SkillCount(reader).value_or(-1), 2);
}

// SQLite refuses a BEGIN inside an open transaction, so Snapshot has to join the one in progress,
// and its end must leave that one open. The lookup then sees the uncommitted pending.md.
TEST(ReadSnapshotTest, IsANoOpInsideAWriteTransaction) {
  TempDir dir;
  Registry reg = OpenIn(dir);
  auto tx = reg.Begin();
  ASSERT_TRUE(tx.has_value());
  ASSERT_TRUE(InsertSkillTx(*tx, MakeSkill("pending.md")).has_value());
  {
    auto snapshot = reg.Snapshot();
    ASSERT_TRUE(snapshot.has_value()) << snapshot.error().message;
    EXPECT_THAT(Paths(AllSkills(reg).value()), ElementsAre("pending.md"));
  }
  // The snapshot did not end the write transaction.
  ASSERT_TRUE(tx->Commit().has_value());
  EXPECT_EQ(SkillCount(reg).value_or(-1), 1);
}

TEST(ConcurrencyTest, AWriterLockedOutFailsAfterTheBusyTimeoutAndChangesNothing) {
  TempDir dir;
  Registry reg = OpenIn(dir);
  FillRegistry(reg, {MakeSkill("a.md"), MakeSkill("b.md")});
  Registry other = OpenIn(dir);
  Sql(other.db(), "BEGIN IMMEDIATE");

  // Reading still works while the other handle holds the write lock.
  EXPECT_EQ(SkillCount(reg).value_or(-1), 2);
  {
    // Begin succeeds although the other handle holds the write lock; the conflict appears at the
    // first write, in ClearTx.
    auto tx = reg.Begin();
    ASSERT_TRUE(tx.has_value());
    auto cleared = ClearTx(*tx);  // waits up to the busy timeout (5 s)
    ASSERT_FALSE(cleared.has_value());
    EXPECT_EQ(cleared.error().message, "database is locked");
  }
  Sql(other.db(), "ROLLBACK");
  EXPECT_THAT(Paths(AllSkills(reg).value()), ElementsAre("a.md", "b.md"));
}

// Builds generation `g`: every skill says which generation it belongs to in its body, topic,
// tag and scope, so a reader can tell a mix of two generations from a whole one.
std::vector<Skill> Generation(int g, int count) {
  std::vector<Skill> skills;
  std::string tag = "gen" + std::to_string(g);
  for (int i = 0; i < count; ++i) {
    Skill s = MakeSkill("s" + std::to_string(i) + ".md", {"src/" + tag + "/**"}, {tag}, {tag});
    s.content = tag;
    skills.push_back(s);
  }
  return skills;
}

TEST(ConcurrencyTest, ReadersSeeWholeGenerationsWhileAWriterReplacesThem) {
  constexpr int kSkills = 40;
  constexpr int kGenerations = 40;
  TempDir dir;
  Registry writer = OpenIn(dir);
  FillRegistry(writer, Generation(0, kSkills));

  std::atomic<bool> done{false};
  std::atomic<int> errors{0}, mixed{0}, reads{0};
  std::thread reader_thread([&] {
    auto reader = Registry::Open(dir.Path("index.db"));
    if (!reader) {
      ++errors;
      return;
    }
    // The snapshot is declared first, so the count and the list are read from the same view and it
    // ends after both.
    auto check = [&] {
      auto snapshot = reader->Snapshot();
      auto count = SkillCount(*reader);
      auto skills = AllSkills(*reader);
      if (!snapshot || !count || !skills) {
        ++errors;
        return;
      }
      ++reads;
      // The size is tested before the loop. An empty list is already not whole, and the loop body
      // that calls front() does not run for it.
      bool whole = static_cast<int>(skills->size()) == kSkills && *count == kSkills;
      for (const Skill& s : *skills) {
        // Each skill is compared with its own body, then with the first skill's. A body of gen3
        // with a tag of gen4 fails the first test; a whole gen4 skill after a gen3 one fails the
        // second.
        const std::string& g = s.content;
        whole = whole && s.topics == std::vector<std::string>{g} &&
                s.tags == std::vector<std::string>{g} &&
                s.scopes == std::vector<std::string>{"src/" + g + "/**"} &&
                g == skills->front().content;
      }
      if (!whole) ++mixed;
    };
    while (!done) check();
    // One more check after the flag is set, so a reader that starts after the writer has finished
    // still counts a read.
    check();
  });
  for (int g = 1; g <= kGenerations; ++g) FillRegistry(writer, Generation(g, kSkills));
  // Has to be set before the join, since the reader loops until it sees the flag.
  done = true;
  reader_thread.join();
  EXPECT_EQ(errors.load(), 0);
  EXPECT_EQ(mixed.load(), 0);
  EXPECT_GT(reads.load(), 0);
}

}  // namespace
}  // namespace quindle::registry
