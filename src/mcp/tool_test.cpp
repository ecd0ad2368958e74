/*
 * Drives quindle_query calls from argument text to tool result, against a real registry in a
 * temporary directory. The fixture opens the registry, each test fills it with made-up skills, and
 * Call parses the arguments and hands them to HandleQuery. Text and Links then take the result
 * apart into its leading text and its resource links. The tests pin down paging, the byte budget,
 * the trimming of a large vocabulary and the refusal of bad arguments; a last one holds the tool's
 * description to the constants.
 */
#include "mcp/tool.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mcp/server.hpp"
#include "tests/support/registry_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace quindle::mcp {
namespace {

using quindle::testing::FillRegistry;
using quindle::testing::MakeSkill;
using quindle::testing::TempDir;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Each test runs on a fresh fixture, so it has its own directory and index, and skills of one test
// cannot count in another.
class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto reg = registry::Registry::Open(dir_.Path(".quindle/index.db"));
    // A fatal failure in SetUp skips the test body, so no test dereferences an empty reg_.
    ASSERT_TRUE(reg) << reg.error().message;
    reg_.emplace(std::move(*reg));
  }

  // `count` skills named "widget", each with `body_bytes` of text.
  void FillWidgets(int count, size_t body_bytes) {
    std::vector<registry::Skill> skills;
    for (int i = 0; i < count; ++i) {
      // Starting at 100 keeps the numbers at three digits for up to 900 skills, so path order is
      // creation order: skill 20 is w120.md. Counting from 0 would sort w10 before w2.
      registry::Skill s = MakeSkill("skills/w" + std::to_string(100 + i) + ".md", {"**"});
      s.name = "widget";
      s.content = std::string(body_bytes, 'x');
      skills.push_back(std::move(s));
    }
    FillRegistry(*reg_, skills);
  }

  json::Json Call(const std::string& arguments) {
    return HandleQuery(*reg_, dir_.path(), json::Json::parse(arguments));
  }
  static std::string Text(const json::Json& result) {
    return result["content"][0]["text"].get<std::string>();
  }
  // Selects by type because the text shares the same array. The order of the answer is kept, so
  // front() is the first skill shown.
  static std::vector<std::string> Links(const json::Json& result) {
    std::vector<std::string> names;
    for (const json::Json& item : result["content"]) {
      if (item["type"] == "resource_link") names.push_back(item["name"].get<std::string>());
    }
    return names;
  }

  // Declared before reg_ and therefore destroyed after it: the registry goes before the directory
  // it lives in.
  TempDir dir_;
  std::optional<registry::Registry> reg_;
};

