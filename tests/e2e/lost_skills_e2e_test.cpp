// Skills that real repositories hold in shapes a first reading got wrong: each is indexed as the
// skill it is, or named in a warning.
#include <gtest/gtest.h>

#include "tests/e2e/registry_rows.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace quindle {
namespace {

using quindle::testing::ProcessResult;
using quindle::testing::RegistryRows;
using quindle::testing::RunQuindle;
using quindle::testing::TempDir;

// Writes skill files in awkward shapes, refreshes with the real binary, then reads the index back
// through RegistryRows or query output. Each quindle.json holds one rule that lists the skills
// directory for every path, so a lost or extra row comes from how a file was read, not from a
// narrower scope. RegistryRows ends with a total, which exposes an unwanted skill as well as a
// missing one.
TEST(LostSkillsE2E, ASkillMdStartingWithAByteOrderMarkKeepsItsFrontmatter) {
  TempDir dir;
  dir.Write("quindle.json", R"({"Version": 4, "Rules": [{"Scope": "**", "Skills": ["skills"]}]})");
  dir.Write("skills/pdf/SKILL.md",
            "\xEF\xBB\xBF---\nname: pdf\ndescription: Fill PDF forms\n---\n# PDF\n");
  ProcessResult r = RunQuindle({"refresh", "-q"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(RegistryRows(dir, {"a.ts"}), "skills/pdf/SKILL.md | pdf | repo | @ | **\ntotal 1\n");
  // The content format leaves the frontmatter out. If the three mark bytes hid the opening ---,
  // the header would pass for body text and "name: pdf" would be printed.
  ProcessResult content =
      RunQuindle({"query", "--path", "a.ts", "--format", "content"}, dir.path());
  EXPECT_EQ(content.out.find("name: pdf"), std::string::npos) << content.out;
}

TEST(LostSkillsE2E, QuindleKeysUnderMetadataAreReadLikeTopLevelOnes) {
  TempDir dir;
  dir.Write("quindle.json", R"({"Version": 4, "Rules": [{"Scope": "**", "Skills": ["skills"]}]})");
  // Here topics is one string, so "auth, oauth" has to be split at the comma into two topics, and
  // tags is a bare word. classic.md below gives its topics as a top-level list instead.
  dir.Write("skills/oauth/SKILL.md",
            "---\nname: oauth\ndescription: Sign in with OAuth\nmetadata:\n  topics: \"auth, "
            "oauth\"\n  tags: security\n---\n# OAuth\n");
  dir.Write("skills/classic.md", "---\nname: Classic\ntopics: [auth]\n---\n# Classic\n");
  ASSERT_EQ(RunQuindle({"refresh", "-q"}, dir.path()).status, 0);
  ProcessResult r = RunQuindle(
      {"query", "--topic", "oauth", "--tags", "security", "--format", "summary"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("skills/oauth/SKILL.md"), std::string::npos) << r.out;
  // The query above needs the second topic of the string; this one needs the first, without the
  // space or comma clinging to it.
  ProcessResult auth = RunQuindle({"query", "--topic", "auth", "--format", "summary"}, dir.path());
  EXPECT_NE(auth.out.find("skills/oauth/SKILL.md"), std::string::npos) << auth.out;
  EXPECT_NE(auth.out.find("skills/classic.md"), std::string::npos) << auth.out;
  // Kept under metadata, the skill is a valid Agent Skill: validation has nothing to say but
  // the missing test files.
  ProcessResult validate = RunQuindle({"test", "validate"}, dir.path());
  EXPECT_EQ(validate.err.find("Unexpected fields"), std::string::npos) << validate.err;
}

TEST(LostSkillsE2E, TheStageOfAKilledFolderWriteIsNoSkill) {
  TempDir dir;
  dir.Write("quindle.json", R"({"Version": 4, "Rules": [{"Scope": "**", "Skills": ["skills"]}]})");
  // No rule lists quindle/vendor, yet the finished skill in it is expected in the index with scope
  // **.
  dir.Write("quindle/vendor/example.com/pdf/SKILL.md", "---\nname: pdf\ndescription: d\n---\n");
  // Carries the same name as the finished skill beside it, so only the folder's name can tell the
  // two apart.
  dir.Write("quindle/vendor/example.com/.quindle-stage-Ab12/SKILL.md",
            "---\nname: pdf\ndescription: half written\n---\n");
  dir.Write("skills/.quindle-stage-Zz/SKILL.md", "---\nname: x\ndescription: d\n---\n");
  ASSERT_EQ(RunQuindle({"refresh", "-q"}, dir.path()).status, 0);
  EXPECT_EQ(RegistryRows(dir, {"a.ts"}),
            "quindle/vendor/example.com/pdf/SKILL.md | pdf | repo | @ | **\ntotal 1\n");
}

}  // namespace
}  // namespace quindle
