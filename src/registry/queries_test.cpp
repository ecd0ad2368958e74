#include "registry/queries.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "registry/counts.hpp"
#include "registry/loader.hpp"
#include "registry/registry.hpp"
#include "registry/scope_lookup.hpp"
#include "registry/search.hpp"
#include "registry/test_util.hpp"

namespace quindle::registry {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::TempDir;
using namespace testutil;

// Five skills inserted out of path order, so that "natural order" (insertion) and "by path"
// differ: c, a, e, b, d.
class QueriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Skill a = MakeSkill("a.md", {"**"}, {"auth", "api"}, {"security"});
    a.name = "OAuth helper";
    a.description = "Handles tokens";
    a.content = "bodyonly text";
    Skill b = DepSkill("b.md", "lib", "1.0.0", "public");
    b.topics = {"auth"};
    b.tags = {"security", "web"};
    b.name = "Login";
    b.description = "50% faster";
    b.scopes = {"src/**"};
    Skill c = DepSkill("c.md", "lib", "1.0.0", "private");
    c.topics = {"api"};
    c.tags = {"web"};
    c.name = "a_b thing";
    c.description = "";
    Skill d = DepSkill("d.md", "lib", "1.10.0", "public");
    d.name = "Élan";
    d.description = "axb and 5 percent";
    Skill e = DepSkill("e.md", "lib", "1.2.0", "public");
    e.name = "Zed";
    e.description = "";
    e.topics = {"élan"};
    e.tags = {"Web"};
    FillRegistry(reg_, {c, a, e, b, d});
  }

  TempDir dir_;
  Registry reg_ = OpenIn(dir_);
};

TEST_F(QueriesTest, AllSkillsAreOrderedByPathWithTheirLists) {
  auto skills = AllSkills(reg_);
  ASSERT_TRUE(skills.has_value()) << skills.error().message;
  EXPECT_THAT(Paths(*skills), ElementsAre("a.md", "b.md", "c.md", "d.md", "e.md"));
  const Skill& a = (*skills)[0];
  EXPECT_EQ(a.content, "bodyonly text");
  EXPECT_EQ(a.visibility, "repo");
  EXPECT_THAT(a.topics, ElementsAre("auth", "api"));  // frontmatter order, not sorted
  EXPECT_THAT(a.tags, ElementsAre("security"));
  EXPECT_THAT(a.scopes, ElementsAre("**"));
  EXPECT_EQ((*skills)[1].package_version, "1.0.0");
  EXPECT_EQ((*skills)[1].source_type, "dependency");
}

TEST_F(QueriesTest, TheListingWithoutContentHoldsEverythingElse) {
  auto skills = AllSkills(reg_);
  ASSERT_TRUE(skills.has_value()) << skills.error().message;
  for (Skill& s : *skills) s.content.clear();
  EXPECT_EQ(AllSkillsWithoutContent(reg_).value(), *skills);
}

TEST_F(QueriesTest, GetSkillContentGivesEmptyForAMissingPath) {
  EXPECT_EQ(GetSkillContent(reg_, "a.md").value_or("?"), "bodyonly text");
  EXPECT_EQ(GetSkillContent(reg_, "missing.md").value_or("?"), "");
}

TEST_F(QueriesTest, TopicAndTagFiltersRequireEveryValue) {
  struct Case {
    std::vector<std::string> topics, tags;
    std::vector<std::string> want_topics, want_tags;
  };
  const Case cases[] = {
      {{}, {}, {}, {}},
      {{"auth"}, {"web"}, {"a.md", "b.md"}, {"c.md", "b.md"}},  // insertion order
      {{"auth", "api"}, {"security", "web"}, {"a.md"}, {"b.md"}},
      {{"auth", "auth"}, {"web", "web"}, {"a.md", "b.md"}, {"c.md", "b.md"}},  // duplicates
      {{"Auth"}, {"WEB"}, {}, {}},  // exact comparison, case included
      {{"auth", "nope"}, {"nope"}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.topics));
    auto by_topic = QueryByTopic(reg_, c.topics);
    auto by_tags = QueryByTags(reg_, c.tags);
    ASSERT_TRUE(by_topic.has_value()) << by_topic.error().message;
    ASSERT_TRUE(by_tags.has_value()) << by_tags.error().message;
    EXPECT_EQ(Paths(*by_topic), c.want_topics);
    EXPECT_EQ(Paths(*by_tags), c.want_tags);
  }
  auto one = QueryByTopic(reg_, {"api"});
  ASSERT_TRUE(one.has_value());
  EXPECT_THAT((*one)[1].topics, ElementsAre("auth", "api"));  // lists are filled
}

