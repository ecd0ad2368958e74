#include "registry/writer.hpp"

#include <sqlite3.h>

#include <iterator>

#include "base/text.hpp"
#include "registry/stmt.hpp"

namespace quindle::registry {

namespace {

constexpr char kClearScript[] =
    "\n\t\tDELETE FROM skill_tests;\n\t\tDELETE FROM skill_scopes;\n\t\tDELETE FROM skill_tags;"
    "\n\t\tDELETE FROM skill_topics;\n\t\tDELETE FROM skills;\n\t";

constexpr std::string_view kUpsertSkillSql =
    "INSERT INTO skills (path, content, name, description, package_name, package_ver, "
    "visibility, source_type, indexed_at)\n"
    "\t\t VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
    "\t\t ON CONFLICT(path) DO UPDATE SET\n"
    "\t\t\tcontent=excluded.content,\n"
    "\t\t\tname=excluded.name,\n"
    "\t\t\tdescription=excluded.description,\n"
    "\t\t\tpackage_name=excluded.package_name,\n"
    "\t\t\tpackage_ver=excluded.package_ver,\n"
    "\t\t\tvisibility=excluded.visibility,\n"
    "\t\t\tsource_type=excluded.source_type,\n"
    "\t\t\tindexed_at=excluded.indexed_at\n"
    "\t\t RETURNING id";
// The same row without the upsert, for a path this refresh has not stored yet: no conflict
// clause and no RETURNING, which costs SQLite an extra table per statement.
constexpr std::string_view kInsertSkillSql =
    "INSERT INTO skills (path, content, name, description, package_name, package_ver, "
    "visibility, source_type, indexed_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kInsertTopicSql =
    "INSERT INTO skill_topics (skill_id, topic) VALUES (?, ?)";
constexpr std::string_view kInsertTagSql = "INSERT INTO skill_tags (skill_id, tag) VALUES (?, ?)";
constexpr std::string_view kInsertScopeSql =
    "INSERT INTO skill_scopes (skill_id, scope, path_prefix, pattern_type) VALUES (?, ?, ?, ?)";
constexpr std::string_view kInsertTestSql =
    "INSERT INTO skill_tests (skill_id, name, prompt, extra_skills, criteria) VALUES (?, ?, ?, "
    "?, ?)";
constexpr std::string_view kDeleteChildSql[] = {"DELETE FROM skill_topics WHERE skill_id = ?",
                                                "DELETE FROM skill_tags WHERE skill_id = ?",
                                                "DELETE FROM skill_scopes WHERE skill_id = ?"};

// Topics and tags are indexed joined by spaces, as the rebuild of the index joins them.
constexpr std::string_view kInsertSearchRowSql =
    "INSERT INTO skill_search (rowid, name, description, topics, tags) VALUES (?, ?, ?, ?, ?)";

// The page cache of the writing connection during a bulk load (in KiB, as SQLite counts a
// negative cache_size): larger than the default, so the index pages that every insert touches
// stay in memory, and small enough to keep the refresh's memory flat.
constexpr int kBulkLoadCacheKiB = 16 * 1024;

// By Writer::Which.
constexpr std::string_view kSql[] = {
    kInsertSkillSql,    kUpsertSkillSql,     kInsertTopicSql,    kInsertTagSql,
    kInsertScopeSql,    kInsertTestSql,      kDeleteChildSql[0], kDeleteChildSql[1],
    kDeleteChildSql[2], kInsertSearchRowSql,
};
static_assert(std::size(kSql) == Writer::kStatementCount);

// Binds text that outlives the statement's step; an empty value is still text, never NULL.
int BindText(sqlite3_stmt* stmt, int index, std::string_view value) {
  return sqlite3_bind_text64(stmt, index, value.empty() ? "" : value.data(), value.size(),
                             SQLITE_STATIC, SQLITE_UTF8);
}

// An empty optional value is stored as NULL.
int BindNullable(sqlite3_stmt* stmt, int index, std::string_view value) {
  return value.empty() ? sqlite3_bind_null(stmt, index) : BindText(stmt, index, value);
}

// The current time in UTC as RFC 3339 with whole seconds: "2024-05-01T12:00:00Z".
std::string FormatIndexedAt(std::time_t when) {
  std::tm utc{};
  gmtime_r(&when, &utc);
  char buf[32];
  size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return std::string(buf, n);
}

}  // namespace

Writer::Writer(Registry& registry) : registry_(registry) {}

Writer::~Writer() {
  for (sqlite3_stmt* stmt : statements_) sqlite3_finalize(stmt);
}

Result<void> Writer::Clear() {
  return ExecScript(registry_, kClearScript);
}

Result<sqlite3_stmt*> Writer::Statement(Which which) {
  if (statements_[which] != nullptr) return statements_[which];
  sqlite3* db = registry_.db();
  if (db == nullptr) return Fail("registry is closed");
  const std::string_view sql = kSql[which];
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                         &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return Fail(sqlite3_errmsg(db));
  }
  statements_[which] = stmt;
  return stmt;
}

