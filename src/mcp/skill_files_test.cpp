/*
 * Tests the path from a skill on disk to what is served. The name tests pin how served names and
 * root URIs are derived, and the SKILL.md tests pin which frontmatter passes unchanged and how the
 * rest is rewritten. The folder tests build real directories and links in a temporary directory,
 * load them with SkillFiles::Load and check the listing, reads, children, manifest and limits.
 */
#include "mcp/skill_files.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "frontmatter/frontmatter.hpp"
#include "mcp/names.hpp"
#include "mcp/skill_md.hpp"
#include "tests/support/temp_dir.hpp"

namespace quindle::mcp {
namespace {

using json::Json;
using quindle::testing::TempDir;

// Stands in for the registry's stored body and always fails. The folder tests can pass it because
// Load asks for a stored body only for a single-file skill it cannot read.
Result<std::string> NoBody() {
  return Fail("no stored body");
}

TEST(SkillNamesTest, InvalidNamesAreDerivedIntoValidOnes) {
  struct Case {
    std::string name, fallback, want;
  };
  // The fallback is used when the name is empty, and "skill" when neither gives a usable
  // character. A run of other characters becomes one dash, so the two bytes of "é" and the space
  // after it give the single dash in "caf-cr"; 80 letters are cut to 64.
  const Case cases[] = {
      {"pdf-tools", "x", "pdf-tools"},
      {"Repository Conventions", "repo", "repository-conventions"},
      {"--Odd__name--", "", "odd-name"},
      {"café crème", "", "caf-cr-me"},
      {"", "Deploy.Steps", "deploy-steps"},
      {"???", "", "skill"},
      {std::string(80, 'a'), "", std::string(64, 'a')},
      {"a--b", "", "a-b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = DeriveSkillName(c.name, c.fallback);
    EXPECT_EQ(got, c.want);
    // Checks the derived name against the validator as well, so the two functions cannot drift
    // apart unnoticed.
    EXPECT_TRUE(IsValidSkillName(got));
  }
  // The last entry needs its explicit length of 3: built from the bare literal, the view would end
  // at the NUL and test just "a".
  for (std::string_view bad : std::initializer_list<std::string_view>{
           "", "-a", "a-", "A", "a b", "a--b", std::string_view("a\0b", 3)}) {
    EXPECT_FALSE(IsValidSkillName(bad)) << bad;
  }
}

TEST(SkillNamesTest, EachOriginHasItsOwnPrefixAndNoTwoSkillsShareAUri) {
  struct Case {
    std::string path, name, package, source, want;
  };
  // When the folder carries the skill's name the URI ends at the folder; otherwise the file's path
  // stays in it and the served name follows. The last case holds a lone byte 0xE9, which is not
  // valid UTF-8 and must still come out as "%E9".
  const Case cases[] = {
      {".claude/skills/pdf/SKILL.md", "pdf", "", "repo", "skill://repo/.claude/skills/pdf"},
      // The folder is named otherwise than the skill: the file's path, then the name.
      {".claude/skills/x/SKILL.md", "pdf", "", "repo",
       "skill://repo/.claude/skills/x/SKILL.md/pdf"},
      {".claude/skills/x/pdf/SKILL.md", "pdf", "", "repo", "skill://repo/.claude/skills/x/pdf"},
      {"skills/forms.md", "Forms", "", "repo", "skill://repo/skills/forms.md/forms"},
      {"quindle/vendor/local/review/SKILL.md", "review", "", "repo", "skill://vendor/local/review"},
      {"quindle/vendor/local/notes.md", "Notes", "", "repo", "skill://vendor/local/notes.md/notes"},
      {"node_modules/@acme/ui/quindle/public/button.md", "Button", "@acme/ui", "dependency",
       "skill://npm/@acme/ui/quindle/public/button.md/button"},
      {"node_modules/@acme/ui/skills/grid/SKILL.md", "grid", "@acme/ui", "dependency",
       "skill://npm/@acme/ui/skills/grid"},
      {"docs/my notes/caf\xE9.md", "", "", "repo", "skill://repo/docs/my%20notes/caf%E9.md/caf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    registry::SkillHead head;
    head.path = c.path;
    head.name = c.name;
    head.package_name = c.package;
    head.source_type = c.source;
    EXPECT_EQ(SkillRootURI(head, ServedName(head)), c.want);
  }
}

// The frontmatter published for a skill must be what a YAML 1.2 reader makes of the text.
TEST(SkillMdTest, VerbatimFrontmatterIsTypedByTheCoreSchema) {
  // One key for each kind of value: '12' is quoted and must stay a string, while the plain 2, 0.5,
  // true and ~ become a number, a fraction, a boolean and null.
  auto fm = VerbatimFrontmatter(
      "---\nname: pdf\ndescription: \"Fill: forms\"\nversion: 2\nratio: 0.5\nbeta: true\n"
      "owner: ~\nquoted: '12'\ntags: [a, b]\nmetadata:\n  k: v\n---\n# Body\n",
      "pdf");
  ASSERT_TRUE(fm);
  EXPECT_EQ(*fm, Json::parse(R"({"name":"pdf","description":"Fill: forms","version":2,"ratio":0.5,
      "beta":true,"owner":null,"quoted":"12","tags":["a","b"],"metadata":{"k":"v"}})"));
  // Served as presented instead: another name, no description, what JSON cannot hold.
  for (std::string_view text :
       {"---\nname: other\ndescription: d\n---\n", "---\nname: pdf\n---\n",
        "---\nname: pdf\ndescription: d\nsize: 0x1F\n---\n",
        "---\nname: pdf\ndescription: d\nx: !!str 1\n---\n",
        "---\nname: pdf\ndescription: d\nname: pdf\n---\n", "# no frontmatter\n"}) {
    EXPECT_FALSE(VerbatimFrontmatter(text, "pdf")) << text;
  }
}

TEST(SkillMdTest, APresentedSkillMdReadsBackAsItsFrontmatter) {
  // Covers each route through Present: "license" and "allowed-tools" stay at the top, the list is
  // joined with a comma, the number 3 becomes "3", the nested "team" moves in beside them, and
  // "bad key" is dropped because of its space. The description holds a colon, quotes and a line
  // break to test the quoting.
  Presented p{"deploy", "Ship it: \"now\" & later\nsecond line",
              Json::parse(R"({"topics":["ops","release"],"license":"MIT","reviewed":"2026-01-01",
                 "metadata":{"team":"core"},"bad key":"x","count":3,"allowed-tools":"Bash"})"),
              "# Deploy\n"};
  SkillMd md = Present(p);
  EXPECT_EQ(md.frontmatter,
            Json::parse(R"({"name":"deploy","description":"Ship it: \"now\" & later\nsecond line",
                "license":"MIT","allowed-tools":"Bash",
                "metadata":{"topics":"ops,release","reviewed":"2026-01-01","team":"core","count":"3"}})"));
  auto block = frontmatter::FindBlock(md.text);
  ASSERT_TRUE(block);
  // Decoding the written text must give the published JSON again, since Present builds the two
  // side by side.
  EXPECT_EQ(DecodeFrontmatter(block->yaml), md.frontmatter);
  EXPECT_EQ(block->body, "# Deploy\n");
}

TEST(SkillFilesTest, ServesOnlyFilesInsideTheFolder) {
  TempDir dir;
  dir.Write("s/pdf/SKILL.md", "---\nname: pdf\ndescription: d\n---\n# PDF\n");
  dir.Write("s/pdf/references/a.md", "A\n");
  // The length is given because the first byte is NUL, which would otherwise end the literal at
  // once.
  dir.Write("s/pdf/bin.dat", std::string("\x00\x01", 2));
  dir.Write("s/secret.txt", "secret\n");
  // Link targets resolve from the link's own directory, so this one leads to s/secret.txt, just
  // outside the skill's folder.
  ASSERT_EQ(::symlink("../secret.txt", dir.Path("s/pdf/out.txt").c_str()), 0);
  ASSERT_EQ(::symlink("references/a.md", dir.Path("s/pdf/in.md").c_str()), 0);
  // Points at the parent directory; if the walk entered it, secret.txt would show up as
  // "up/secret.txt".
  ASSERT_EQ(::symlink("..", dir.Path("s/pdf/up").c_str()), 0);
  registry::Skill skill;
  skill.path = "s/pdf/SKILL.md";
  auto files = SkillFiles::Load(dir.path(), skill, "pdf", "skill://repo/s/pdf", NoBody);
  ASSERT_TRUE(files) << files.error().message;
  // "in.md" is listed under the link's name, while "out.txt" and "up" are left out.
  EXPECT_EQ(files->Files(),
            (std::vector<std::string>{"SKILL.md", "bin.dat", "in.md", "references/a.md"}));
  EXPECT_EQ(**files->Read("in.md"), "A\n");
  // A link leading outside, a path through a linked directory, a directory and a missing name all
  // give the same answer: a successful result holding no file, not an error.
  for (std::string_view rel : {"out.txt", "up/secret.txt", "references", "missing.md"}) {
    auto r = files->Read(rel);
    ASSERT_TRUE(r);
    EXPECT_FALSE(*r) << rel;
  }
  // The encoded dots show that the segment check runs after decoding; "%zz" has no hex digits and
  // "a%00" decodes to a NUL.
  for (std::string_view tail :
       {"../secret.txt", "a/../b", "%2E%2E/x", "./a", "a//b", "%zz", "a%00"}) {
    EXPECT_FALSE(DecodeRelative(tail)) << tail;
  }
  EXPECT_EQ(*DecodeRelative("my%20notes/a.md"), "my notes/a.md");
  ASSERT_TRUE(files->Children("references"));
  EXPECT_EQ(files->Children("references")->size(), 1u);
  // A file is not a directory: no listed path starts with "bin.dat/".
  EXPECT_FALSE(files->Children("bin.dat"));
  EXPECT_FALSE(files->OverLimits());

  auto entry = files->Entry();
  ASSERT_TRUE(entry);
  // Index 1 is the first file after SKILL.md. The literal already holds "sha256:", so substr(7)
  // drops those seven characters from the digest.
  EXPECT_EQ((*entry)["resources"][1],
            Json::parse(R"({"uri":"skill://repo/s/pdf/bin.dat","digest":"sha256:)" +
                        Digest(std::string("\x00\x01", 2)).substr(7) + R"(","size":2})"));
}

TEST(SkillFilesTest, AFolderOverTheLimitsIsMarked) {
  TempDir dir;
  dir.Write("big/SKILL.md", "---\nname: big\ndescription: d\n---\n");
  // One byte per file keeps the total far below the byte limit, so only the file count can set the
  // mark.
  for (size_t i = 0; i < kMaxSkillFiles; ++i) dir.Write("big/f" + std::to_string(i), "x");
  registry::Skill skill;
  skill.path = "big/SKILL.md";
  auto files = SkillFiles::Load(dir.path(), skill, "big", "skill://repo/big", NoBody);
  ASSERT_TRUE(files);
  EXPECT_TRUE(files->OverLimits());  // SKILL.md and 512 more: one over
}

}  // namespace
}  // namespace quindle::mcp
