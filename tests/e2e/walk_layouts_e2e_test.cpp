// Directory and pattern rules over the layouts skill installers and collections leave behind:
// dot-folders, folders linked inside and outside the repository, Markdown that is no skill
// beside the skill folders, lower-case skill.md, names with a backslash and pattern elements
// longer than a file name may be. Every skill on disk is indexed once or named in a warning.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/registry_rows.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace quindle {
namespace {

using quindle::testing::ProcessResult;
using quindle::testing::RegistryRows;
using quindle::testing::RunQuindle;
using quindle::testing::TempDir;
using ::testing::HasSubstr;
using ::testing::Not;

std::string Skill(const std::string& name) {
  return "---\nname: " + name + "\ndescription: The " + name + " skill\n---\n# " + name + "\n";
}

// Forty alternatives in one pattern element: more bytes than a file name may have.
std::string LongAlternatives() {
  std::string names;
  for (int i = 0; i < 40; ++i) names += (i ? "," : "") + std::string("name") + std::to_string(i);
  return "long/{" + names + "}.md";
}

void MakeRepo(const TempDir& dir, const TempDir& outside) {
  dir.Write("quindle.json", R"({"Version": 4, "Rules": [
      {"Scope": "**", "Skills": ["skills", ".claude/skills", ".claude/skills/*/SKILL.md",
        "lower", "docs", ")" + LongAlternatives() +
                                R"(", "a.md/*.md", "ext/sub", "ext/sub/*.md",
        "ext/sub/o.md"]},
      {"Scope": "src/**", "Skills": [".agents/skills"]}]})");
  // Dot-folders of a collection, and a version-control folder that is never walked.
  dir.Write("skills/.curated/alpha/SKILL.md", Skill("alpha"));
  dir.Write("skills/.system/beta/SKILL.md", Skill("beta"));
  dir.Write("skills/.git/objects/SKILL.md", Skill("git-object"));
  // Markdown beside the skill folders: a skill only with a frontmatter block.
  dir.Write("skills/README.md", "# The collection\n");
  dir.Write("skills/LICENSE.md", "MIT\n");
  dir.Write("skills/CHANGELOG.md", "## 1.0\n");
  dir.Write("skills/notes.md", Skill("notes"));
  // One copy kept by an installer, linked from another agent's folder; a link out of the
  // repository; a link back up that would walk in circles.
  dir.Write(".agents/skills/pdf/SKILL.md", Skill("pdf"));
  dir.Write(".agents/skills/pdf/references/forms.md", Skill("forms-reference"));
  dir.Mkdir(".claude/skills");
  EXPECT_EQ(::symlink("../../.agents/skills/pdf", dir.Path(".claude/skills/pdf").c_str()), 0);
  outside.Write("away/SKILL.md", Skill("away"));
  outside.Write("sub/o.md", Skill("outside"));
  EXPECT_EQ(::symlink(outside.Path("away").c_str(), dir.Path(".claude/skills/away").c_str()), 0);
  EXPECT_EQ(::symlink("..", dir.Path(".claude/skills/loop").c_str()), 0);
  EXPECT_EQ(::symlink(outside.path().c_str(), dir.Path("ext").c_str()), 0);
  // A lower-case skill file makes a skill folder too.
  dir.Write("lower/tool/skill.md", "---\ndescription: Lower-case\n---\n# Tool\n");
  dir.Write("lower/tool/references/guide.md", Skill("guide-reference"));
  // A backslash is a character of the name.
  dir.Write("docs/win\\notes.md", Skill("win"));
  dir.Write("long/name3.md", Skill("long"));
  dir.Write("a.md", "a file, not a directory\n");
}

TEST(WalkLayoutsE2E, EverySkillIsIndexedOnceOrNamedInAWarning) {
  TempDir dir, outside;
  MakeRepo(dir, outside);
  ProcessResult refresh = RunQuindle({"refresh"}, dir.path());
  ASSERT_EQ(refresh.status, 0) << refresh.err;

  struct Case {
    std::string layout;
    std::string row;      // the registry row of the skill, or empty
    std::string warning;  // text of the warning that names it, or empty
  };
  const Case cases[] = {
      {"dot-folder", "skills/.curated/alpha/SKILL.md | alpha | repo | @ | **", ""},
      {"dot-folder", "skills/.system/beta/SKILL.md | beta | repo | @ | **", ""},
      {"loose file with frontmatter", "skills/notes.md | notes | repo | @ | **", ""},
      {"linked folder, once, with both rules' scopes",
       ".agents/skills/pdf/SKILL.md | pdf | repo | @ | **, src/**", ""},
      {"lower-case skill.md", "lower/tool/skill.md | tool | repo | @ | **", ""},
      {"backslash in a name", "docs/win\\notes.md | win | repo | @ | **", ""},
      {"long pattern element", "long/name3.md | long | repo | @ | **", ""},
      {"link out of the repository", "",
       "rule \"**\" lists .claude/skills: .claude/skills/away is a link to " +
           outside.Path("away") + ", outside the repository, and such links are not followed"},
      {"entry below a link out of the repository", "",
       "rule \"**\" lists ext/sub, but it leads through a link to " + outside.Path("sub") +
           ", outside the repository, and such links are not followed"},
      {"pattern below a link out of the repository", "",
       "rule \"**\" lists ext/sub/*.md, but it leads through a link to " + outside.Path("sub") +
           ", outside the repository, and such links are not followed"},
      {"listed file below a link out of the repository", "",
       "rule \"**\" lists ext/sub/o.md, but it leads through a link to " +
           outside.Path("sub/o.md") + ", outside the repository, and such links are not followed"},
      {"pattern below a file", "",
       "rule \"**\" lists a.md/*.md, but the pattern matches no "
       "skill file"},
  };
  const std::string rows = RegistryRows(dir, {"README.md", "src/app.ts"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    if (!c.row.empty()) {
      EXPECT_THAT(rows, HasSubstr(c.row + "\n"));
    }
    if (!c.warning.empty()) {
      EXPECT_THAT(refresh.err, HasSubstr("  • " + c.warning + "\n"));
    }
  }
  // Nothing else: no README, licence or changelog, no supporting file, no second pdf.
  std::vector<std::string> sorted;
  for (const Case& c : cases) {
    if (!c.row.empty()) sorted.push_back(c.row + "\n");
  }
  std::sort(sorted.begin(), sorted.end());
  std::string expected;
  for (const std::string& r : sorted) expected += r;
  EXPECT_EQ(rows, expected + "total 7\n");
  EXPECT_THAT(refresh.err, Not(HasSubstr("matches no skill file\n  • rule \"**\" lists "
                                         ".claude/skills/*/SKILL.md")));

  // Validation names each file below the repository, and passes over what is no skill.
  ProcessResult validate = RunQuindle({"test", "validate"}, dir.path());
  EXPECT_EQ(validate.status, 0);
  EXPECT_THAT(validate.err, HasSubstr("  ! .agents/skills/pdf/SKILL.md: missing test file\n"));
  EXPECT_THAT(validate.err, HasSubstr("  ! skills/.curated/alpha/SKILL.md: missing test file\n"));
  EXPECT_THAT(validate.err, Not(HasSubstr("README.md")));
  // The doctor counts the files the walks passed over.
  ProcessResult doctor = RunQuindle({"doctor"}, dir.path());
  EXPECT_THAT(doctor.err, HasSubstr("passed over          3 Markdown file(s) without frontmatter, "
                                    "not skills: skills/CHANGELOG.md, …\n"));
}

}  // namespace
}  // namespace quindle
