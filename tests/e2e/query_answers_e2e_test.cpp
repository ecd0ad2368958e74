// How `quindle query` bounds and orders its answers through the real binary: paths relative to
// the working directory, the most specific scopes first, pages with their counts, and the
// default limit of a search.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace quindle {
namespace {

using nlohmann::json;
using quindle::testing::ProcessResult;
using quindle::testing::RunQuindle;
using quindle::testing::TempDir;

// a.md everywhere, b.md under the root's src/, web.md under packages/web/, exact.md for one file.
class QueryAnswersE2E : public ::testing::Test {
 protected:
  // The configuration and skills go to disk first because queries answer from the registry that
  // the refresh builds out of them. A failed refresh is fatal here, so the test body does not run
  // against a missing registry.
  void SetUp() override {
    repo.Write("quindle.json", R"({"Version": 4, "Rules": [
        {"Scope": "**", "Skills": ["skills/a.md"]},
        {"Scope": "src/**", "Skills": ["skills/b.md"]},
        {"Scope": "packages/web/**", "Skills": ["skills/web.md"]},
        {"Scope": "packages/web/src/index.ts", "Skills": ["skills/exact.md"]}]})");
    repo.Write("skills/a.md",
               "---\nname: Alpha\ndescription: Auth flows\ntopics: [auth]\n---\nA\n");
    repo.Write("skills/b.md",
               "---\nname: Beta\ndescription: Auth helpers\ntopics: [auth]\n---\nB\n");
    repo.Write("skills/web.md", "---\nname: Web\n---\nW\n");
    repo.Write("skills/exact.md", "---\nname: Exact\n---\nE\n");
    // The path queries work on names and scopes, so empty content is enough; writing it also makes
    // packages/web exist, which the tests use as a working directory.
    repo.Write("packages/web/src/index.ts", "");
    ASSERT_EQ(RunQuindle({"refresh", "-q"}, repo.path()).status, 0);
  }

  // The paths of the results of a JSON query run in `cwd`.
  std::vector<std::string> Paths(std::vector<std::string> args, const std::string& cwd) const {
    args.insert(args.begin(), "query");
    args.push_back("--json");
    ProcessResult r = RunQuindle(args, cwd);
    // A non-fatal check, since ASSERT_EQ cannot be used in a function that returns a value.
    EXPECT_EQ(r.status, 0) << r.err;
    const json doc = json::parse(r.out);
    std::vector<std::string> paths;
    // An answer without a "results" array, such as a no-match document, gives an empty list
    // instead of an error.
    for (const json& item : doc.value("results", json::array())) paths.push_back(item["path"]);
    return paths;
  }

  TempDir repo;
};

TEST_F(QueryAnswersE2E, RelativePathsStartAtTheWorkingDirectory) {
  const std::string web = repo.Path("packages/web");
  const std::vector<std::string> index = {"skills/exact.md", "skills/web.md", "skills/a.md"};
  struct Case {
    std::string path, cwd;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"./src/index.ts", web, index},
      {"src/index.ts", web, index},
      {"../web/src/index.ts", web, index},
      {repo.Path("packages/web/src/index.ts"), web, index},
      {"packages/web/src/index.ts", repo.path(), index},
      // The same words from the root name the root's src/index.ts.
      {"src/index.ts", repo.path(), {"skills/b.md", "skills/a.md"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " in " + c.cwd);
    EXPECT_EQ(Paths({"--path", c.path}, c.cwd), c.want);
  }
  // From packages/web, two steps up reach the repository root and the third leaves it. The note
  // repeats the path as typed, not its resolved form.
  ProcessResult outside = RunQuindle({"query", "--path", "../../../x", "--json"}, web);
  EXPECT_EQ(json::parse(outside.out)["note"], "path is outside this repository: ../../../x");
}

