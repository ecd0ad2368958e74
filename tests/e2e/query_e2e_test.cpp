// `quindle query` through the real binary on a refreshed repository: the printed content and
// summaries, the vocabulary and no-match hints on standard error, the JSON documents, how
// paths are understood, and the failures around a missing or broken registry.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace quindle {
namespace {

using nlohmann::json;
using quindle::testing::ProcessResult;
using quindle::testing::RunQuindle;
using quindle::testing::TempDir;

// Compares the exact bytes that queries print on both streams. Tests built on the QueryE2E fixture
// share the five-skill repository of MakeRepo and run the command through Query, or through Paths
// when the selected skills matter and not their layout. The remaining tests create smaller or
// damaged repositories of their own and call RunQuindle directly. The expected texts are put
// together from constants that mirror MakeRepo, so a change to its skills, topics or tags has to
// be carried over to the vocabulary constants and the case tables.
std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Descriptions at the limit of the summary and one code point past it, in two-byte letters.
const std::string kDesc120 = Repeat("é", 120);
// In bytes the two descriptions are 240 and 242 long, so a limit of 120 counted in bytes would cut
// both. Counting code points leaves the first whole and shortens the second.
const std::string kDesc121 = Repeat("é", 121);
// Starts with a newline of its own: content without a final newline still gets a blank line before
// the dashes, and "A\n" gets two.
const std::string kSep = "\n\n---\n\n";

// The lines above a skill's text in a content answer.
std::string Head(const std::string& path, const std::string& name) {
  return "Skill file: " + path + "\n" + (name.empty() ? "" : "Name: " + name + "\n") + "\n";
}

// Five skills: a.md everywhere, b.md (content without a final newline) and long.md under
// src/, exact.md under docs/, and a public skill of the package ui-kit, which has no version.
void MakeRepo(const TempDir& dir) {
  // The dependency boundary at the root is what brings the package's skill in; no rule lists
  // button.md, yet it is indexed with the scope "**".
  dir.Write("quindle.json", R"({"Version": 4, "Rules": [
      {"Scope": "**", "Skills": ["skills/a.md"], "DependencyBoundary": "."},
      {"Scope": "src/**", "Skills": ["skills/b.md", "skills/long.md"]},
      {"Scope": "docs/**", "Skills": ["skills/exact.md"]}]})");
  // One topic shared with b.md and one of its own, so that a filter on both can tell the two
  // apart.
  dir.Write("skills/a.md",
            "---\nname: Alpha\ndescription: Auth flows\ntopics: [auth, security]\n"
            "tags: [oauth]\n---\nA\n");
  dir.Write("skills/b.md", "---\nname: Beta\ndescription: Auth helpers\ntopics: [auth]\n---\nB");
  // Has no name, which lets the summary test check that the name line is dropped. The accented
  // topic checks that the vocabulary is aligned by characters: café gets the same padding as auth.
  dir.Write("skills/long.md",
            "---\ndescription: " + kDesc121 + "\ntopics: [style, café]\n---\nLong\n");
  // The long tag overflows the name column of the vocabulary and is printed whole, followed by a
  // single space.
  dir.Write("skills/exact.md",
            "---\nname: Exact\ndescription: " + kDesc120 +
                "\ntopics: [docs]\ntags: [a-tag-name-well-beyond-thirty-characters]\n---\nExact\n");
  dir.Write("package.json", R"({"dependencies": {"ui-kit": "*"}})");
  // Without a version the summary reads "pkg=ui-kit@" with nothing after the sign, and the JSON
  // result has no version field.
  dir.Write("node_modules/ui-kit/package.json", R"({"name": "ui-kit", "quindle": true})");
  dir.Write("node_modules/ui-kit/quindle/public/button.md",
            "---\nname: Button\ndescription: Buttons <b> & links\ntags: [ui]\n---\n# Button\n");
  // Has to follow the writes above, because queries answer from the registry and not from the
  // files.
  ProcessResult r = RunQuindle({"refresh", "-q"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
}

const std::string kButton = "node_modules/ui-kit/quindle/public/button.md";

// The vocabulary lines of all five skills, as standard error shows them.
const std::string kVocabularyLines =
    "       \nTopics:\n"
    "  auth                           (2)\n"
    "  café                           (1)\n"
    "  docs                           (1)\n"
    "  security                       (1)\n"
    "  style                          (1)\n"
    "     \nTags:\n"
    "  a-tag-name-well-beyond-thirty-characters (1)\n"
    "  oauth                          (1)\n"
    "  ui                             (1)\n"
    "         \nPackages:\n"
    "  ui-kit                         (1 skills)\n";

// The vocabulary of the two skills that apply everywhere (a.md and the package's skill).
const std::string kUniversalVocabularyLines =
    "       \nTopics:\n"
    "  auth                           (1)\n"
    "  security                       (1)\n"
    "     \nTags:\n"
    "  oauth                          (1)\n"
    "  ui                             (1)\n"
    "         \nPackages:\n"
    "  ui-kit                         (1 skills)\n";

// GoogleTest builds a new fixture object for each test, so the tests do not share a repository.
class QueryE2E : public ::testing::Test {
 protected:
  void SetUp() override { MakeRepo(repo); }
  // Takes the arguments by value because it puts the subcommand in front of them; callers pass
  // just the flags.
  ProcessResult Query(std::vector<std::string> args) const {
    args.insert(args.begin(), "query");
    return RunQuindle(args, repo.path());
  }
  // The paths of the results of a JSON query, or the response type when there are none.
  std::vector<std::string> Paths(std::vector<std::string> args) const {
    args.push_back("--json");
    ProcessResult r = Query(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    json doc = json::parse(r.out);
    // A vocabulary or no_match document has no results. Returning its type as the sole element
    // makes a failed comparison say what came back instead.
    if (!doc.contains("results")) return {doc["type"].get<std::string>()};
    std::vector<std::string> paths;
    // The order of the document is kept, so comparisons with this list check the order as well.
    for (const json& item : doc["results"]) paths.push_back(item["path"]);
    return paths;
  }

  TempDir repo;
};

TEST_F(QueryE2E, NoFiltersPrintTheVocabularyOnStandardError) {
  // Three ways to give no filter: no arguments, a format alone, and a topic list whose pieces are
  // blank once split and trimmed.
  for (const auto& args :
       {std::vector<std::string>{}, std::vector<std::string>{"--format", "summary"},
        std::vector<std::string>{"--topic", " , ,"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    ProcessResult r = Query(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "No filters provided — 5 skills indexed. Use one of the following to query:\n" +
                  kVocabularyLines);
  }
  // The vocabulary is a hint here, so -q removes it; query results are printed even with -q.
  ProcessResult quiet = Query({"-q"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out + quiet.err, "");
}

TEST_F(QueryE2E, JsonVocabularyGoesToStandardOutputAlone) {
  ProcessResult r = Query({"--json"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // The whole text is compared, which fixes the key order, the two-space indent, the final newline
  // and the unescaped é. The count of 2 for auth comes from a.md and b.md.
  EXPECT_EQ(r.out, R"({
  "type": "vocabulary",
  "vocabulary": {
    "topics": [
      {
        "name": "auth",
        "count": 2
      },
      {
        "name": "café",
        "count": 1
      },
      {
        "name": "docs",
        "count": 1
      },
      {
        "name": "security",
        "count": 1
      },
      {
        "name": "style",
        "count": 1
      }
    ],
    "tags": [
      {
        "name": "a-tag-name-well-beyond-thirty-characters",
        "count": 1
      },
      {
        "name": "oauth",
        "count": 1
      },
      {
        "name": "ui",
        "count": 1
      }
    ],
    "packages": [
      {
        "name": "ui-kit",
        "count": 1
      }
    ],
    "total_skills": 5
  }
}
)");
}

TEST_F(QueryE2E, ResultsAsJsonKeepTheFieldOrderAndEscapeMarkup) {
  ProcessResult r = Query({"--package", "ui-kit", "--json", "-q"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, R"({
  "type": "results",
  "results": [
    {
      "path": "node_modules/ui-kit/quindle/public/button.md",
      "name": "Button",
      "description": "Buttons \u003cb\u003e \u0026 links",
      "package": "ui-kit",
      "visibility": "public",
      "source_type": "dependency",
      "tags": [
        "ui"
      ],
      "scopes": [
        "**"
      ],
      "content": "# Button\n"
    }
  ],
  "total": 1,
  "offset": 0
}
)");
  // A search answers in summaries: no content.
  ProcessResult search = Query({"--search", "flows", "--json"});
  json doc = json::parse(search.out);
  ASSERT_EQ(doc["results"].size(), 1u);
  EXPECT_FALSE(doc["results"][0].contains("content"));
  EXPECT_EQ(doc["results"][0]["topics"], json({"auth", "security"}));
}

TEST_F(QueryE2E, ContentIsJoinedBySeparatorsWithOneNewlineAdded) {
  const std::string a = Head("skills/a.md", "Alpha") + "A\n";
  const std::string b = Head("skills/b.md", "Beta") + "B";
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      // Results of a topic filter come in the order the refresh stored them.
      {{"--topic", "auth"}, a + kSep + b + "\n"},
      {{"--topic", " auth , ,security "}, a},
      {{"--topic", "auth", "--format", "content"}, a + kSep + b + "\n"},
      {{"--topic", "auth", "--format", "SUMMARY"}, a + kSep + b + "\n"},
      {{"--topic", "auth", "--format", "bogus"}, a + kSep + b + "\n"},
      // A path answers the most specific scopes first: src/** before **.
      {{"--path", "src/x.ts"},
       b + kSep + Head("skills/long.md", "") + "Long\n" + kSep + Head(kButton, "Button") +
           "# Button\n" + kSep + a},
      {{"--search", "helpers", "--format", "content"}, b + "\n"},
      {{"--search", "helpers", "-q", "--format", "content"}, b + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ProcessResult r = Query(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.out);
  }
}

TEST_F(QueryE2E, SummariesShowNameDescriptionAndMetadata) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"--search", "helpers"},
       "skills/b.md\n  Beta\n  Auth helpers\n  visibility=repo  topics=[auth]\n\n"},
      // Best first: the same words in a shorter record weigh more.
      {{"--search", "AUTH"},
       "skills/b.md\n  Beta\n  Auth helpers\n  visibility=repo  topics=[auth]\n\n"
       "skills/a.md\n  Alpha\n  Auth flows\n  visibility=repo  topics=[auth,security]  "
       "tags=[oauth]\n\n"},
      {{"--package", "ui-kit", "--format", "summary"},
       kButton + "\n  Button\n  Buttons <b> & links\n  pkg=ui-kit@  visibility=public  "
                 "tags=[ui]\n\n"},
      {{"--topic", "docs", "--format", "summary"},
       "skills/exact.md\n  Exact\n  " + kDesc120 +
           "\n  visibility=repo  topics=[docs]  "
           "tags=[a-tag-name-well-beyond-thirty-characters]\n\n"},
      // No name: the line is left out; the description is cut to 117 code points and "...".
      {{"--topic", "style", "--format", "summary"},
       "skills/long.md\n  " + Repeat("é", 117) + "...\n  visibility=repo  topics=[style,café]\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ProcessResult r = Query(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.out);
  }
}

TEST_F(QueryE2E, NoMatchPrintsTheQueryAndAVocabularyHint) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string all = kVocabularyLines;
  // The echo lists filters in a fixed order, whatever the order of the arguments: --search comes
  // last in the fifth case but first in its message. The search text is quoted and escaped, so a
  // tab shows as \t, while the other values appear as given.
  const Case cases[] = {
      {{"--topic", "nope"}, "No skills matched (topic=nope).\n" + all},
      {{"--search", "say \"hi\"\there"},
       "No skills matched (search=\"say \\\"hi\\\"\\there\").\n" + all},
      // A search of commas and spaces holds no term, so it matches nothing, whatever else does.
      {{"--search", ",,,"}, "No skills matched (search=\",,,\").\n" + all},
      {{"--search", " , ", "--topic", "auth"},
       "No skills matched (search=\" , \", topic=auth).\n" + all},
      {{"--topic", "auth,docs", "--tags", "x,y", "--package", "p", "--search", "s"},
       "No skills matched (search=\"s\", topic=auth,docs, tags=x,y, package=p).\n" + all},
      // With a path, the hint lists what applies there.
      {{"--path", "lib/x.ts", "--topic", "docs"},
       "No skills matched (topic=docs, path=lib/x.ts).\n" + kUniversalVocabularyLines},
      {{"--path", "../elsewhere"},
       "path is outside this repository: ../elsewhere\n"
       "No skills matched (path=../elsewhere).\n" +
           kUniversalVocabularyLines},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ProcessResult r = Query(c.args);
    // Finding nothing is not a failure: the exit status stays 0 and standard output stays empty,
    // so a script sees no stray text.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);

    // The same query again with --quiet has to drop the message, the hint and the note about an
    // outside path.
    std::vector<std::string> quiet = c.args;
    quiet.push_back("--quiet");
    ProcessResult q = Query(quiet);
    EXPECT_EQ(q.status, 0);
    EXPECT_EQ(q.out + q.err, "");
  }
}

TEST_F(QueryE2E, NoMatchAsJsonEchoesTheQuery) {
  // In JSON the no-match answer goes to standard output, and it carries the vocabulary that text
  // mode prints as a hint.
  ProcessResult commas = Query({"--search", ",,,", "--json"});
  EXPECT_EQ(commas.status, 0);
  EXPECT_EQ(commas.err, "");
  json doc = json::parse(commas.out);
  EXPECT_EQ(doc["type"], "no_match");
  EXPECT_EQ(doc["query"], json({{"search", ",,,"}}));
  EXPECT_EQ(doc["vocabulary"]["total_skills"], 5);
  // The note is reserved for paths outside the repository, which the loop below checks.
  EXPECT_FALSE(doc.contains("note"));

  // An absolute path inside the repository is echoed in its relative form.
  ProcessResult inside = Query({"--path", repo.Path("lib//x.ts"), "--topic", "docs", "--json"});
  doc = json::parse(inside.out);
  EXPECT_EQ(doc["type"], "no_match");
  // The doubled slash is collapsed as well, and the single --topic value comes back as a list
  // under "topics".
  EXPECT_EQ(doc["query"], json({{"path", "lib/x.ts"}, {"topics", {"docs"}}}));

  // A path outside is echoed as given, with the note.
  for (const std::string& outside : {std::string("../x"), std::string("/elsewhere/x.ts")}) {
    SCOPED_TRACE(outside);
    ProcessResult r = Query({"--path", outside, "--json"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    doc = json::parse(r.out);
    EXPECT_EQ(doc["type"], "no_match");
    EXPECT_EQ(doc["note"], "path is outside this repository: " + outside);
    // Compares the complete query object, so an extra key for a filter that was not given would
    // fail too.
    EXPECT_EQ(doc["query"], json({{"path", outside}}));
  }
}

TEST_F(QueryE2E, PathsAreUnderstoodAsTheUserWritesThem) {
  // The skills of src/** first, then those for every file; path order within each.
  const std::vector<std::string> under_src = {"skills/b.md", "skills/long.md", kButton,
                                              "skills/a.md"};
  const std::vector<std::string> universal = {kButton, "skills/a.md"};
  struct Case {
    std::string path;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"src/x.ts", under_src},
      {"./src/x.ts", under_src},
      {"src//x.ts", under_src},
      {"src/./x.ts", under_src},
      {"src\\x.ts", under_src},
      {repo.Path("src/x.ts"), under_src},
      {"docs/guide.md", {"skills/exact.md", kButton, "skills/a.md"}},
      // The repository root, however it is written: the skills that apply everywhere.
      {".", universal},
      {"./", universal},
      {repo.path(), universal},
      {repo.path() + "/", universal},
      // A directory: what applies below it is not what applies to the directory itself.
      {"src", universal},
      {"lib/x.ts", universal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Paths({"--path", c.path}), c.want);
  }
  // A path narrows other filters by scope; the root narrows nothing.
  EXPECT_EQ(Paths({"--path", "./src/x.ts", "--topic", "auth"}),
            (std::vector<std::string>{"skills/b.md", "skills/a.md"}));
  EXPECT_EQ(Paths({"--path", "docs/a.md", "--topic", "auth"}),
            (std::vector<std::string>{"skills/a.md"}));
  EXPECT_EQ(Paths({"--path", ".", "--topic", "auth"}),
            (std::vector<std::string>{"skills/a.md", "skills/b.md"}));
  EXPECT_EQ(Paths({"--path", "src//x.ts", "--search", "auth"}),
            (std::vector<std::string>{"skills/b.md", "skills/a.md"}));
}

// Every filter narrows the answer of the path lookup, never contradicts it: a skill that the
// path finds is kept by topic, tag, package and search filters it matches.
TEST(QueryPathE2E, PathFilterAgreesWithThePathLookup) {
  TempDir repo;
  repo.Write("quindle.json", R"({"Version": 4, "Rules": [
      {"Scope": "cfg/", "Skills": ["skills/config.md"]},
      {"Scope": "src/*.ts", "Skills": ["skills/ts.md"]}]})");
  // Both skills have the topic p, so in the topic cases it is the path that decides between them.
  repo.Write("skills/config.md", "---\nname: Config\ntopics: [p]\ntags: [t]\n---\nC\n");
  repo.Write("skills/ts.md", "---\nname: Script\ntopics: [p]\n---\nT\n");
  ASSERT_EQ(RunQuindle({"refresh", "-q"}, repo.path()).status, 0);
  struct Case {
    std::vector<std::string> args;
    std::string want;  // the paths of the results, or the response type
  };
  const Case cases[] = {
      {{"--path", "cfg/app.json"}, "skills/config.md"},
      {{"--path", "cfg/app.json", "--topic", "p"}, "skills/config.md"},
      {{"--path", "cfg/sub/app.json", "--tags", "t"}, "skills/config.md"},
      {{"--path", "cfg/app.json", "--search", "config"}, "skills/config.md"},
      {{"--path", "cfgx/app.json", "--topic", "p"}, "no_match"},
      {{"--path", "src/a.ts", "--topic", "p"}, "skills/ts.md"},
      {{"--path", "src/a/b.ts", "--topic", "p"}, "no_match"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"query", "--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(::testing::PrintToString(args));
    ProcessResult r = RunQuindle(args, repo.path());
    ASSERT_EQ(r.status, 0) << r.err;
    json doc = json::parse(r.out);
    // Starts as the response type and is replaced by the joined paths when there are results. Two
    // results would run together into one string and fail the comparison, so each match must be
    // the single expected skill.
    std::string got = doc["type"].get<std::string>();
    if (got == "results") {
      got.clear();
      for (const json& result : doc["results"]) got += result["path"].get<std::string>();
    }
    EXPECT_EQ(got, c.want);
  }
}

TEST(QueryFailureE2E, MissingRegistryAsksForARefresh) {
  TempDir dir;
  dir.Write("quindle.json", R"({"Rules": []})");
  for (const auto& args : {std::vector<std::string>{"query"},
                           std::vector<std::string>{"query", "--json", "-q", "--topic", "x"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    ProcessResult r = RunQuindle(args, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The error is plain text on standard error even with --json and -q, and it does not name the
    // path as the mcp command does.
    EXPECT_EQ(r.err, "Error: registry not found — run 'quindle refresh' first\n");
    // Not even the directory may be created: a query reads and must not prepare a registry.
    EXPECT_FALSE(dir.Exists(".quindle"));
  }
}

TEST(QueryFailureE2E, ARegistryThatIsNotADatabaseIsReportedAndKept) {
  TempDir dir;
  // The text does not begin with the SQLite header, which is how SQLite tells that a file is not a
  // database.
  const std::string junk = "These are notes, not an SQLite database.\n" + std::string(200, 'x');
  dir.Write(".quindle/index.db", junk);
  for (const auto& args : {std::vector<std::string>{"query"},
                           std::vector<std::string>{"query", "--path", "src/a.ts", "--json"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    ProcessResult r = RunQuindle(args, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: opening registry: file is not a database\n");
    // The user's file must survive byte for byte, and no write-ahead log or shared-memory file may
    // appear beside it.
    EXPECT_EQ(dir.Read(".quindle/index.db"), junk);
    EXPECT_FALSE(dir.Exists(".quindle/index.db-wal"));
    EXPECT_FALSE(dir.Exists(".quindle/index.db-shm"));
  }
}

TEST(QueryFailureE2E, ARegistryWhoseLogCannotBeCreatedIsReportedWithoutTheRefreshHint) {
  TempDir dir;
  dir.Write("quindle.json", R"({"Rules": []})");
  // Makes a valid registry first, so that the failure below comes from the log and not from the
  // database file.
  ASSERT_EQ(RunQuindle({"refresh", "-q"}, dir.path()).status, 0);
  // As on a full disk, the write-ahead log beside the registry cannot be made; a refresh
  // would not help, so the error must not suggest one.
  std::filesystem::remove(dir.Path(".quindle/index.db-wal"));
  // remove reports a missing file by returning false and does not throw, so it does not matter
  // whether the refresh left these files.
  std::filesystem::remove(dir.Path(".quindle/index.db-shm"));
  // A directory in the log's place makes opening it fail whatever the permissions, even for root.
  dir.Mkdir(".quindle/index.db-wal");
  for (const auto& args : {std::vector<std::string>{"query"}, std::vector<std::string>{"mcp"}}) {
    SCOPED_TRACE(args[0]);
    ProcessResult r = RunQuindle(args, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: opening registry: unable to open database file\n");
  }
}

// A registry that exists but holds nothing is a success, unlike a missing one. The headings for
// topics, tags and packages disappear along with their entries.
TEST(QueryFailureE2E, AnEmptyRegistryGivesAnEmptyVocabulary) {
  TempDir dir;
  dir.Write("quindle.json", R"({"Rules": []})");
  ASSERT_EQ(RunQuindle({"refresh", "-q"}, dir.path()).status, 0);
  ProcessResult r = RunQuindle({"query"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "No filters provided — 0 skills indexed. Use one of the following to query:\n");
  ProcessResult none = RunQuindle({"query", "--path", "."}, dir.path());
  EXPECT_EQ(none.status, 0);
  // The root path is not echoed in brackets, unlike the paths in the no-match cases above, and
  // there is no vocabulary to hint at.
  EXPECT_EQ(none.err, "No skills matched.\n");
}

}  // namespace
}  // namespace quindle
