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

TEST(LostSkillsE2E, ASkillMdStartingWithAByteOrderMarkKeepsItsFrontmatter) {
  TempDir dir;
  dir.Write("quindle.json", R"({"Version": 4, "Rules": [{"Scope": "**", "Skills": ["skills"]}]})");
  dir.Write("skills/pdf/SKILL.md",
            "\xEF\xBB\xBF---\nname: pdf\ndescription: Fill PDF forms\n---\n# PDF\n");
  ProcessResult r = RunQuindle({"refresh", "-q"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(RegistryRows(dir, {"a.ts"}), "skills/pdf/SKILL.md | pdf | repo | @ | **\ntotal 1\n");
  ProcessResult content =
      RunQuindle({"query", "--path", "a.ts", "--format", "content"}, dir.path());
  EXPECT_EQ(content.out.find("name: pdf"), std::string::npos) << content.out;
}

}  // namespace
}  // namespace quindle
