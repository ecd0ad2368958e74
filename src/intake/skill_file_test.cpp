/*
 * Checks the storing of a skill in two halves: the text functions that recognise HTML and rebuild
 * frontmatter, and the functions that put the result on disk. The text functions run through
 * tables of input and expected output compared byte for byte, so spacing, quoting and key order
 * are part of what is fixed here. The disk tests prepare a temporary directory with files, folders
 * and dangling links, call the code, then read the directory back. Within one disk test the order
 * of steps matters, because later steps build on what earlier ones left.
 */
#include "intake/skill_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/fs.hpp"
#include "frontmatter/frontmatter.hpp"
#include "intake/address.hpp"
#include "tests/support/temp_dir.hpp"

namespace quindle::intake {
namespace {

using quindle::testing::TempDir;
using ::testing::ElementsAre;

TEST(SkillFileTest, HtmlIsRecognisedByItsOpening) {
  struct Case {
    std::string in;
    bool want;
  };
  // The skipped white space is not just ASCII: \xC2\xA0, a no-break space in UTF-8, may stand
  // before the tag. A tag in the middle of prose does not count, nor does a doctype cut off before
  // its last letter. The 600 newlines push the tag past the 512 bytes looked at.
  const Case cases[] = {
      {"<!DOCTYPE html><html></html>", true},
      {"\xEF\xBB\xBF\n\n  \t<!DOCTYPE HTML>\n<html>", true},
      {"<HTML><body>", true},
      {"\xC2\xA0<html>", true},
      {"# Title\n\nWrap it in an <html> tag.", false},
      {"<!doctype htm", false},
      {"", false},
      {std::string(600, '\n') + "<html>", false},
  };
  for (const auto& c : cases) {
    // Cuts the label to 40 bytes, so the case of 600 newlines does not flood a failure message.
    SCOPED_TRACE(c.in.substr(0, 40));
    EXPECT_EQ(IsHTMLContent(c.in), c.want);
  }
}

TEST(SkillFileTest, NormalizeRebuildsTheFrontmatter) {
  struct Case {
    std::string_view name, in;
    std::vector<std::string> topics;
    std::string_view source, want;
  };
  // Known fields come out first and the others after them: in the first case `author` moves from
  // second place to last, and the given topic "cli" loses to the file's own [t1]. Rewriting `name:
  // &n Foo` as `name: Foo` drops the anchor, so `x-title: *n` would refer to nothing and goes too.
  // In the last case the duplicate `name` makes the block unparsable, and the new block is put in
  // front of the whole old text, fences included.
  const Case cases[] = {
      {"file topics win, other keys follow the known ones",
       "---\nname: a\nauthor: x\ntopics: [t1]\n---\nBody\n",
       {"cli"},
       "https://e.com/a.md",
       "---\nname: a\ntopics: [t1]\nsource: \"https://e.com/a.md\"\nauthor: x\n---\nBody\n"},
      {"given topics fill an empty list",
       "---\ndescription: d\n---\nBody",
       {"x", "y"},
       "",
       "---\ndescription: d\ntopics: [x, y]\n---\nBody"},
      {"no frontmatter, topics", "Body\n", {"x"}, "", "---\ntopics: [x]\n---\nBody\n"},
      {"no frontmatter, nothing to add", "Body\n", {}, "", "Body\n"},
      {"only other keys", "---\nauthor: x\n---\nBody\n", {}, "", "---\nauthor: x\n---\nBody\n"},
      {"other keys that would not read back are dropped",
       "---\nname: &n Foo\nx-title: *n\n---\nB",
       {},
       "",
       "---\nname: Foo\n---\nB"},
      {"source kept without a new one", "---\nsource: s\n---\nB", {}, "", "---\nsource: s\n---\nB"},
      {"source replaced", "---\nsource: s\n---\nB", {}, "t", "---\nsource: t\n---\nB"},
      {"broken block stays in the body",
       "---\nname: a\nname: b\n---\nB",
       {"x"},
       "",
       "---\ntopics: [x]\n---\n---\nname: a\nname: b\n---\nB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NormalizeSkillContent(c.in, c.topics, c.source), c.want);
  }
}

TEST(SkillFileTest, AnAgentSkillKeepsQuindlesKeysUnderMetadata) {
  struct Case {
    std::string label, in;
    std::vector<std::string> topics;
    std::string source, want;
  };
  // A list of topics becomes one string joined with ", ", so [a, b] is stored as `a, b`. The topic
  // "a, b" would come apart when such a string is split again, hence the list form in that case. A
  // new metadata block goes last and indents by two spaces; an existing one stays in its place,
  // and the added key takes its four.
  const Case cases[] = {
      {"keys moved under a new metadata block",
       "---\nname: pdf\ndescription: PDF forms\ntopics: [a, b]\nlicense: MIT\n---\n# PDF\n",
       {},
       "https://e.x/SKILL.md",
       "---\nname: pdf\ndescription: PDF forms\nlicense: MIT\nmetadata:\n  topics: a, b\n"
       "  source: \"https://e.x/SKILL.md\"\n---\n# PDF\n"},
      {"added to the block's own metadata at its indentation",
       "---\nname: pdf\ndescription: d\nmetadata:\n    version: \"1.2\"\nlicense: MIT\n---\nB\n",
       {"docs"},
       "",
       "---\nname: pdf\ndescription: d\nmetadata:\n    version: \"1.2\"\n    topics: docs\n"
       "license: MIT\n---\nB\n"},
      {"an item with a comma stays a list",
       "---\nname: x\ndescription: d\n---\nB\n",
       {"a, b", "c"},
       "",
       "---\nname: x\ndescription: d\nmetadata:\n  topics: [\"a, b\", c]\n---\nB\n"},
      {"nothing of quindle's: as before",
       "---\nname: x\ndescription: d\n---\nB\n",
       {},
       "",
       "---\nname: x\ndescription: d\n---\nB\n"},
      {"a flow metadata mapping cannot take them: at the top as before",
       "---\nname: x\nmetadata: {a: b}\n---\nB\n",
       {"t"},
       "",
       "---\nname: x\ntopics: [t]\nmetadata: {a: b}\n---\nB\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string out = NormalizeAgentSkillContent(c.in, c.topics, c.source);
    EXPECT_EQ(out, c.want);
    // What is stored reads back to the record the classic form gives.
    EXPECT_EQ(frontmatter::Parse(out).parsed.fm,
              frontmatter::Parse(NormalizeSkillContent(c.in, c.topics, c.source)).parsed.fm);
  }
}

TEST(SkillFileTest, TestStubNamesTheSkill) {
  EXPECT_EQ(TestStub("retry.md"),
            "# Tests: retry.md\n\n## Validation: Basic usage\n"
            "Prompt: \"TODO: write a test prompt for this skill\"\n"
            "Success criteria:\n  - TODO: add success criteria\n\n");
}

// Takes one directory through a first write, a forced rewrite beside an edited test file, and a
// write beside a dangling link. The final listing covers all three.
TEST(SkillFileTest, ForcedWriteReplacesSkillAndKeepsStub) {
  TempDir dir;
  auto first = WriteSkillWithStub(dir.path(), "a.md", "one", false);
  ASSERT_TRUE(first.has_value()) << first.error().message;
  EXPECT_EQ(*first, dir.Path("a.md"));
  EXPECT_EQ(dir.Read("a.test.md"), TestStub("a.md"));
  struct stat st {};
  ASSERT_EQ(::stat(dir.Path("a.test.md").c_str(), &st), 0);
  // The mask drops the file type bits that stat returns along with the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_EQ(::stat(dir.Path("a.md").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  // Puts other text in the stub, so that the forced write below shows whether `force` reaches past
  // the skill to its test file.
  dir.Write("a.test.md", "mine");
  ASSERT_TRUE(WriteSkillWithStub(dir.path(), "a.md", "two", true).has_value());
  EXPECT_EQ(dir.Read("a.md"), "two");
  EXPECT_EQ(dir.Read("a.test.md"), "mine");
  // A dangling link is an entry too: the stub does not replace it.
  ASSERT_EQ(::symlink("nowhere", dir.Path("b.test.md").c_str()), 0);
  ASSERT_TRUE(WriteSkillWithStub(dir.path(), "b.md", "b", false).has_value());
  // Reading follows the link and finds nothing. Had the stub been written through the link or in
  // place of it, its text would appear here.
  EXPECT_EQ(dir.Read("b.test.md"), "<missing>");
  // No temporary file is left behind.
  auto names = fs::ListDir(dir.path());
  ASSERT_TRUE(names.has_value());
  // The exact list also shows that the link was not followed, which would have created a file
  // named "nowhere".
  EXPECT_THAT(*names, ElementsAre("a.md", "a.test.md", "b.md", "b.test.md"));
}

TEST(SkillFileTest, ADifferentSkillIsReplacedOnlyWhenForced) {
  TempDir dir;
  dir.Write("a.md", "edited by hand");
  dir.Write("same.md", "same");
  dir.Mkdir("folder.md");
  ASSERT_EQ(::symlink("nowhere", dir.Path("link.md").c_str()), 0);
  struct Case {
    std::string name, content;
    bool refused;  // without force
  };
  // An entry is refused unless it is a file with the very same bytes, so other text, a folder and
  // a link that leads nowhere all count as different. The same text and a free name pass.
  const Case cases[] = {
      {"a.md", "new", true},      {"folder.md", "new", true}, {"link.md", "new", true},
      {"same.md", "same", false}, {"fresh.md", "new", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Path(c.name);
    auto checked = CheckSkillTarget(path, c.content, false);
    EXPECT_EQ(checked.has_value(), !c.refused);
    // With force even the folder passes, but this asks the check alone; no write over the folder
    // is tried.
    EXPECT_TRUE(CheckSkillTarget(path, c.content, true).has_value());
    // An accepted case has no error to compare. Stopping here also leaves same.md without a stub,
    // which the step after the loop relies on.
    if (!c.refused) continue;
    EXPECT_EQ(checked.error().message, path + " already exists; use --force to replace it");
    EXPECT_EQ(checked.error().code, EEXIST);
    const std::string before = dir.Read(c.name);
    auto written = WriteSkillWithStub(dir.path(), c.name, c.content, false);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().message, checked.error().message);
    EXPECT_EQ(dir.Read(c.name), before);
    // The refusal must come before the stub is written, or a refused skill would leave a test file
    // behind.
    EXPECT_FALSE(dir.Exists(TestFileName(c.name)));
  }
  // The same text again writes nothing at all, not even a missing stub.
  ASSERT_TRUE(WriteSkillWithStub(dir.path(), "same.md", "same", false).has_value());
  EXPECT_FALSE(dir.Exists("same.test.md"));
  ASSERT_TRUE(WriteSkillWithStub(dir.path(), "a.md", "new", true).has_value());
  EXPECT_EQ(dir.Read("a.md"), "new");
}

TEST(SkillFileTest, WriteFailuresNameTheirStep) {
  TempDir dir;
  dir.Write("file", "x");
  // "file" is a regular file, so nothing can be created beneath it and the first step fails
  // already. The prefix tells the reader which of the two writes stopped.
  auto r = WriteSkillWithStub(dir.Path("file"), "a.md", "one", false);
  ASSERT_FALSE(r.has_value());
  EXPECT_THAT(r.error().message, ::testing::StartsWith("writing skill: "));
  dir.Mkdir("e");
  dir.Mkdir("e/a.test.md/sub");  // a directory where the stub belongs counts as existing
  auto kept = WriteSkillWithStub(dir.Path("e"), "a.md", "one", false);
  ASSERT_TRUE(kept.has_value()) << kept.error().message;
  // The inner folder surviving shows that the existing entry was neither removed nor replaced.
  EXPECT_TRUE(dir.Exists("e/a.test.md/sub"));
}

}  // namespace
}  // namespace quindle::intake