TEST_F(QueriesTest, PackageFilterIgnoresTheVersion) {
  auto skills = QueryByPackage(reg_, "lib");
  ASSERT_TRUE(skills.has_value());
  EXPECT_THAT(Paths(*skills), ElementsAre("c.md", "e.md", "b.md", "d.md"));
  EXPECT_THAT(Paths(QueryByPackage(reg_, "other").value()), IsEmpty());
}

TEST_F(QueriesTest, QueryIntersectsTheGivenFilters) {
  struct Case {
    std::string package;
    std::vector<std::string> topics, tags;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"", {}, {}, {}},  // no filter: nothing, whatever the path
      {"lib", {"auth"}, {}, {"b.md"}},
      {"", {"auth"}, {"security"}, {"a.md", "b.md"}},
      {"lib", {}, {"web"}, {"c.md", "b.md"}},
      {"lib", {"api"}, {"web"}, {"c.md"}},
      {"lib", {"nope"}, {}, {}},
      {"", {"auth", "auth"}, {}, {"a.md", "b.md"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.package + " " + ::testing::PrintToString(c.topics));
    auto skills = Query(reg_, c.package, c.topics, c.tags);
    ASSERT_TRUE(skills.has_value()) << skills.error().message;
    EXPECT_EQ(Paths(*skills), c.want);
  }
  auto full = Query(reg_, "lib", {"api"}, {});
  ASSERT_TRUE(full.has_value());
  ASSERT_EQ(full->size(), 1u);
  EXPECT_THAT((*full)[0].tags, ElementsAre("web"));
}

TEST_F(QueriesTest, SearchFindsWholeWordsInNameDescriptionTopicsAndTagsBestFirst) {
  struct Case {
    std::string search;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"", {}},
      {" , ,\t\n", {}},
      {"Auth", {"b.md", "a.md"}},  // the topic; "OAuth" is another word
      {"token", {"a.md"}},         // stemmed: the description says "tokens"
      {"50%", {"b.md"}},           // "%" is no wildcard
      {"5%", {}},                  // a single character says nothing
      {"a_b", {"c.md"}},           // the words "a b" in a row: "axb" does not match
      {"bodyonly", {}},            // the body is not searched
      {"a.md", {}},                // nor the path
      {"the a to", {}},            // single letters and common words match nothing
      // Each word in one skill: the name weighs more than the description, and a short
      // record more than a long one.
      {"zed,login  tokens", {"e.md", "b.md", "a.md"}},
      {"Élan", {"d.md", "e.md"}},  // name before topic, accents folded
      {"ELAN", {"d.md", "e.md"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.search);
    auto skills = QueryBySearch(reg_, c.search);
    ASSERT_TRUE(skills.has_value()) << skills.error().message;
    EXPECT_EQ(Paths(*skills), c.want);
  }
}

TEST_F(QueriesTest, VocabulariesAreDistinctAndSortedByBytes) {
  EXPECT_THAT(AllTopics(reg_).value(), ElementsAre("api", "auth", "élan"));
  EXPECT_THAT(AllTags(reg_).value(), ElementsAre("Web", "security", "web"));
  EXPECT_THAT(AllScopes(reg_).value(), ElementsAre("**", "src/**"));
}

