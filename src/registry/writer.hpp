#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/scope.hpp"
#include "registry/registry.hpp"
#include "registry/unmapped.hpp"

struct sqlite3_stmt;

// The one writer of the registry's content: clearing it, and inserting skills with their child
// rows and test scenarios, each statement prepared once per writer and every value bound
// without a copy. Writes go to whatever transaction the handle has open.
namespace quindle::registry {

// A scope with its classification, worked out once for all the skills that share it.
struct ClassifiedScope {
  std::string scope;
  scope::Class cls;
};

// One skill's row and child rows, by reference.
struct SkillRow {
  std::string_view path;
  std::string_view content;
  std::string_view name;
  std::string_view description;
  std::string_view package_name;
  std::string_view package_version;
  std::string_view visibility;
  std::string_view source_type;
  std::span<const std::string> topics;
  std::span<const std::string> tags;
  std::span<const ClassifiedScope> scopes;
};

// One test scenario of a skill.
struct TestScenario {
  std::string name;
  std::string prompt;
  std::vector<std::string> extra_skills;  // stored joined by ",", NULL when none
  std::vector<std::string> criteria;      // stored joined by newlines
};

class Writer {
 public:
  // Writes through `registry`, whose transaction must be open and stay open while the writer
  // lives.
  explicit Writer(Registry& registry);
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  ~Writer();

  static constexpr size_t kStatementCount = 10;

  // From now on every new skill also gets its row of the search index, from the values at
  // hand, so the index need not be filled from the stored rows afterwards. The index must be
  // empty (see ClearSearchIndex). A path stored twice leaves a row of the index behind that
  // cannot be taken out: then SearchIndexComplete turns false and the index must be rebuilt.
  void IndexForSearch() { index_for_search_ = true; }
  // Whether the search index holds exactly one row for every skill written since
  // IndexForSearch, with its values.
  bool SearchIndexComplete() const { return index_for_search_ && !search_index_broken_; }

  // Deletes every row.
  Result<void> Clear();

  // Inserts the skill, or replaces the one stored under the same path (its row and id stay,
  // its child rows are replaced); returns the row id. Fails with "inserting skill
  // <path>: <reason>" when the skill row cannot be written, with the bare database error when a
  // child row cannot.
  Result<int64_t> InsertSkill(const SkillRow& row);
  // The same for a skill as the registry reads it back.
  Result<int64_t> InsertSkill(const Skill& skill);
  // Fails with the bare database error.
  Result<void> InsertTestScenario(int64_t skill_id, const TestScenario& scenario);

 private:
  enum Which {
    kInsert,
    kUpsert,
    kTopic,
    kTag,
    kScope,
    kTest,
    kDeleteTopics,
    kDeleteTags,
    kDeleteScopes,
    kSearchRow,
  };

  Result<sqlite3_stmt*> Statement(Which which);
  // Binds the nine columns of the skill row; false when a value cannot be bound.
  bool BindSkill(sqlite3_stmt* stmt, const SkillRow& row);
  // The row id of a new row, or nullopt when the path is stored already; the error of any
  // other failure.
  Result<std::optional<int64_t>> InsertNew(const SkillRow& row);
  Result<int64_t> Upsert(const SkillRow& row);
  // Runs a bound statement to its end and resets it; the database error on failure.
  Result<void> Run(sqlite3_stmt* stmt);
  Result<void> InsertValues(Which which, int64_t id, std::span<const std::string> values);
  Result<void> InsertChildren(int64_t id, const SkillRow& row);
  Result<void> InsertSearchRow(int64_t id, const SkillRow& row);
  const std::string& IndexedAt();

  Registry& registry_;
  sqlite3_stmt* statements_[kStatementCount] = {};
  std::time_t indexed_second_ = -1;
  std::string indexed_at_;
  bool index_for_search_ = false;
  bool search_index_broken_ = false;
  std::string topics_joined_;  // reused for every search row
  std::string tags_joined_;
};

// The settings of a connection that replaces the whole content (a refresh), for as long as it
// lives. It reads without the memory map (see UnmappedReads): it touches every page of the file
// once. The page cache is sized for the bulk insert. Foreign keys are not checked: the refresh
// writes child rows only for the ids it has just been given and deletes them before their skills,
// and without the checks clearing a large registry takes half the time. The commit does not copy
// the log into the file (that copy can be made while the caller goes on, see
// BackgroundCheckpoint; else it is made on close). The handle's own settings come back afterwards.
class BulkLoad {
 public:
  // Takes effect on `registry` now; to be made before the transaction begins.
  explicit BulkLoad(Registry& registry);
  BulkLoad(const BulkLoad&) = delete;
  BulkLoad& operator=(const BulkLoad&) = delete;
  ~BulkLoad();

 private:
  Registry& registry_;
  UnmappedReads unmapped_;
  int64_t cache_size_ = 0;
  int64_t foreign_keys_ = -1;
  int64_t autocheckpoint_ = -1;
};

// One-off writes on an open transaction, each through a writer of its own: for callers that
// write a few rows (tests, fixtures, benchmarks).
Result<void> ClearTx(Transaction& tx);
// Inserts (or replaces, by path) one skill with its topics, tags and scopes; returns its id.
Result<int64_t> InsertSkillTx(Transaction& tx, const Skill& skill);
Result<void> InsertTestScenarioTx(Transaction& tx, int64_t skill_id, const TestScenario& scenario);

}  // namespace quindle::registry