TEST_F(QueryAnswersE2E, LimitAndOffsetCutAnswersAndSayHowManyMatched) {
  // a.md and b.md tie for "auth": each has a one-word name, a two-word description that starts
  // with it, and the same topic. Limit 1 therefore keeps the one whose rule is listed first.
  ProcessResult cut = RunQuindle({"query", "--search", "auth", "--limit", "1"}, repo.path());
  EXPECT_EQ(cut.status, 0);
  // Equal scores keep the order of the configuration.
  EXPECT_EQ(cut.out, "skills/a.md\n  Alpha\n  Auth flows\n  visibility=repo  topics=[auth]\n\n");
  // The range is one-based and inclusive, while --offset counts the results to skip: after showing
  // 1–1, the next page starts at offset 1. The notice goes to standard error, so standard output
  // holds results alone.
  EXPECT_EQ(cut.err,
            "Showing 1–1 of 2 matching skills. More: --offset 1 (--limit 0 for all), or narrow "
            "the query with --topic, --tags or --path.\n");
  EXPECT_EQ(RunQuindle({"query", "--search", "auth", "--limit", "1", "-q"}, repo.path()).err, "");

  ProcessResult page = RunQuindle(
      {"query", "--topic", "auth", "--limit", "1", "--offset", "1", "--json"}, repo.path());
  json doc = json::parse(page.out);
  ASSERT_EQ(doc["results"].size(), 1u);
  EXPECT_EQ(doc["results"][0]["path"], "skills/b.md");
  // The total counts every match, not the page. Here offset 1 plus one result reaches 2, so there
  // is no next_offset; the first page ends at 0 + 1, short of 2, and so names 1.
  EXPECT_EQ(doc["total"], 2);
  EXPECT_EQ(doc["offset"], 1);
  EXPECT_FALSE(doc.contains("next_offset"));
  ProcessResult first =
      RunQuindle({"query", "--topic", "auth", "--limit", "1", "--json"}, repo.path());
  EXPECT_EQ(json::parse(first.out)["next_offset"], 1);

  // Each pair is an option and a value it must refuse: a word, then a negative number. The
  // option's name also opens the expected error.
  for (const auto& args :
       {std::vector<std::string>{"--limit", "x"}, std::vector<std::string>{"--offset", "-1"}}) {
    ProcessResult bad = RunQuindle({"query", "--topic", "auth", args[0], args[1]}, repo.path());
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_THAT(bad.err, ::testing::StartsWith("Error: " + args[0] + " takes a whole number"));
  }
}

// A search prints the best 20 unless told otherwise; other queries print everything.
TEST(QuerySearchE2E, SearchDefaultsToTwentyResults) {
  TempDir repo;
  std::string skills;
  // All 25 skills share a name and a topic, so one search or one topic filter matches them all,
  // enough to exceed the default of 20.
  for (int i = 0; i < 25; ++i) {
    const std::string file = "skills/s" + std::to_string(10 + i) + ".md";
    repo.Write(file, "---\nname: widget\ntopics: [w]\n---\nW\n");
    // The std::string wrapper makes + join text, as two character pointers cannot be added. The
    // first entry gets no comma, which keeps the JSON list valid.
    skills += std::string(skills.empty() ? "" : ", ") + "\"" + file + "\"";
  }
  repo.Write("quindle.json",
             R"({"Version": 4, "Rules": [{"Scope": "**", "Skills": [)" + skills + "]}]}");
  ASSERT_EQ(RunQuindle({"refresh", "-q"}, repo.path()).status, 0);
  auto count = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "query");
    args.push_back("--json");
    ProcessResult r = RunQuindle(args, repo.path());
    EXPECT_EQ(r.status, 0) << r.err;
    json doc = json::parse(r.out);
    // The total stays 25 however few results the limit lets through.
    EXPECT_EQ(doc["total"], 25);
    return doc["results"].size();
  };
  EXPECT_EQ(count({"--search", "widget"}), 20u);
  // Zero lifts the limit rather than asking for no results.
  EXPECT_EQ(count({"--search", "widget", "--limit", "0"}), 25u);
  EXPECT_EQ(count({"--search", "widget", "--limit", "3"}), 3u);
  EXPECT_EQ(count({"--topic", "w"}), 25u);
}

}  // namespace
}  // namespace quindle