Result<void> Writer::Run(sqlite3_stmt* stmt) {
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
  }
  if (rc == SQLITE_DONE) {
    sqlite3_reset(stmt);
    return {};
  }
  // The message belongs to the failed step; read it before the reset could replace it.
  Error error{sqlite3_errmsg(registry_.db())};
  sqlite3_reset(stmt);
  return std::unexpected(error);
}

const std::string& Writer::IndexedAt() {
  // Formatting the time for every one of many thousand rows would cost more than the clock.
  const std::time_t now = std::time(nullptr);
  if (now != indexed_second_) {
    indexed_second_ = now;
    indexed_at_ = FormatIndexedAt(now);
  }
  return indexed_at_;
}

bool Writer::BindSkill(sqlite3_stmt* stmt, const SkillRow& row) {
  int rc = BindText(stmt, 1, row.path);
  if (rc == SQLITE_OK) rc = BindText(stmt, 2, row.content);
  if (rc == SQLITE_OK) rc = BindNullable(stmt, 3, row.name);
  if (rc == SQLITE_OK) rc = BindNullable(stmt, 4, row.description);
  if (rc == SQLITE_OK) rc = BindNullable(stmt, 5, row.package_name);
  if (rc == SQLITE_OK) rc = BindNullable(stmt, 6, row.package_version);
  if (rc == SQLITE_OK) rc = BindText(stmt, 7, row.visibility);
  if (rc == SQLITE_OK) rc = BindText(stmt, 8, row.source_type);
  if (rc == SQLITE_OK) rc = BindText(stmt, 9, IndexedAt());
  return rc == SQLITE_OK;
}

Result<std::optional<int64_t>> Writer::InsertNew(const SkillRow& row) {
  auto insert = Statement(kInsert);
  if (!insert) return Forward(insert);
  sqlite3_stmt* stmt = *insert;
  sqlite3* db = registry_.db();
  if (!BindSkill(stmt, row)) return Fail(sqlite3_errmsg(db));
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_DONE) {
    sqlite3_reset(stmt);
    return sqlite3_last_insert_rowid(db);
  }
  Error error{sqlite3_errmsg(db)};
  const int extended = sqlite3_extended_errcode(db);
  sqlite3_reset(stmt);
  // Only the statement failed; the transaction goes on, and the upsert takes the row.
  if (extended == SQLITE_CONSTRAINT_UNIQUE) return std::optional<int64_t>();
  return std::unexpected(error);
}

Result<int64_t> Writer::Upsert(const SkillRow& row) {
  auto upsert = Statement(kUpsert);
  if (!upsert) return Forward(upsert);
  sqlite3_stmt* stmt = *upsert;
  if (!BindSkill(stmt, row)) return Fail(sqlite3_errmsg(registry_.db()));
  // RETURNING makes every change in the first step; the row only carries the id.
  const int rc = sqlite3_step(stmt);
  if (rc != SQLITE_ROW) {
    Error error{rc == SQLITE_DONE ? "no row id returned" : sqlite3_errmsg(registry_.db())};
    sqlite3_reset(stmt);
    return std::unexpected(error);
  }
  const int64_t id = sqlite3_column_int64(stmt, 0);
  if (auto done = Run(stmt); !done) return Forward(done);
  return id;
}

Result<int64_t> Writer::InsertSkill(const SkillRow& row) {
  const auto context = [&] { return "inserting skill " + std::string(row.path); };
  // Almost every path is new to this refresh, and a plain insert is the cheaper statement; a
  // path stored before (a file that both a rule and a package give) takes the upsert.
  auto inserted = InsertNew(row);
  if (!inserted) return Wrapped(inserted, context());
  int64_t id = 0;
  if (*inserted) {
    id = **inserted;
  } else {
    auto upserted = Upsert(row);
    if (!upserted) return Wrapped(upserted, context());
    id = *upserted;
    // The index keeps the first skill's words under this id.
    if (index_for_search_) search_index_broken_ = true;
    // The stored row keeps its id and gets the new skill's child rows instead of its own.
    for (Which which : {kDeleteTopics, kDeleteTags, kDeleteScopes}) {
      auto del = Statement(which);
      if (!del) return Forward(del);
      sqlite3_bind_int64(*del, 1, id);
      if (auto done = Run(*del); !done) return Forward(done);
    }
  }
  if (auto done = InsertChildren(id, row); !done) return Forward(done);
  if (index_for_search_ && *inserted) {
    if (auto done = InsertSearchRow(id, row); !done) return Forward(done);
  }
  return id;
}

Result<void> Writer::InsertSearchRow(int64_t id, const SkillRow& row) {
  auto stmt = Statement(kSearchRow);
  if (!stmt) return Forward(stmt);
  auto join = [](std::string& out, std::span<const std::string> values) {
    out.clear();
    for (const std::string& v : values) {
      if (!out.empty()) out += ' ';
      out += v;
    }
  };
  join(topics_joined_, row.topics);
  join(tags_joined_, row.tags);
  sqlite3_bind_int64(*stmt, 1, id);
  int rc = BindText(*stmt, 2, row.name);
  if (rc == SQLITE_OK) rc = BindText(*stmt, 3, row.description);
  if (rc == SQLITE_OK) rc = BindText(*stmt, 4, topics_joined_);
  if (rc == SQLITE_OK) rc = BindText(*stmt, 5, tags_joined_);
  if (rc != SQLITE_OK) return Fail(sqlite3_errmsg(registry_.db()));
  return Run(*stmt);
}