TEST_F(ToolTest, SearchAnswersAPageWithCountsLinksAndTheWayOn) {
  // 25 skills make two full pages of the default ten and a last page of five.
  FillWidgets(25, 10);
  struct Case {
    std::string arguments;
    std::string head;   // the answer's first line
    size_t links;       // resource links, one per skill shown
    std::string first;  // the first skill shown
    bool more;          // whether it says how to get the next page
  };
  // The head counts from one, offsets from zero: offset 4 with limit 3 shows 5-7 and starts at
  // w104.md. A cursor is an offset written as text. Limit 500 exceeds kMaxLimit yet is accepted,
  // and as all 25 skills fit, the head gives no range. Offset 40 is reported as 25, the total.
  const Case cases[] = {
      {R"({"search": "widget"})", "25 skills matched; showing 1-10.", 10, "skills/w100.md", true},
      {R"({"search": "widget", "cursor": "20"})", "25 skills matched; showing 21-25.", 5,
       "skills/w120.md", false},
      {R"({"search": "widget", "limit": 3, "offset": 4})", "25 skills matched; showing 5-7.", 3,
       "skills/w104.md", true},
      {R"({"search": "widget", "limit": "2"})", "25 skills matched; showing 1-2.", 2,
       "skills/w100.md", true},
      {R"({"search": "widget", "limit": 500})", "25 skills matched.", 25, "skills/w100.md", false},
      {R"({"search": "widget", "offset": 40})", "25 skills matched; none at offset 25.", 0, "",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    json::Json r = Call(c.arguments);
    // A successful answer leaves the key out instead of setting it to false.
    EXPECT_FALSE(r.contains("isError"));
    const std::string text = Text(r);
    EXPECT_THAT(text, StartsWith(c.head + "\n"));
    std::vector<std::string> links = Links(r);
    EXPECT_EQ(links.size(), c.links);
    // The case past the end has no links, and front() on an empty vector is undefined.
    if (!links.empty()) {
      EXPECT_EQ(links.front(), c.first);
    }
    EXPECT_EQ(text.find("More: call quindle_query again") != std::string::npos, c.more);
  }
  json::Json first = Call(R"({"search": "widget"})");
  EXPECT_THAT(Text(first), HasSubstr("offset 10 (or cursor \"10\")"));
  // Item 0 is the text, so the first link is item 1.
  EXPECT_EQ(first["content"][1]["uri"], "quindle://skills/**/repo/skills/w100.md");
}

TEST_F(ToolTest, AnswersStayWithinTheByteBudget) {
  // Four texts take 36000 bytes and a fifth would make 45000, so the byte budget ends this page
  // before kDefaultLimit does.
  FillWidgets(12, 9000);
  json::Json r = Call(R"({"path": "src/a.ts"})");
  const std::string text = Text(r);
  EXPECT_LE(text.size(), kMaxAnswerBytes);
  EXPECT_THAT(text, StartsWith("12 skills matched; showing 1-4."));
  EXPECT_THAT(text, HasSubstr("offset 4"));
  EXPECT_EQ(Links(r).size(), 4u);

  // A single skill larger than the budget is cut between characters, with where to read it
  // whole.
  registry::Skill big = MakeSkill("skills/x.md", {"**"});  // an odd-sized header
  // Each character takes two bytes in UTF-8, so the text is 80000 bytes, twice the budget.
  for (size_t i = 0; i < kMaxAnswerBytes; ++i) big.content += "é";
  FillRegistry(*reg_, {big});
  const std::string cut = Text(Call(R"({"path": "src/a.ts"})"));
  EXPECT_NO_THROW((void)json::Json(cut).dump());  // the strict dump throws on broken UTF-8
  EXPECT_LE(cut.size(), kMaxAnswerBytes);
  EXPECT_THAT(cut,
              HasSubstr(" bytes: read quindle://skills/**/repo/skills/x.md for the whole text]"));
}

TEST_F(ToolTest, ALargeVocabularyKeepsTheMostUsedEntries) {
  std::vector<registry::Skill> skills;
  for (int i = 0; i < 3000; ++i) {
    // Topic "common" on every skill, and one topic of its own on each.
    skills.push_back(MakeSkill("skills/s" + std::to_string(i) + ".md", {"**"},
                               {"common", "topic-of-its-own-" + std::to_string(i)}));
  }
  FillRegistry(*reg_, skills);
  const std::string text = Text(Call("{}"));
  EXPECT_LE(text.size(), kMaxAnswerBytes);
  const json::Json doc = json::Json::parse(text);
  const json::Json& topics = doc["vocabulary"]["topics"];
  ASSERT_GT(topics.size(), 1u);
  EXPECT_EQ(topics[0]["name"], "common");
  EXPECT_EQ(topics[0]["count"], 3000);
  // There are 3001 distinct topics, "common" and 3000 single ones; those shown and those omitted
  // must add up to that, however many fit.
  EXPECT_EQ(doc["vocabulary"]["omitted"]["topics"], 3001 - topics.size());
  EXPECT_EQ(doc["vocabulary"]["total_skills"], 3000);
}

// A bad argument comes back as an ordinary result with isError set and a text naming the argument,
// not as an exception.
TEST_F(ToolTest, UnknownOrMalformedArgumentsAreErrors) {
  FillWidgets(2, 10);
  struct Case {
    std::string arguments;
    std::string message;
  };
  const Case cases[] = {
      {R"({"serach": "widget"})", "unknown argument \"serach\": quindle_query takes path, "},
      {R"({"search": "widget", "limit": "ten"})", "'limit' must be a whole number"},
      {R"({"search": "widget", "limit": -1})", "'limit' must be a whole number"},
      {R"({"search": "widget", "offset": 1.5})", "'offset' must be a whole number"},
      {R"({"search": "widget", "cursor": "next"})", "'cursor' must be the cursor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    json::Json r = Call(c.arguments);
    EXPECT_EQ(r["isError"], true);
    EXPECT_THAT(Text(r), StartsWith(c.message));
  }
  EXPECT_THAT(Text(Call(R"({"search": "widget", "limit": null})")), Not(HasSubstr("Error")));
}

// The expected phrases are built from the constants, so changing a limit without the description
// fails here.
TEST(ToolDefinitionTest, DescriptionNamesTheDefaults) {
  const json::Json tool = ToolDefinition();
  const std::string description = tool["description"].get<std::string>();
  EXPECT_THAT(description, HasSubstr("at most " + std::to_string(kDefaultLimit) + " skills"));
  EXPECT_THAT(description, HasSubstr("up to " + std::to_string(kMaxLimit)));
  EXPECT_THAT(description, HasSubstr(std::to_string(kMaxAnswerBytes) + " characters"));
  EXPECT_THAT(description, HasSubstr("An argument not in the schema is an error"));
}

}  // namespace
}  // namespace quindle::mcp
