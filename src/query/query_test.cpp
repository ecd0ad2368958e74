/*
 * Runs the query engine against a real registry opened in a temporary directory, and checks the
 * pure helpers on plain values. The engine tests fill the registry, run a query and compare the
 * type, paths, echo or exact JSON of the answer, so the order of results and of JSON keys is part
 * of what they hold fixed. Several of them insert skills out of the expected order, so that
 * storage order cannot pass for ranking. The table-driven tests name the current case with
 * SCOPED_TRACE, which a failure then prints.
 */
#include "query/query.hpp"

#include <gtest/gtest.h>

#include "registry/queries.hpp"
#include "tests/support/registry_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace quindle::query {
namespace {

using quindle::testing::FillRegistry;
using quindle::testing::MakeSkill;
using quindle::testing::TempDir;

class EngineTest : public ::testing::Test {
 protected:
  // A fatal assertion here keeps the test body from running, so the bodies may dereference `reg_`
  // without a check.
  void SetUp() override {
    auto reg = registry::Registry::Open(dir_.Path(".quindle/index.db"));
    ASSERT_TRUE(reg) << reg.error().message;
    reg_.emplace(std::move(*reg));
  }

  // Builds a new engine for each query, with the temporary directory as repository root. A failed
  // query is recorded as a test failure and gives an empty Response, so the caller goes on without
  // dereferencing an error.
  Response Run(Params p) {
    auto r = Engine::New(*reg_, dir_.path()).Execute(std::move(p));
    EXPECT_TRUE(r) << r.error().message;
    return r ? *r : Response{};
  }

  static std::vector<std::string> Paths(const Response& r) {
    std::vector<std::string> out;
    for (const Match& x : r.results) out.push_back(x.path);
    return out;
  }

