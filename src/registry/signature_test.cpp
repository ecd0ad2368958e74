/*
 * Compares the signature's stream and digest with literal values, then checks which changes to a
 * registry move the digest. Stream joins the pieces that WriteSignatureStream hands to its sink,
 * so a framing mistake shows up as readable text and not only as a different hash. The last test
 * needs no literals: it compares two databases with each other, first with equal content stored
 * differently, then with one field changed at a time.
 */
#include "registry/signature.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "registry/test_util.hpp"

namespace quindle::registry {
namespace {

using testing::TempDir;
using namespace testutil;

// A failed read is reported without stopping the test, and the text gathered up to the error is
// returned.
std::string Stream(Registry& reg) {
  std::string out;
  auto written = WriteSignatureStream(reg, [&](std::string_view piece) { out += piece; });
  EXPECT_TRUE(written.has_value()) << written.error().message;
  return out;
}

// With no scopes, topics or tags, such a skill adds a record to the "skills;" section alone.
Skill Bare(std::string path, std::string content) {
  Skill s = MakeSkill(std::move(path), {});
  s.content = std::move(content);
  return s;
}

TEST(SignatureTest, EmptyRegistryIsTheDigestOfTheFiveTags) {
  TempDir dir;
  Registry reg = OpenIn(dir);
  EXPECT_EQ(Stream(reg), "skills;topics;tags;scopes;tests;");
  // sha256("skills;topics;tags;scopes;tests;"), computed independently.
  EXPECT_EQ(Signature(reg).value_or(""),
            "530acd30127d2f8d62b21d49bf53749b786553d013ca81f12ac1900ccccf717f");
}

TEST(SignatureTest, OneSkillGivesTheDocumentedStream) {
  TempDir dir;
  Registry reg = OpenIn(dir);
  FillRegistry(reg, {Bare("a.md", "x")});
  // "a.md" is four bytes, hence "4:a.md;". The missing package name and version still take their
  // places as "0:;", so the record keeps six fields.
  EXPECT_EQ(Stream(reg), "skills;4:a.md;1:x;0:;0:;4:repo;4:repo;topics;tags;scopes;tests;");
  EXPECT_EQ(Signature(reg).value_or(""),
            "c031755a641204dca9dc2c2727df2cff7d04a1dcc56276961a851bf80e65e084");
}

TEST(SignatureTest, FieldsCountBytesAndKeepSeparatorsUnchanged) {
  std::string buffer;
  SignatureWriteField(buffer, "");
  // The bullet is one character but three bytes in UTF-8, so its length is 3.
  SignatureWriteField(buffer, "•");
  SignatureWriteField(buffer, "a;b:c");
  SignatureWriteField(buffer, std::string(12, 'z'));
  EXPECT_EQ(buffer, "0:;3:•;5:a;b:c;12:zzzzzzzzzzzz;");
}

TEST(SignatureTest, EveryTableIsWrittenInFieldOrder) {
  TempDir dir;
  Registry reg = OpenIn(dir);
  Skill b = DepSkill("b.md", "pkg", "2.0.0", "private");
  b.content = "B";
  b.topics = {"z", "a", "a"};  // sorted in the stream; duplicates written twice
  b.tags = {"t"};
  b.scopes = {"src/**", "**"};
  // b.md is stored first, so ids[0] is its id, yet the stream must list a.md first.
  auto ids = FillRegistry(reg, {b, Bare("a.md", "A")});
  {
    auto tx = reg.Begin();
    ASSERT_TRUE(tx.has_value());
    // s2 goes in before s1 to show that tests are sorted by name. Its lists are single fields in
    // the stream: "x.md,y.md" is 9 bytes and "c1\nc2" is 5.
    ASSERT_TRUE(InsertTestScenarioTx(*tx, ids[0], {"s2", "p", {"x.md", "y.md"}, {"c1", "c2"}}));
    ASSERT_TRUE(InsertTestScenarioTx(*tx, ids[0], {"s1", "p", {}, {"c"}}));
    ASSERT_TRUE(tx->Commit().has_value());
  }
  EXPECT_EQ(Stream(reg),
            "skills;"
            "4:a.md;1:A;0:;0:;4:repo;4:repo;"
            "4:b.md;1:B;3:pkg;5:2.0.0;7:private;10:dependency;"
            "topics;4:b.md;1:a;4:b.md;1:a;4:b.md;1:z;"
            "tags;4:b.md;1:t;"
            "scopes;4:b.md;2:**;4:b.md;6:src/**;"
            "tests;4:b.md;2:s1;1:p;0:;1:c;4:b.md;2:s2;1:p;9:x.md,y.md;5:c1\nc2;");
}

TEST(SignatureTest, DependsOnContentNotOnOrderTimeOrNames) {
  TempDir dir;
  Registry first = OpenIn(dir, "first.db");
  Registry second = OpenIn(dir, "second.db");
  Skill a = MakeSkill("a.md", {"**", "src/**"}, {"t1", "t2"}, {"g"});
  Skill b = DepSkill("b.md", "pkg", "1.0.0", "public");
  FillRegistry(first, {a, b});
  Skill renamed = a;
  // Name and description are not among the columns the stream reads, so changing them must leave
  // the digest alone.
  renamed.name = "another name";
  renamed.description = "another description";
  renamed.topics = {"t2", "t1"};
  renamed.scopes = {"src/**", "**"};
  FillRegistry(second, {b, renamed});
  ASSERT_TRUE(Signature(first).has_value());
  EXPECT_EQ(Signature(first).value(), Signature(second).value());

  // Each of these changes reaches the stream.
  const std::function<void(std::vector<Skill>&)> changes[] = {
      [](auto& s) { s[0].topics[0] = "t3"; },          [](auto& s) { s[0].tags.push_back("h"); },
      [](auto& s) { s[0].scopes[1] = "lib/**"; },      [](auto& s) { s[0].content += "more"; },
      [](auto& s) { s[1].package_version = "1.0.1"; }, [](auto& s) { s[1].visibility = "private"; },
  };
  const std::string base = Signature(first).value();
  for (size_t i = 0; i < std::size(changes); ++i) {
    SCOPED_TRACE(i);
    // Each change starts from fresh copies; if they added up, an earlier change could hide one
    // that never reaches the stream.
    std::vector<Skill> skills = {a, b};
    changes[i](skills);
    FillRegistry(second, skills);
    EXPECT_NE(Signature(second).value(), base);
  }
}

}  // namespace
}  // namespace quindle::registry
