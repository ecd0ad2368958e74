/*
 * Checks index handling on strings alone, with no network. The first test takes addresses apart
 * and resolves references against them; the second builds small index documents as JSON text and
 * sees which entries ParseIndex takes, skips or refuses.
 */
#include "intake/skills_index.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quindle::intake {
namespace {

using ::testing::HasSubstr;

TEST(SkillsIndexTest, ArtifactAddressesResolveAgainstTheIndex) {
  // The port is there to show that it stays part of the host when a reference replaces the path,
  // and that HostSource turns its ':' into '_'.
  const std::string base = "https://example.com:8443/.well-known/agent-skills/index.json";
  struct Case {
    std::string_view ref, want;
  };
  const Case cases[] = {
      {"pdf/SKILL.md", "https://example.com:8443/.well-known/agent-skills/pdf/SKILL.md"},
      {"/dl/pdf.tar.gz", "https://example.com:8443/dl/pdf.tar.gz"},
      {"https://cdn.example.net/pdf.zip", "https://cdn.example.net/pdf.zip"},
      {"//cdn.example.net/a.zip", "https://cdn.example.net/a.zip"},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveUrl(base, c.ref), c.want) << c.ref;
  EXPECT_EQ(HostSource(base), "example.com_8443");

  std::string index, skill;
  SplitIndexAddress("https://example.com/.well-known/agent-skills/#pdf", index, skill);
  EXPECT_EQ(index, "https://example.com/.well-known/agent-skills/index.json");
  EXPECT_EQ(skill, "pdf");
  EXPECT_TRUE(IsIndexAddress("https://example.com/.well-known/agent-skills"));
  EXPECT_TRUE(IsIndexAddress("http://127.0.0.1:80/.well-known/agent-skills/index.json#a"));
  // The path must end at the index's directory; merely passing through it, as the address of one
  // SKILL.md does, is not enough.
  EXPECT_FALSE(IsIndexAddress("https://example.com/.well-known/agent-skills/pdf/SKILL.md"));
}

TEST(SkillsIndexTest, OnlyVerifiableEntriesAreTaken) {
  const std::string digest = "sha256:" + std::string(64, 'a');
  auto index = [&](std::string_view schema, std::string_view entry) {
    return "{\"$schema\": \"" + std::string(schema) + "\", \"skills\": [" + std::string(entry) +
           "]}";
  };
  // The relative address "x" shows resolving at work, and the unknown key "extra" must not make an
  // entry fail.
  auto entry = [&](std::string_view name, std::string_view type, std::string_view d) {
    return "{\"name\": \"" + std::string(name) + "\", \"type\": \"" + std::string(type) +
           "\", \"url\": \"x\", \"digest\": \"" + std::string(d) + "\", \"extra\": 1}";
  };
  // The second entry is valid in everything but its type, so it lands in `skipped` without harming
  // the first.
  auto ok = ParseIndex(
      index(kIndexSchema, entry("pdf", "archive", digest) + "," + entry("next", "plugin", digest)),
      "https://e.com/.well-known/agent-skills/index.json");
  ASSERT_TRUE(ok.has_value()) << ok.error().message;
  ASSERT_EQ(ok->skills.size(), 1u);
  EXPECT_EQ(ok->skills[0].url, "https://e.com/.well-known/agent-skills/x");
  EXPECT_EQ(ok->skipped, std::vector<std::string>{"next"});

  struct Bad {
    std::string text, error;
  };
  // The first text has an empty skill list, yet the error is about the schema, which is checked
  // before the list. "sha256:ABC" already fails on its length.
  const Bad bad[] = {
      {"{\"skills\": []}", "no \"$schema\""},
      {index("https://schemas.agentskills.io/discovery/9.0.0/schema.json", ""), "unknown index"},
      {index(kIndexSchema, entry("../up", "skill-md", digest)), "invalid skill name"},
      {index(kIndexSchema, entry("Pdf", "skill-md", digest)), "invalid skill name"},
      {index(kIndexSchema, entry("pdf", "skill-md", "sha256:ABC")), "valid \"sha256:\" digest"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.text);
    auto got = ParseIndex(b.text, "https://e.com/i.json");
    ASSERT_FALSE(got.has_value());
    EXPECT_THAT(got.error().message, HasSubstr(b.error));
  }
}

}  // namespace
}  // namespace quindle::intake