  // Declared before `reg_` because members are destroyed in reverse: the registry closes before
  // the directory that holds its database goes.
  TempDir dir_;
  std::optional<registry::Registry> reg_;
};

TEST_F(EngineTest, NoFiltersGiveTheVocabulary) {
  // With no skills the empty lists drop out of the JSON, while total_skills is written even at 0.
  auto empty = Run({});
  EXPECT_EQ(json::Dump(ToJson(empty), -1),
            R"({"type":"vocabulary","vocabulary":{"total_skills":0}})");

  registry::Skill a = MakeSkill("a.md", {"**"}, {"auth", "db"}, {"new"});
  a.package_name = "ui-kit";
  a.package_version = "1.0.0";
  registry::Skill b = MakeSkill("b.md", {"src/**"}, {"auth"});
  // Same package as a.md but another version: the expected vocabulary has one ui-kit entry with
  // count 2 and a.md's version, not one entry per version.
  b.package_name = "ui-kit";
  b.package_version = "2.0.0";
  FillRegistry(*reg_, {a, b});
  // A format alone is not a filter, so this query still gets the vocabulary.
  Params only_format;
  only_format.format = "summary";
  auto v = Run(only_format);
  EXPECT_EQ(json::Dump(ToJson(v), -1),
            R"({"type":"vocabulary","vocabulary":{"topics":[{"name":"auth","count":2},)"
            R"({"name":"db","count":1}],"tags":[{"name":"new","count":1}],)"
            R"("packages":[{"name":"ui-kit","version":"1.0.0","count":2}],"total_skills":2}})");
}

TEST_F(EngineTest, VocabularyIsTheTallyOfEverySkillInPathOrder) {
  // Several packages whose skills are inserted out of path order with differing versions,
  // topics listed twice, and skills without a package.
  std::vector<registry::Skill> skills;
  for (int i = 0; i < 300; ++i) {
    // 37 and 300 share no factor, so k takes each value from 0 to 299 once, but out of order: 0,
    // 37, 74 and so on.
    int k = (i * 37) % 300;
    // The topics repeat within one skill for some k: k = 1 gives t1, t1, t0, and k = 35 gives t0
    // three times.
    registry::Skill s = MakeSkill("s" + std::to_string(k) + ".md", {"**"},
                                  {"t" + std::to_string(k % 7), "t" + std::to_string(k % 5), "t0"},
                                  {"g" + std::to_string(k % 3)});
    if (k % 4 != 0) {
      s.package_name = "pkg" + std::to_string(k % 9);
      // The divisors 9 and 11 differ, so one package gets several versions: k = 1 gives pkg1 at
      // 1.1.0 and k = 37 gives pkg1 at 1.4.0. The version reported then depends on the order in
      // which skills are tallied.
      s.package_version = "1." + std::to_string(k % 11) + ".0";
    }
    skills.push_back(std::move(s));
  }
  FillRegistry(*reg_, skills);
  auto all = registry::AllSkills(*reg_);
  ASSERT_TRUE(all);
  // The tally over all loaded skills is the reference; the engine has to give the same vocabulary
  // both as a direct answer and as the hint of a no-match.
  const json::Json want = ToJson(BuildVocabulary(*all));
  Response vocabulary = Run({});
  ASSERT_TRUE(vocabulary.vocabulary);
  EXPECT_EQ(ToJson(*vocabulary.vocabulary), want);
  Params nothing;
  nothing.topics = {"missing"};
  Response no_match = Run(nothing);
  ASSERT_TRUE(no_match.vocabulary);
  EXPECT_EQ(ToJson(*no_match.vocabulary), want);
}

TEST_F(EngineTest, PathLookupAndTheRepositoryRoot) {
  FillRegistry(*reg_, {MakeSkill("any.md", {"**"}), MakeSkill("src.md", {"src/**"}),
                       MakeSkill("none.md", {})});
  struct Case {
    std::string path;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {dir_.path(), {"any.md"}},
      {".", {"any.md"}},
      {"./", {"any.md"}},
      {"src/a.ts", {"src.md", "any.md"}},
      {"./src/a.ts", {"src.md", "any.md"}},
      {"src//a.ts", {"src.md", "any.md"}},
      {"src\\a.ts", {"src.md", "any.md"}},
      {dir_.path() + "/src/a.ts", {"src.md", "any.md"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Params p;
    p.path = c.path;
    auto r = Run(p);
    EXPECT_EQ(r.type, kResults);
    EXPECT_EQ(Paths(r), c.want);
  }
}

TEST_F(EngineTest, RootWithoutUniversalSkillsIsNoMatchWithAnEmptyEcho) {
  FillRegistry(*reg_, {MakeSkill("src.md", {"src/**"})});
  Params p;
  p.path = dir_.path();
  auto r = Run(p);
  // The root becomes the empty relative path, and empty fields are left out, hence the bare {} for
  // a query that did have a path.
  EXPECT_EQ(json::Dump(ToJson(r), -1),
            R"({"type":"no_match","vocabulary":{"total_skills":1},"query":{}})");
}

TEST_F(EngineTest, PathOutsideTheRepositoryIsANoteNotAnError) {
  FillRegistry(*reg_, {MakeSkill("src.md", {"src/**"})});
  // The last path starts inside the repository but cleans to ../x, so it must be judged after
  // cleaning.
  for (std::string outside :
       {std::string("../x"), std::string("/elsewhere/x.ts"), std::string("a/../../x")}) {
    SCOPED_TRACE(outside);
    Params p;
    p.path = outside;
    auto r = Run(p);
    EXPECT_EQ(r.type, kNoMatch);
    EXPECT_EQ(r.note, "path is outside this repository: " + outside);
    ASSERT_TRUE(r.query);
    EXPECT_EQ(r.query->path, outside);
  }
}

TEST_F(EngineTest, AbsolutePathInsideIsEchoedRelative) {
  FillRegistry(*reg_, {MakeSkill("src.md", {"src/**"})});
  Params p;
  p.path = dir_.path() + "/docs/a.md";
  // A topic that no skill has forces a no-match, the answer that carries the echo.
  p.topics = {"none"};
  auto r = Run(p);
  ASSERT_TRUE(r.query);
  EXPECT_EQ(r.query->path, "docs/a.md");
  EXPECT_EQ(r.note, "");
}

TEST_F(EngineTest, FiltersIntersectAndSearchOrdersThemByRelevance) {
  registry::Skill z = MakeSkill("z.md", {"**"}, {"auth"}, {"x"});
  z.name = "OAuth flows";
  registry::Skill a = MakeSkill("a.md", {"src/**"}, {"auth"}, {"x"});
  a.description = "auth helpers";
  registry::Skill m = MakeSkill("m.md", {"lib/**"}, {"auth"}, {"y"});
  m.name = "auth";
  FillRegistry(*reg_, {z, a, m});  // inserted in this order: z, a, m
  Params p;
  p.topics = {"auth"};
  p.tags = {"x"};
  p.search = "auth";
  // m.md drops out on its tag. a.md leads although z.md was inserted first, so the order comes
  // from the search.
  EXPECT_EQ(Paths(Run(p)), (std::vector<std::string>{"a.md", "z.md"}));
  p.path = "lib/q.ts";
  p.tags = {};
  EXPECT_EQ(Paths(Run(p)), (std::vector<std::string>{"m.md", "z.md"}));
  Params by_path;
  by_path.path = "src/q.ts";
  by_path.search = "auth helpers";
  EXPECT_EQ(Paths(Run(by_path)), (std::vector<std::string>{"a.md", "z.md"}));
  Params commas;
  // Separators alone hold no search term. The query then matches nothing, rather than falling back
  // to the topic, which all three skills have.
  commas.search = " , ,";
  commas.topics = {"auth"};
  EXPECT_EQ(Run(commas).type, kNoMatch);
}

TEST_F(EngineTest, PathAnswersComeMostSpecificFirst) {
  // Inserted against every order the answer could fall into by accident.
  FillRegistry(*reg_, {MakeSkill("any.md", {"**"}), MakeSkill("src.md", {"src/**"}),
                       MakeSkill("glob.md", {"src/**/*.ts"}), MakeSkill("deep.md", {"src/app/**"}),
                       MakeSkill("file.md", {"lib/**", "src/app/main.ts"}),
                       MakeSkill("anyts.md", {"**/*.ts"}), MakeSkill("both.md", {"**", "src/**"})});
  Params p;
  p.path = "src/app/main.ts";
  EXPECT_EQ(Paths(Run(p)), (std::vector<std::string>{"file.md", "deep.md", "both.md", "glob.md",
                                                     "src.md", "anyts.md", "any.md"}));
  p.topics = {};
  p.limit = 2;
  p.offset = 1;
  // The page is cut after ranking: offset 1 skips file.md and limit 2 takes the next two.
  EXPECT_EQ(Paths(Run(p)), (std::vector<std::string>{"deep.md", "both.md"}));
}

TEST_F(EngineTest, PagesSayHowManyMatchedAndWhereTheNextStarts) {
  std::vector<registry::Skill> skills;
  for (const char* name : {"e", "d", "c", "b", "a"}) {
    registry::Skill s = MakeSkill(std::string(name) + ".md", {"**"}, {"t"});
    s.name = "widget";
    skills.push_back(s);
  }
  FillRegistry(*reg_, skills);
  struct Case {
    int64_t limit, offset;
    std::vector<std::string> want;
    int64_t next;
  };
  // Limit 2 at offset 0 leaves three more, so the next page starts at 2. At offset 4 the page ends
  // with the fifth match, so next is 0. Offset 9 lies past the end, yet the answer is still an
  // empty results response with the full total, not a no-match.
  const Case cases[] = {
      {0, 0, {"e.md", "d.md", "c.md", "b.md", "a.md"}, 0},
      {2, 0, {"e.md", "d.md"}, 2},
      {2, 4, {"a.md"}, 0},
      {0, 3, {"b.md", "a.md"}, 0},
      {3, 9, {}, 0},
  };
  // A topic filter and a search alone take different ways through the engine; equal scores
  // keep the order of insertion.
  for (bool by_search : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.limit) + "/" + std::to_string(c.offset) +
                   (by_search ? " search" : " topic"));
      Params p;
      if (by_search) {
        p.search = "widget";
      } else {
        p.topics = {"t"};
      }
      p.limit = c.limit;
      p.offset = c.offset;
      Response r = Run(p);
      EXPECT_EQ(r.type, kResults);
      EXPECT_EQ(Paths(r), c.want);
      EXPECT_EQ(r.total, 5);
      EXPECT_EQ(r.NextOffset(), c.next);
      const json::Json j = ToJson(r);
      EXPECT_EQ(j["total"], 5);
      // The key is absent on the last page, so a reader of the JSON can page until next_offset is
      // missing.
      EXPECT_EQ(j.contains("next_offset"), c.next > 0);
    }
  }
}