TEST_F(QueriesTest, PackagesAreSummedPerVersionAndSortedByBytes) {
  Sql(reg_.db(),
      "INSERT INTO skills (path, content, package_name, visibility, source_type, indexed_at) "
      "VALUES ('f.md', '', 'odd', 'repo', 'dependency', 'x')");
  auto packages = AllPackages(reg_);
  ASSERT_TRUE(packages.has_value());
  EXPECT_THAT(
      *packages,
      ElementsAre(PackageSummary{"lib", "1.0.0", 1, 1}, PackageSummary{"lib", "1.10.0", 1, 0},
                  PackageSummary{"lib", "1.2.0", 1, 0}, PackageSummary{"odd", "", 0, 0}));
}

TEST_F(QueriesTest, CountVocabularyTalliesTheListsOfAllSkills) {
  // c.md, inserted before b.md, gets another version and a topic listed twice: the package
  // takes the version of its first skill by path (b.md), and the topic counts twice.
  Sql(reg_.db(), "UPDATE skills SET package_ver = '0.9.0' WHERE path = 'c.md'");
  Sql(reg_.db(),
      "INSERT INTO skill_topics (skill_id, topic) SELECT id, 'api' FROM skills WHERE path = "
      "'c.md'");
  auto counts = CountVocabulary(reg_);
  ASSERT_TRUE(counts.has_value()) << counts.error().message;
  EXPECT_THAT(counts->topics,
              ElementsAre(NameCount{"api", 3}, NameCount{"auth", 2}, NameCount{"élan", 1}));
  EXPECT_THAT(counts->tags,
              ElementsAre(NameCount{"Web", 1}, NameCount{"security", 2}, NameCount{"web", 2}));
  EXPECT_THAT(counts->packages, ElementsAre(PackageCount{"lib", "1.0.0", 4}));
  EXPECT_EQ(counts->total_skills, 5);

  TempDir empty_dir;
  Registry empty = OpenIn(empty_dir);
  auto none = CountVocabulary(empty);
  ASSERT_TRUE(none.has_value());
  EXPECT_THAT(none->topics, IsEmpty());
  EXPECT_THAT(none->packages, IsEmpty());
  EXPECT_EQ(none->total_skills, 0);
}

TEST(DataVersionTest, MovesOnlyWhenAnotherConnectionCommits) {
  TempDir dir;
  Registry reader = OpenIn(dir);
  Registry writer = OpenIn(dir);
  auto version = [&] {
    auto v = DataVersion(reader);
    EXPECT_TRUE(v.has_value()) << v.error().message;
    return v.value_or(-1);
  };
  const int64_t start = version();
  EXPECT_EQ(version(), start);
  FillRegistry(reader, {MakeSkill("a.md", {"**"})});  // this handle's own write
  EXPECT_EQ(version(), start);
  FillRegistry(writer, {MakeSkill("b.md", {"**"})});
  const int64_t after = version();
  EXPECT_NE(after, start);
  EXPECT_EQ(version(), after);
}

TEST_F(QueriesTest, Counts) {
  EXPECT_EQ(SkillCount(reg_).value_or(-1), 5);
  EXPECT_EQ(CountMissingNameOrDescription(reg_).value_or(-1), 2);  // c (description), e
}

// The lists exactly as the one-skill-at-a-time statements return them.
Skill PerSkillLists(sqlite3* db, int64_t id) {
  // Fills only the id-independent lists; the other fields keep their defaults, so callers compare
  // the three lists and not whole skills.
  Skill s;
  std::string arg = std::to_string(id);
  // No ORDER BY is used, so the comparison also covers the order in which SQLite returns the rows
  // of one skill.
  s.topics = Rows(db, "SELECT topic FROM skill_topics WHERE skill_id = " + arg);
  s.tags = Rows(db, "SELECT tag FROM skill_tags WHERE skill_id = " + arg);
  s.scopes = Rows(db, "SELECT scope FROM skill_scopes WHERE skill_id = " + arg);
  return s;
}

