#include "registry/search.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "registry/registry.hpp"
#include "registry/search_index.hpp"
#include "registry/test_util.hpp"

namespace quindle::registry {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::TempDir;
using namespace testutil;

Skill Described(std::string path, std::string name, std::string description,
                std::vector<std::string> topics, std::vector<std::string> tags) {
  Skill s = MakeSkill(std::move(path), {"**"}, std::move(topics), std::move(tags));
  s.name = std::move(name);
  s.description = std::move(description);
  return s;
}

std::vector<Skill> RankingFixture() {
  return {
      Described("diagrams.md", "diagram-images",
                "Draw flowcharts and sequence diagrams as PNG images.", {"docs"}, {"images"}),
      Described("migrations.md", "postgres-migrations",
                "Write reversible database migrations for PostgreSQL: add, rename or drop "
                "columns safely.",
                {"database"}, {"sql"}),
      Described("pdf.md", "pdf-forms", "Fill and flatten PDF form fields with pdf-lib.",
                {"documents"}, {"pdf"}),
      Described("helm.md", "helm-charts", "Package Kubernetes apps as Helm charts.", {"deploy"},
                {"kubernetes"}),
      Described("react.md", "react-testing",
                "Test React components with Testing Library: queries, user events, async waits.",
                {"testing"}, {"react"}),
      Described("git.md", "git-commits",
                "Write conventional commit messages and split work into reviewable pull requests.",
                {"git"}, {"pr"}),
      Described("pages.md", "api-pagination", "Cursor pagination for REST list endpoints.", {"api"},
                {}),
      Described("errors.md", "error-handling", "Wrap errors with context and report them.",
                {"errors"}, {}),
  };
}

// Requests as an agent words them, and the skill that should come first.
TEST(SearchRankingTest, RequestsFindTheFittingSkillFirst) {
  TempDir dir;
  Registry reg = OpenIn(dir);
  FillRegistry(reg, RankingFixture());
  struct Case {
    std::string request;
    std::string first;  // "" when nothing should match
  };
  const Case cases[] = {
      {"add a database migration that renames a column", "migrations.md"},
      {"the PDF won't fill its form fields", "pdf.md"},
      {"helm chart", "helm.md"},  // not the skill whose description says "flowcharts"
      {"my component test fails while waiting for an async update", "react.md"},
      {"open a pull request with a good commit message", "git.md"},
      {"paginate the list endpoint", "pages.md"},
      {"report an error to the user", "errors.md"},
      {"bake a sourdough loaf", ""},
      {"a the to", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    auto ids = SearchRanked(reg, c.request);
    ASSERT_TRUE(ids.has_value()) << ids.error().message;
    auto skills = SkillsInOrder(reg, *ids);
    ASSERT_TRUE(skills.has_value()) << skills.error().message;
    if (c.first.empty()) {
      EXPECT_THAT(*skills, IsEmpty());
    } else {
      ASSERT_FALSE(skills->empty());
      EXPECT_EQ(skills->front().path, c.first);
    }
  }
}

TEST(SearchTest, ExpressionQuotesEveryTokenAndDropsWordsThatSayNothing) {
  struct Case {
    std::string search;
    std::string want;
  };
  const Case cases[] = {
      {"Helm chart", "\"helm\" OR \"chart\""},
      {"a_b 50% x", "\"a b\" OR \"50\""},  // punctuation splits words; "x" is too short
      {"NOT helm OR AND", "\"helm\""},     // operators are common words, dropped
      {"use the skill", ""},
      {"say \"hi\"*", "\"say\" OR \"hi\""},  // quotes and stars are no syntax
      {"pr, PR", "\"pr\""},
      {"%%  ,", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.search);
    EXPECT_EQ(MatchExpression(c.search), c.want);
  }
}

// The stored index answers only for the rows it was built from; rows written without it (by an
// older build) are searched through an index built in memory, never through the stale one.
TEST(SearchIndexTest, AnswersFollowTheRowsWhateverWroteThem) {
  TempDir dir;
  Registry reg = OpenIn(dir);
  FillRegistry(reg, {Described("one.md", "alpha", "first", {}, {})});
  EXPECT_FALSE(SearchIndexCurrent(reg).value_or(true));
  EXPECT_THAT(SearchRanked(reg, "alpha").value(), ElementsAre(1));
  {
    auto tx = reg.Begin();
    ASSERT_TRUE(tx.has_value());
    ASSERT_TRUE(RebuildSearchIndex(*tx).has_value());
    ASSERT_TRUE(tx->Commit().has_value());
  }
  EXPECT_TRUE(SearchIndexCurrent(reg).value_or(false));
  EXPECT_THAT(SearchRanked(reg, "alpha").value(), ElementsAre(1));

  // Another writer replaces the rows and leaves the index alone.
  FillRegistry(reg, {Described("two.md", "beta", "second", {}, {})});
  EXPECT_FALSE(SearchIndexCurrent(reg).value_or(true));
  EXPECT_THAT(SearchRanked(reg, "alpha").value(), IsEmpty());
  auto beta = QueryBySearch(reg, "beta");
  ASSERT_TRUE(beta.has_value());
  ASSERT_EQ(beta->size(), 1u);
  EXPECT_EQ(beta->front().path, "two.md");
  // A second writer's rows again, in the same process: the scratch index follows too.
  FillRegistry(reg, {Described("three.md", "gamma", "third", {}, {})});
  EXPECT_THAT(SearchRanked(reg, "beta").value(), IsEmpty());
  EXPECT_EQ(SearchRanked(reg, "gamma").value().size(), 1u);
}

// A file of the schema before the index: opening it adds the index, built from its rows.
TEST(SearchIndexTest, OpeningAVersionThreeFileBuildsTheIndex) {
  TempDir dir;
  {
    Registry reg = OpenIn(dir);
    FillRegistry(reg, {Described("one.md", "alpha", "first", {}, {})});
    ASSERT_EQ(sqlite3_exec(reg.db(),
                           "DROP TABLE skill_search; DROP TABLE skill_search_source; "
                           "PRAGMA user_version = 3;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
  }
  Registry reg = OpenIn(dir);
  EXPECT_TRUE(SearchIndexCurrent(reg).value_or(false));
  EXPECT_THAT(SearchRanked(reg, "alpha").value(), ElementsAre(1));
}

}  // namespace
}  // namespace quindle::registry