TEST_F(EngineTest, FormatDecidesWhetherContentIsCopied) {
  registry::Skill s = MakeSkill("a.md", {"**"}, {"t"});
  s.name = "alpha";
  FillRegistry(*reg_, {s});
  struct Case {
    std::string search, format;
    bool content;
  };
  // An empty format means summary with a search and content without one; a given format overrides
  // that, in either letter case.
  const Case cases[] = {{"alpha", "", false},
                        {"", "", true},
                        {"alpha", "content", true},
                        {"", "SUMMARY", false},
                        {"", "summary", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.search + "/" + c.format);
    Params p;
    // Set in each case, so that those without a search still have a filter and do not get the
    // vocabulary.
    p.topics = {"t"};
    p.search = c.search;
    p.format = c.format;
    auto r = Run(p);
    ASSERT_EQ(r.results.size(), 1u);
    EXPECT_EQ(!r.results[0].content.empty(), c.content);
  }
}

TEST(QueryTest, ScopesMatchPath) {
  struct Case {
    std::vector<std::string> scopes;
    std::string path;
    bool want;
  };
  // The unclosed "[" has to match as a literal character, and backslashes count as "/" in the
  // scope as well as in the path.
  const Case cases[] = {
      {{"**"}, "anything/at/all.ts", true},
      {{"src/[oops/**"}, "src/[oops/a.ts", true},
      {{"src/[oops/**"}, "src/other.ts", false},
      {{"src/**"}, "src\\a.ts", true},
      {{"src\\**"}, "src/a.ts", true},
      {{"src/index.ts"}, "src/index.ts", true},
      {{"src/index.ts"}, "src/index.tsx", false},
      // As the lookup has it: an exact scope ending in "/" covers what lies below it.
      {{"cfg/"}, "cfg/app.json", true},
      {{"cfg/"}, "cfg/", true},
      {{"cfg/"}, "cfgx/app.json", false},
      {{"cfg"}, "cfg/app.json", false},
      // A directory path: the scopes that cover the whole directory, spelt either way.
      {{"cfg"}, "cfg/", true},
      {{"cfg/**"}, "cfg/", true},
      {{"cf*/**"}, "cfg/", true},
      {{"cfg/*.json"}, "cfg/", false},
      {{}, "a", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ScopesMatchPath(c.scopes, c.path), c.want);
  }
}