TEST(LoaderTest, BatchedListsEqualThePerSkillStatements) {
  TempDir dir;
  Registry reg = OpenIn(dir);
  // Enough skills for both loading strategies; later duplicates of a path rewrite the child
  // rows of an earlier skill, so the rows of one skill are not contiguous.
  std::vector<Skill> skills;
  for (int i = 0; i < 600; ++i) {
    int k = (i * 37) % 500;
    std::string n = std::to_string(k);
    skills.push_back(MakeSkill("s" + n + ".md", {"p" + n + "/**", "**", "z" + n},
                               {"t" + std::to_string(i % 7), "a" + n, "t0"},
                               {"g" + std::to_string(i % 3), "g" + std::to_string(i % 5)}));
  }
  FillRegistry(reg, skills);

  auto all = AllSkills(reg);
  ASSERT_TRUE(all.has_value()) << all.error().message;
  ASSERT_EQ(all->size(), 500u);
  for (const Skill& s : *all) {
    Skill want = PerSkillLists(reg.db(), s.id);
    ASSERT_EQ(s.topics, want.topics) << s.path;
    ASSERT_EQ(s.tags, want.tags) << s.path;
    ASSERT_EQ(s.scopes, want.scopes) << s.path;
  }
  // A short list of skills goes through the other strategy.
  std::vector<Skill> few(all->begin() + 10, all->begin() + 15);
  for (Skill& s : few) s.topics.clear(), s.tags.clear(), s.scopes.clear();
  ASSERT_TRUE(PopulateMeta(reg, few).has_value());
  for (const Skill& s : few) {
    Skill want = PerSkillLists(reg.db(), s.id);
    EXPECT_EQ(s.topics, want.topics) << s.path;
    EXPECT_EQ(s.tags, want.tags) << s.path;
    EXPECT_EQ(s.scopes, want.scopes) << s.path;
  }
}

TEST(LoaderTest, LookupsOnAnEmptyRegistryGiveEmptyResults) {
  TempDir dir;
  Registry reg = OpenIn(dir);
  EXPECT_THAT(AllSkills(reg).value(), IsEmpty());
  EXPECT_THAT(AllPackages(reg).value(), IsEmpty());
  EXPECT_THAT(AllTopics(reg).value(), IsEmpty());
  EXPECT_THAT(QueryBySearch(reg, "x").value(), IsEmpty());
  EXPECT_THAT(UniversalSkills(reg).value(), IsEmpty());
  EXPECT_EQ(CountMissingNameOrDescription(reg).value_or(-1), 0);
}

}  // namespace
}  // namespace quindle::registry

namespace quindle::registry {
namespace {

// Lookups repeated on one handle answer from memory; every change, made through this handle
// or another one, committed or rolled back, must show in the next lookup.
TEST(LoaderTest, RepeatedLookupsFollowEveryChange) {
  TempDir dir;
  Registry reader = OpenIn(dir);
  Registry writer = OpenIn(dir);
  FillRegistry(writer, {MakeSkill("a.md", {"**"}, {"one"})});
  auto topics_of_a = [&](Registry& reg) {
    auto skills = QueryByPath(reg, "x.ts");
    EXPECT_TRUE(skills.has_value());
    return skills && !skills->empty() ? (*skills)[0].topics : std::vector<std::string>{"<none>"};
  };
  for (int i = 0; i < 3; ++i) EXPECT_THAT(topics_of_a(reader), ElementsAre("one"));

  FillRegistry(writer, {MakeSkill("a.md", {"**"}, {"two"})});  // another handle commits
  for (int i = 0; i < 3; ++i) EXPECT_THAT(topics_of_a(reader), ElementsAre("two"));

  FillRegistry(reader, {MakeSkill("a.md", {"**"}, {"three"})});  // this handle commits
  for (int i = 0; i < 3; ++i) EXPECT_THAT(topics_of_a(reader), ElementsAre("three"));

  {
    auto tx = reader.Begin();
    ASSERT_TRUE(tx.has_value());
    ASSERT_TRUE(ClearTx(*tx).has_value());
    ASSERT_TRUE(InsertSkillTx(*tx, MakeSkill("a.md", {"**"}, {"pending"})).has_value());
    EXPECT_THAT(topics_of_a(reader), ElementsAre("pending"));
  }  // rolled back
  for (int i = 0; i < 3; ++i) EXPECT_THAT(topics_of_a(reader), ElementsAre("three"));
}

}  // namespace
}  // namespace quindle::registry
