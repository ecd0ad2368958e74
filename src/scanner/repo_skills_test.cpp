/*
 * Scans small temporary repositories under hand-made rules and checks which files become skills,
 * in what order, and what is reported. Each test writes its files first, then scans once and
 * compares the whole error list in order, so an extra, lost or moved message fails it. The
 * expected order follows the planning: the rules' entries as listed, then vendored files, then
 * warnings about files no rule reaches. A failed read is reported at the place its entry had in
 * that order.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "scanner/scan_test_util.hpp"
#include "scanner/scanner.hpp"
#include "tests/support/temp_dir.hpp"

namespace quindle::scanner {
namespace {

using quindle::testing::TempDir;
using test_util::MakeRule;
using test_util::Messages;
using test_util::RelPaths;
using test_util::ScanOf;
using ::testing::ElementsAre;

// However an entry spells a file, the file is one skill stored under its cleaned path, and its
// test file pairs by that path. Each listing of a file that cannot be read is reported.
TEST(RepoSkillsTest, EntriesAreCleanedSoOneFileIsOneSkill) {
  TempDir repo;
  repo.Write("skills/a.md", "A");
  repo.Write("skills/a.test.md", "# Tests: a.md\n");
  // The explicit length matters: built from the literal alone, the string would end at the NUL and
  // the file would be empty rather than binary.
  repo.Write("skills/bad.md", std::string("\0", 1));
  ScanResult r = ScanOf(
      repo,
      {MakeRule("**", {"./skills/a.md", "skills//a.md", "./skills/a.test.md", "skills/bad.md"}),
       MakeRule("src/**", {"skills/a.md", "skills/a.test.md", "./skills/bad.md"})});
  EXPECT_THAT(RelPaths(r.repo_skills), ElementsAre("skills/a.md", "skills/a.test.md"));
  EXPECT_EQ(r.repo_skills[1].test_for, "skills/a.md");
  // The first rule lists the file under two spellings yet counts once, because a rule is added to
  // a file only when it is not there already.
  EXPECT_THAT(r.repo_skills[0].rules, ElementsAre(0u, 1u));
  // The file is read once but listed twice, so its one error appears twice. The second listing
  // keeps its own spelling as the label because it differs from the cleaned path.
  EXPECT_THAT(Messages(r.errors),
              ElementsAre("repo skill skills/bad.md: binary file (contains NUL bytes)",
                          "repo skill ./skills/bad.md: binary file (contains NUL bytes)"));
}

// Also covers a file that a rule reaches twice: the walk of docs plans docs/a.md as a loose file
// that needs a frontmatter block, then the entry naming it lifts that need. Without the second
// entry it would be passed over like README.md.
TEST(RepoSkillsTest, DirectoriesAndPatternsStandForTheSkillsTheyReach) {
  TempDir repo;
  repo.Write(".claude/skills/pdf/SKILL.md", "---\ndescription: PDF forms\n---\nPDF");
  repo.Write(".claude/skills/pdf/references/forms.md", "supporting");
  repo.Write(".claude/skills/pdf/SKILL.test.md", "# Tests: SKILL.md\n");
  repo.Write(".claude/skills/xlsx/SKILL.md", "---\nname: Sheets\n---\nXLSX");
  repo.Write("docs/b.md", "---\nname: b\n---\nB");
  repo.Write("docs/a.md", "A");
  repo.Write("docs/README.md", "a walk takes a loose file only with a frontmatter block");
  repo.Write("docs/.git/x.md", "---\nname: x\n---\nnot walked");
  ScanResult r = ScanOf(repo, {MakeRule("**", {".claude/skills/*/SKILL.md", "docs/*.txt"}),
                               MakeRule("docs/**", {"docs", "docs/a.md"})});
  // docs/a.md stands before docs/b.md because it keeps the place the walk gave it. The pattern
  // names only SKILL.md, yet the test file beside it comes along.
  EXPECT_THAT(RelPaths(r.repo_skills),
              ElementsAre(".claude/skills/pdf/SKILL.md", ".claude/skills/pdf/SKILL.test.md",
                          ".claude/skills/xlsx/SKILL.md", "docs/a.md", "docs/b.md"));
  EXPECT_THAT(Messages(r.errors),
              ElementsAre("rule \"**\" lists docs/*.txt, but the pattern matches no skill file"));
  // A SKILL.md without a name is named after its folder.
  EXPECT_EQ(r.repo_skills[0].frontmatter.name, "pdf");
  EXPECT_EQ(r.repo_skills[0].frontmatter.description, "PDF forms");
  // A name in the frontmatter wins over the folder name, here xlsx.
  EXPECT_EQ(r.repo_skills[2].frontmatter.name, "Sheets");
  EXPECT_TRUE(r.repo_skills[1].is_test);
  EXPECT_EQ(r.repo_skills[1].test_for, ".claude/skills/pdf/SKILL.md");
  EXPECT_THAT(r.repo_skills[3].rules, ElementsAre(1u));
}

TEST(RepoSkillsTest, VendoredSkillsComeLastUnlessARuleReachesThem) {
  TempDir repo;
  repo.Write("skills/a.md", "A");
  repo.Write("quindle/vendor/example.com/z/z.md", "Z");
  repo.Write("quindle/vendor/example.com/z/z.test.md", "# Tests: z.md\n");
  repo.Write("quindle/vendor/local/listed.md", "L");
  // The block is there but blank, so the file fails to parse instead of counting as one without
  // frontmatter.
  repo.Write("quindle/vendor/local/broken.md", "---\n\n---\n");
  repo.Write("quindle/vendor/local/folder/SKILL.md", "F");
  repo.Write("quindle/vendor/local/folder/references/r.md", "supporting");
  ScanResult r = ScanOf(repo, {MakeRule("src/**", {"skills/a.md", "quindle/vendor/local/listed.md",
                                                   "quindle/vendor/local/broken.md"})});
  EXPECT_THAT(RelPaths(r.repo_skills), ElementsAre("skills/a.md", "quindle/vendor/local/listed.md",
                                                   "quindle/vendor/example.com/z/z.md",
                                                   "quindle/vendor/example.com/z/z.test.md",
                                                   "quindle/vendor/local/folder/SKILL.md"));
  std::vector<bool> vendored;
  for (const SkillFile& s : r.repo_skills) vendored.push_back(s.vendored);
  // listed.md lies in the vendor directory but is not marked vendored: the rules are planned
  // first, and the later vendor walk skips files already taken.
  EXPECT_THAT(vendored, ElementsAre(false, false, true, true, true));
  EXPECT_EQ(r.repo_skills[4].frontmatter.name, "folder");
  // The broken file is reported once, for the rule that lists it.
  EXPECT_THAT(Messages(r.errors),
              ElementsAre("repo skill quindle/vendor/local/broken.md: parsing frontmatter: EOF"));
}

// Entries that name no skills say why: a link leading out of the repository is never walked,
// the root is no directory entry (a whole-repository walk is spelt as a pattern), a pattern
// may match nothing.
TEST(RepoSkillsTest, EntriesThatReachNoSkillSayWhy) {
  TempDir repo, outside;
  // A valid skill, so an empty result shows that the link was not followed rather than that
  // nothing was there.
  outside.Write("a.md", "---\nname: a\n---\n");
  repo.Write("docs/empty/notes.txt", "no skills here");
  ASSERT_EQ(::symlink(outside.path().c_str(), repo.Path("linked").c_str()), 0);
  ScanResult r =
      ScanOf(repo, {MakeRule("**", {"linked", ".", "docs/empty", "docs/*.md", "skills/[a.md"})});
  EXPECT_TRUE(r.repo_skills.empty());
  // Five entries give four messages: docs/empty is a directory, and only a pattern is reported for
  // matching nothing. The root is planned as a file and fails when read, yet keeps its place
  // between its neighbours. The unclosed bracket leaves skills/[a.md a plain file name, hence
  // missing rather than unmatched.
  EXPECT_THAT(
      Messages(r.errors),
      ElementsAre("rule \"**\" lists linked, but it leads through a link to " + outside.path() +
                      ", outside the repository, and such links are not followed",
                  "repo skill .: read " + repo.path() + ": is a directory",
                  "rule \"**\" lists docs/*.md, but the pattern matches no skill file",
                  "rule \"**\" lists skills/[a.md, but the file does not exist on disk"));
}

// Skill files beside a listed one that no rule reaches are named, each once and past ten per
// directory counted; test files, files the rules list (also missing ones), directories whose
// files are all listed and the root's own files give no warning.
TEST(RepoSkillsTest, SkillsBesideAListedFileThatNoRuleReachesAreNamed) {
  TempDir repo;
  repo.Write("skills/a.md", "# a");
  repo.Write("skills/a.test.md", "# tests");
  repo.Write("skills/pdf/SKILL.md", "# pdf");
  repo.Write("skills/pdf/references/r.md", "# supporting");
  // Adding 10 gives s10 to s21, all with two digits, so order by name is also order by number.
  for (int i = 0; i < 12; ++i) {
    repo.Write("many/s" + std::to_string(i + 10) + ".md", "---\nname: s\n---\n# s");
  }
  repo.Write("many/README.md", "# no frontmatter, no skill");
  repo.Write("listed/x.md", "# x");
  repo.Write("README.md", "# readme");
  repo.Write("notes.md", "# notes");
  repo.Write("agents/a/SKILL.md", "# a");
  repo.Write("agents/a/references/r.md", "# supporting");
  repo.Write("agents/b/SKILL.md", "# b");
  ScanResult r = ScanOf(
      repo, {MakeRule("**", {"skills/a.md", "skills/gone.md", "README.md", "agents/a/SKILL.md"}),
             MakeRule("src/**", {"many/s10.md", "listed/x.md", "skills/a.md"})});
  // The missing file comes first, as it is found while the entries are planned; the warnings
  // follow once all rules are done. For a listed SKILL.md the directory searched is the one
  // holding its folder, so agents/a/SKILL.md brings up agents/b. Both rules list skills/a.md, and
  // the message names the first.
  std::vector<std::string> want = {
      "rule \"**\" lists skills/gone.md, but the file does not exist on disk",
      "skills/pdf/SKILL.md is not indexed: no rule lists it, though rule \"**\" lists "
      "skills/a.md from skills; add skills/pdf/SKILL.md to a rule's Skills, or list the "
      "directory skills to take every skill in it",
      "agents/b/SKILL.md is not indexed: no rule lists it, though rule \"**\" lists "
      "agents/a/SKILL.md from agents; add agents/b/SKILL.md to a rule's Skills, or list the "
      "directory agents to take every skill in it"};
  // s10 is listed, which leaves eleven files: s11 to s20 fill the ten named warnings, and s21 is
  // the one counted below.
  for (int i = 11; i <= 20; ++i) {
    const std::string f = "many/s" + std::to_string(i) + ".md";
    want.push_back(f + " is not indexed: no rule lists it, though rule \"src/**\" lists " +
                   "many/s10.md from many; add " + f +
                   " to a rule's Skills, or list the directory many to take every skill in it");
  }
  want.push_back(
      "1 more skill files in many are not indexed: no rule lists them; list the directory many "
      "to take every skill in it");
  EXPECT_EQ(Messages(r.errors), want);
}

}  // namespace
}  // namespace quindle::scanner
