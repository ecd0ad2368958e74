/*
 * Tests the path rules and the writing of folders against a real temporary directory. The second
 * test builds on its own state: it replaces an old folder, then makes a second write fail and
 * checks that the first result is still there.
 */
#include "intake/folder.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/temp_dir.hpp"

namespace quindle::intake {
namespace {

using ::testing::HasSubstr;

TEST(FolderTest, PathsMustStayInsideTheFolder) {
  for (std::string_view ok : {"SKILL.md", "scripts/run.sh", "a b/c.d", ".hidden/x"}) {
    EXPECT_TRUE(CheckRelPath(ok).has_value()) << ok;
  }
  for (std::string_view bad :
       {"", "/etc/passwd", "../x", "a/../../x", "a//b", "./a", "a/", "a\\..\\b", "a\nb"}) {
    EXPECT_FALSE(CheckRelPath(bad).has_value()) << bad;
  }
  Folder twice = {{"b", "", false}, {"a", "", false}, {"b", "", false}};
  EXPECT_THAT(Normalize(twice).error().message, HasSubstr("given twice"));
  // "a.md" sorts between "a" and "a/b", so the clash must be found without the two being
  // neighbours.
  Folder nested = {{"a", "", false}, {"a.md", "", false}, {"a/b", "", false}};
  EXPECT_THAT(Normalize(nested).error().message, HasSubstr("is also a folder"));
}

TEST(FolderTest, WritingReplacesTheWholeFolderWithModesOrLeavesItAlone) {
  testing::TempDir root;
  const std::string dest = root.Path("v/pdf");
  root.Write("v/pdf/old.md", "old");
  const Folder next = {{"SKILL.md", "new", false}, {"scripts/run.sh", "#!/bin/sh\n", true}};
  ASSERT_TRUE(WriteFolderAtomic(dest, next).has_value());
  EXPECT_FALSE(root.Exists("v/pdf/old.md"));
  auto back = ReadFolder(dest);
  ASSERT_TRUE(back.has_value()) << back.error().message;
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ((*back)[1].path, "scripts/run.sh");
  EXPECT_TRUE((*back)[1].executable);
  EXPECT_FALSE((*back)[0].executable);

  // A file that cannot be written leaves the old folder as it was, and no stage behind.
  const Folder broken = {{"SKILL.md", "x", false}, {"SKILL.md/inner", "y", false}};
  // The first entry makes SKILL.md a file in the stage, so the second can't create a folder of
  // that name and the write stops halfway.
  EXPECT_FALSE(WriteFolderAtomic(dest, broken).has_value());
  EXPECT_EQ(root.Read("v/pdf/SKILL.md"), "new");
  auto parent = ReadFolder(root.Path("v"));
  ASSERT_TRUE(parent.has_value());
  // Two files are SKILL.md and scripts/run.sh; a stage left behind with its SKILL.md would make
  // three.
  EXPECT_EQ(parent->size(), 2u);
  // The length is given because a string built from the literal alone would end at the NUL.
  EXPECT_TRUE(IsBinary(std::string("a\0b", 3)));
  EXPECT_TRUE(IsBinary("\xff\xfe"));
  EXPECT_FALSE(IsBinary("plain text ✓\n"));
}

}  // namespace
}  // namespace quindle::intake
