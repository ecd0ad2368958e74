/*
 * Pins the exact wording and order of the findings, and the limits of the name check. Table cases
 * wrap a frontmatter body in markers and compare the whole result, so an additional finding fails
 * a case just as a missing one does. Broken blocks are tested apart, as they need the raw text.
 */
#include "skilltest/agent_skill.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quindle::skilltest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Spelled out instead of built from the code's own key list, so a change to the allowed keys or
// their order shows up as a failure.
const std::string kAllowed =
    "['allowed-tools', 'compatibility', 'description', 'license', 'metadata', 'name']";

// Apart from the case about differing folders, a folder equals its skill's name wherever that name
// is a usable string. Even "PDF" and "-a--b" match theirs, which keeps the directory finding out
// of the expected lists.
TEST(AgentSkillFindingsTest, ReportsEachRuleAsTheReferenceValidatorWordsIt) {
  struct Case {
    std::string label, frontmatter, folder;
    std::vector<std::string> findings;
  };
  // One character over the limit of 64.
  const std::string long_name(65, 'a');
  const Case cases[] = {
      {"valid",
       "name: pdf-forms\ndescription: Fill PDF forms.\nlicense: MIT\nmetadata:\n  a: b\n",
       "pdf-forms",
       {}},
      {"no name", "description: d\n", "x", {"Missing required field in frontmatter: name"}},
      {"empty name",
       "name: ''\ndescription: d\n",
       "x",
       {"Field 'name' must be a non-empty string"}},
      {"a list as name",
       "name: [a]\ndescription: d\n",
       "x",
       {"Field 'name' must be a non-empty string"}},
      {"upper case", "name: PDF\ndescription: d\n", "PDF", {"Skill name 'PDF' must be lowercase"}},
      {"hyphens",
       "name: -a--b\ndescription: d\n",
       "-a--b",
       {"Skill name cannot start or end with a hyphen",
        "Skill name cannot contain consecutive hyphens"}},
      {"invalid characters",
       "name: pdf_forms\ndescription: d\n",
       "pdf_forms",
       {"Skill name 'pdf_forms' contains invalid characters. Only letters, digits, and hyphens "
        "are allowed."}},
      {"too long",
       "name: " + long_name + "\ndescription: d\n",
       long_name,
       {"Skill name '" + long_name + "' exceeds 64 character limit (65 chars)"}},
      {"folder differs",
       "name: pdf\ndescription: d\n",
       "pdf-tools",
       {"Directory name 'pdf-tools' must match skill name 'pdf'"}},
      {"no description", "name: x\n", "x", {"Missing required field in frontmatter: description"}},
      {"blank description",
       "name: x\ndescription: '  '\n",
       "x",
       {"Field 'description' must be a non-empty string"}},
      {"long description",
       "name: x\ndescription: " + std::string(1025, 'd') + "\n",
       "x",
       {"Description exceeds 1024 character limit (1025 chars)"}},
      {"quindle's keys at the top",
       "name: x\ndescription: d\ntopics: [a]\ntags: [b]\n",
       "x",
       {"Unexpected fields in frontmatter: tags, topics. Only " + kAllowed + " are allowed."}},
      {"quindle's keys under metadata",
       "name: x\ndescription: d\nmetadata:\n  topics: a, b\n",
       "x",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The closing marker is appended directly, so each frontmatter has to end in a newline for
    // "---" to stand on its own line.
    EXPECT_EQ(AgentSkillFindings("---\n" + c.frontmatter + "---\n# Body\n", c.folder), c.findings);
  }
}

// Each broken text stops at a different stage: no opening marker, no closing marker, then a block
// that parses as a list. The last text is valid but for a leading byte order mark, which must not
// count as a fault.
TEST(AgentSkillFindingsTest, ABlockThatIsMissingOrBrokenIsOneFinding) {
  EXPECT_THAT(AgentSkillFindings("# No frontmatter\n", "x"),
              ElementsAre("SKILL.md must start with YAML frontmatter (---)"));
  EXPECT_THAT(AgentSkillFindings("---\nname: x\n", "x"),
              ElementsAre("SKILL.md frontmatter not properly closed with ---"));
  EXPECT_THAT(AgentSkillFindings("---\n- a\n---\n", "x"),
              ElementsAre("SKILL.md frontmatter must be a YAML mapping"));
  EXPECT_THAT(AgentSkillFindings("\xEF\xBB\xBF---\nname: x\ndescription: d\n---\n", "x"),
              IsEmpty());
}

// Upper case is refused outright here, unlike in the findings, where it has its own message. "é"
// fails because its UTF-8 bytes lie outside the accepted ASCII ranges.
TEST(AgentSkillNameTest, AcceptsOnlyLowerCaseHyphenatedNames) {
  for (std::string_view good : {"a", "pdf-forms", "x9", "abcdefghij"}) {
    EXPECT_TRUE(IsAgentSkillName(good)) << good;
  }
  for (std::string_view bad : {"", "-a", "a-", "a--b", "A", "a_b", "a b", "é"}) {
    EXPECT_FALSE(IsAgentSkillName(bad)) << bad;
  }
  // Both sides of the length limit: 64 is the longest name accepted.
  EXPECT_TRUE(IsAgentSkillName(std::string(64, 'a')));
  EXPECT_FALSE(IsAgentSkillName(std::string(65, 'a')));
}

}  // namespace
}  // namespace quindle::skilltest