TEST(QueryTest, RepoRelativePath) {
  struct Case {
    std::string path, root, want;
    bool outside;
  };
  // An empty root leaves an absolute path alone. A trailing "/" is kept on src/ but not on the
  // root itself, which is "". src/../.. cleans to the parent of the root and so counts as outside.
  const Case cases[] = {
      {"/repo/src/a.ts", "/repo", "src/a.ts", false},
      {"/repo", "/repo", "", false},
      {"/repo/", "/repo", "", false},
      {"/other/a.ts", "/repo", "", true},
      {"/abs/a.ts", "", "/abs/a.ts", false},
      {"./src/a.ts", "/repo", "src/a.ts", false},
      {"src\\a.ts", "/repo", "src/a.ts", false},
      {"src/", "/repo", "src/", false},
      {"/repo/src/", "/repo", "src/", false},
      {".", "/repo", "", false},
      {"../x", "/repo", "", true},
      {"src/../..", "/repo", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    RelativePath r = RepoRelativePath(c.path, c.root);
    EXPECT_EQ(r.outside, c.outside);
    if (!c.outside) {
      EXPECT_EQ(r.path, c.want);
    }
  }
}

// A directory is looked up as one however it is written: with or without its "/", relative or
// absolute. A file, or a path that does not exist, stays as written.
TEST(QueryTest, RepoRelativePathMarksDirectories) {
  quindle::testing::TempDir repo;
  // Puts packages/web on disk: an existing directory gains its "/", while packages/gone, which
  // does not exist, keeps the spelling it was given.
  repo.Write("packages/web/src/a.ts", "");
  struct Case {
    std::string path, want;
  };
  const Case cases[] = {
      {"packages/web", "packages/web/"},
      {"packages/web/", "packages/web/"},
      {"./packages//web", "packages/web/"},
      {repo.Path("packages/web"), "packages/web/"},
      {repo.Path("packages/web/"), "packages/web/"},
      {"packages/web/src/a.ts", "packages/web/src/a.ts"},
      {"packages/gone", "packages/gone"},
      {"packages/gone/", "packages/gone/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(RepoRelativePath(c.path, repo.path()).path, c.want);
  }
}

TEST(QueryTest, ContentStringHeadsEachPieceWithWhereItLives) {
  std::vector<Match> rs(3);
  rs[0].path = "docs/a.md";
  rs[0].content = "A\n";
  rs[1].path = "empty.md";
  rs[2].path = "skills/pdf/SKILL.md";
  rs[2].name = "pdf";
  rs[2].content = "See scripts/fill.py";
  // empty.md has no content and adds neither a header nor a separator. The first text keeps its
  // own final newline, so three newlines come before the dashes. The Name line needs a name, and
  // the Folder line appears for SKILL.md alone.
  EXPECT_EQ(ContentString(rs),
            "Skill file: docs/a.md\n\nA\n\n\n---\n\n"
            "Skill file: skills/pdf/SKILL.md\nName: pdf\n"
            "Folder: skills/pdf/ (relative paths in this skill are relative to this folder)\n\n"
            "See scripts/fill.py");
  EXPECT_EQ(ContentString({}), "");
}

TEST(QueryTest, ResultJsonLeavesOutEmptyFieldsAndEscapes) {
  Match r;
  r.path = "a<b>.md";
  r.visibility = "repo";
  r.source_type = "repo";
  r.topics = {"x&y"};
  EXPECT_EQ(
      json::Dump(ToJson(r), -1),
      R"({"path":"a\u003cb\u003e.md","visibility":"repo","source_type":"repo","topics":["x\u0026y"]})");
}

}  // namespace
}  // namespace quindle::query