Result<void> Writer::InsertValues(Which which, int64_t id, std::span<const std::string> values) {
  if (values.empty()) return {};
  auto stmt = Statement(which);
  if (!stmt) return Forward(stmt);
  for (const std::string& value : values) {
    sqlite3_bind_int64(*stmt, 1, id);
    if (BindText(*stmt, 2, value) != SQLITE_OK) return Fail(sqlite3_errmsg(registry_.db()));
    if (auto done = Run(*stmt); !done) return done;
  }
  return {};
}

Result<void> Writer::InsertChildren(int64_t id, const SkillRow& row) {
  if (auto done = InsertValues(kTopic, id, row.topics); !done) return done;
  if (auto done = InsertValues(kTag, id, row.tags); !done) return done;
  if (row.scopes.empty()) return {};
  auto stmt = Statement(kScope);
  if (!stmt) return Forward(stmt);
  for (const ClassifiedScope& s : row.scopes) {
    sqlite3_bind_int64(*stmt, 1, id);
    int rc = BindText(*stmt, 2, s.scope);
    if (rc == SQLITE_OK) rc = BindText(*stmt, 3, s.cls.path_prefix);
    if (rc == SQLITE_OK) rc = BindText(*stmt, 4, scope::KindName(s.cls.kind));
    if (rc != SQLITE_OK) return Fail(sqlite3_errmsg(registry_.db()));
    if (auto done = Run(*stmt); !done) return done;
  }
  return {};
}

Result<void> Writer::InsertTestScenario(int64_t skill_id, const TestScenario& scenario) {
  auto stmt = Statement(kTest);
  if (!stmt) return Forward(stmt);
  const std::string extra = text::Join(scenario.extra_skills, ",");
  const std::string criteria = text::Join(scenario.criteria, "\n");
  sqlite3_bind_int64(*stmt, 1, skill_id);
  int rc = BindText(*stmt, 2, scenario.name);
  if (rc == SQLITE_OK) rc = BindText(*stmt, 3, scenario.prompt);
  if (rc == SQLITE_OK) rc = BindNullable(*stmt, 4, extra);
  if (rc == SQLITE_OK) rc = BindText(*stmt, 5, criteria);
  if (rc != SQLITE_OK) return Fail(sqlite3_errmsg(registry_.db()));
  return Run(*stmt);
}

BulkLoad::BulkLoad(Registry& registry) : registry_(registry), unmapped_(registry) {
  cache_size_ = QueryInt(registry_, "PRAGMA cache_size").value_or(0);
  foreign_keys_ = QueryInt(registry_, "PRAGMA foreign_keys").value_or(-1);
  (void)Exec(registry_, "PRAGMA cache_size = " + std::to_string(-kBulkLoadCacheKiB));
  autocheckpoint_ = QueryInt(registry_, "PRAGMA wal_autocheckpoint").value_or(-1);
  (void)Exec(registry_, "PRAGMA wal_autocheckpoint = 0");
  // Takes effect only outside a transaction, so this comes before the transaction's BEGIN.
  (void)Exec(registry_, "PRAGMA foreign_keys = OFF");
}

BulkLoad::~BulkLoad() {
  if (autocheckpoint_ >= 0) {
    (void)Exec(registry_, "PRAGMA wal_autocheckpoint = " + std::to_string(autocheckpoint_));
  }
  if (foreign_keys_ >= 0) {
    (void)Exec(registry_, "PRAGMA foreign_keys = " + std::to_string(foreign_keys_));
  }
  if (cache_size_ != 0) (void)Exec(registry_, "PRAGMA cache_size = " + std::to_string(cache_size_));
}

Result<void> ClearTx(Transaction& tx) {
  return Writer(tx.registry()).Clear();
}

Result<int64_t> InsertSkillTx(Transaction& tx, const Skill& skill) {
  return Writer(tx.registry()).InsertSkill(skill);
}

Result<int64_t> Writer::InsertSkill(const Skill& skill) {
  std::vector<ClassifiedScope> scopes;
  scopes.reserve(skill.scopes.size());
  for (const std::string& s : skill.scopes) scopes.push_back({s, scope::Classify(s)});
  return InsertSkill(SkillRow{.path = skill.path,
                              .content = skill.content,
                              .name = skill.name,
                              .description = skill.description,
                              .package_name = skill.package_name,
                              .package_version = skill.package_version,
                              .visibility = skill.visibility,
                              .source_type = skill.source_type,
                              .topics = skill.topics,
                              .tags = skill.tags,
                              .scopes = scopes});
}

Result<void> InsertTestScenarioTx(Transaction& tx, int64_t skill_id, const TestScenario& scenario) {
  return Writer(tx.registry()).InsertTestScenario(skill_id, scenario);
}

}  // namespace quindle::registry
