#include "scanner/entries.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "base/text.hpp"
#include "tests/support/temp_dir.hpp"

namespace quindle::scanner {
namespace {

using quindle::testing::TempDir;

// Words instead of numbers make a failed comparison readable, and they are what the table's `kind`
// column holds.
std::string KindName(EntryKind k) {
  switch (k) {
    case EntryKind::kFile:
      return "file";
    case EntryKind::kDirectory:
      return "directory";
    case EntryKind::kPattern:
      return "pattern";
    case EntryKind::kLinkedDir:
      return "linked";
    case EntryKind::kMissing:
      return "missing";
    case EntryKind::kOutside:
      return "outside";
  }
  return "?";
}

// A repository with loose skills, Agent Skills folders with supporting files, directories a
// walk passes over by default, and names that sort differently as names and as paths.
void MakeRepo(const TempDir& repo, const TempDir& outside) {
  for (const char* file : {"skills/a.md",
                           "skills/a.test.md",
                           "skills/b.md",
                           "skills/pdf/SKILL.md",
                           "skills/pdf/SKILL.test.md",
                           "skills/pdf/references/r.md",
                           "skills/.drafts/d.md",
                           "skills/node_modules/n.md",
                           "skills/notes.txt",
                           ".claude/CLAUDE.md",
                           ".claude/skills/x/SKILL.md",
                           ".claude/skills/x/scripts/s.md",
                           ".claude/skills/README.md",
                           "docs/guide.md",
                           "docs/deep/er/e.md",
                           "a-b/c.md",
                           "a/c.md",
                           "[lit].md",
                           "node_modules/pkg/skills/y/SKILL.md",
                           ".git/x/SKILL.md"}) {
    repo.Write(file, "# skill\n");
  }
  ASSERT_EQ(::symlink(repo.Path("skills").c_str(), repo.Path("linked").c_str()), 0);
  outside.Write("sub/o.md", "---\nname: o\n---\n");
  ASSERT_EQ(::symlink(outside.path().c_str(), repo.Path("away").c_str()), 0);
}

// The expansion's paths joined with " ".
std::string Joined(const ExpandedEntry& e) {
  std::vector<std::string> rels;
  for (const EntryFile& f : e.files) rels.push_back(f.rel);
  return text::Join(rels, " ");
}

TEST(RuleEntryTest, ClassifiesAndExpandsEachKindOfEntry) {
  TempDir repo, outside;
  MakeRepo(repo, outside);
  struct Case {
    std::string entry;
    std::string kind;
    std::string rel;
    std::string files;  // the expansion, joined with " "
  };
  const Case cases[] = {
      // Listed files, cleaned lexically and taken below the root.
      {"skills/a.md", "file", "skills/a.md", ""},
      {"./skills//a.md", "file", "skills/a.md", ""},
      {"/skills/a.md", "file", "skills/a.md", ""},
      {"skills/x/../b.md", "file", "skills/b.md", ""},
      {"skills/pdf/references/r.md", "file", "skills/pdf/references/r.md", ""},
      {"[lit].md", "file", "[lit].md", ""},  // an existing file is never a pattern
      {".", "file", ".", ""},                // nor is the root a directory to walk
      {"", "file", ".", ""},
      {"../x.md", "outside", "", ""},
      {"skills/../../x/*.md", "outside", "", ""},
      {"skills/missing.md", "missing", "skills/missing.md", ""},
      {"skills/[oops.md", "missing", "skills/[oops.md", ""},  // no valid pattern
      // Links that lead outside the repository, named or among the leading directories.
      {"away", "linked", "away", ""},
      {"away/sub", "linked", "away/sub", ""},
      {"away/sub/*.md", "linked", "away/sub/*.md", ""},
      // Directories: every .md below, skill folders giving SKILL.md and its test only, no
      // node_modules or version-control folders inside; dot-directories are walked, and links
      // inside the repository are followed, their files named without the link.
      {"skills", "directory", "skills",
       "skills/.drafts/d.md skills/a.md skills/a.test.md skills/b.md skills/pdf/SKILL.md "
       "skills/pdf/SKILL.test.md"},
      {"./skills/", "directory", "skills",
       "skills/.drafts/d.md skills/a.md skills/a.test.md skills/b.md skills/pdf/SKILL.md "
       "skills/pdf/SKILL.test.md"},
      {"linked", "directory", "linked",
       "skills/.drafts/d.md skills/a.md skills/a.test.md skills/b.md skills/pdf/SKILL.md "
       "skills/pdf/SKILL.test.md"},
      {"linked/pdf/SKILL.md", "file", "linked/pdf/SKILL.md", ""},
      {".claude/skills", "directory", ".claude/skills",
       ".claude/skills/README.md .claude/skills/x/SKILL.md"},
      {"skills/pdf", "directory", "skills/pdf", "skills/pdf/SKILL.md skills/pdf/SKILL.test.md"},
      {"docs", "directory", "docs", "docs/deep/er/e.md docs/guide.md"},
      // Patterns: matches in byte order of their paths, test files beside matched skills.
      {".claude/skills/*/SKILL.md", "pattern", ".claude/skills/*/SKILL.md",
       ".claude/skills/x/SKILL.md"},
      {"./.claude/skills/**", "pattern", ".claude/skills/**",
       ".claude/skills/README.md .claude/skills/x/SKILL.md"},
      {"**/SKILL.md", "pattern", "**/SKILL.md",
       ".claude/skills/x/SKILL.md skills/pdf/SKILL.md skills/pdf/SKILL.test.md"},
      {"linked/*/SKILL.md", "pattern", "linked/*/SKILL.md",
       "skills/pdf/SKILL.md skills/pdf/SKILL.test.md"},
      {".*/skills/*/SKILL.md", "pattern", ".*/skills/*/SKILL.md", ".claude/skills/x/SKILL.md"},
      {"skills/{a,b}.md", "pattern", "skills/{a,b}.md", "skills/a.md skills/a.test.md skills/b.md"},
      {"skills/*.test.md", "pattern", "skills/*.test.md", "skills/a.test.md"},
      {"skills/*/references/*.md", "pattern", "skills/*/references/*.md", ""},
      {"*/c.md", "pattern", "*/c.md", "a-b/c.md a/c.md"},
      {"node_modules/*/skills/*/SKILL.md", "pattern", "node_modules/*/skills/*/SKILL.md",
       "node_modules/pkg/skills/y/SKILL.md"},
      {"nothing/here/*.md", "pattern", "nothing/here/*.md", ""},
      {"*.txt", "pattern", "*.txt", ""},  // walks take only Markdown files
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("entry \"" + c.entry + "\"");
    RuleEntry e = ClassifyEntry(repo.path(), c.entry);
    EXPECT_EQ(KindName(e.kind), c.kind);
    EXPECT_EQ(e.rel, c.rel);
    auto files = ExpandEntry(repo.path(), e);
    ASSERT_TRUE(files) << files.error().message;
    EXPECT_EQ(Joined(*files), c.files);
    // Only walks from the root meet the link that leads outside.
    const bool meets_link = c.entry == "**/SKILL.md" || c.entry == "*/c.md";
    EXPECT_EQ(files->warnings.size(), meets_link ? 1u : 0u);
  }
}

TEST(RuleEntryTest, APatternWalksOnlyFromItsFixedLeadingDirectories) {
  TempDir repo, outside;
  MakeRepo(repo, outside);
  struct Case {
    std::string entry, walked;
  };
  const Case cases[] = {
      {".claude/skills/*/SKILL.md", ".claude/skills"},
      {"skills/*.md", "skills"},
      {"**/*.md", "."},
      {"{docs,skills}/*.md", "."},
      {"docs/\\*.md", "docs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    RuleEntry e = ClassifyEntry(repo.path(), c.entry);
    ASSERT_EQ(e.kind, EntryKind::kPattern);
    EXPECT_EQ(e.walk.path, c.walked == "." ? repo.path() : repo.Path(c.walked));
  }
}

}  // namespace
}  // namespace quindle::scanner
