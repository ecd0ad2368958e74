/*
 * Checks the path from a skill's address to its fetch address, vendor directory and file names.
 * Tables pair each address with the expected strings, and separate tests cover the two kinds of
 * address that are refused: GitHub folders and addresses with dot segments.
 */
#include "intake/address.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quindle::intake {
namespace {

using ::testing::HasSubstr;

TEST(AddressTest, GitHubFilePagesBecomeRawAddresses) {
  struct Case {
    std::string_view in, want;
  };
  const Case cases[] = {
      {"https://github.com/o/r/blob/main/docs/sub/a.md",
       "https://raw.githubusercontent.com/o/r/main/docs/sub/a.md"},
      {"https://github.com/o/r/blob/", "https://raw.githubusercontent.com/o/r/"},
      {"https://github.com/o/r/blob", "https://github.com/o/r/blob"},
      {"https://github.com/o/r/raw/main/a.md", "https://github.com/o/r/raw/main/a.md"},
      {"http://github.com/o/r/blob/main/a.md", "http://github.com/o/r/blob/main/a.md"},
      {"https://GitHub.com/o/r/blob/main/a.md", "https://GitHub.com/o/r/blob/main/a.md"},
      {"https://example.com/o/r/blob/main/a.md", "https://example.com/o/r/blob/main/a.md"},
      {"https://github.com/o/r/tree", "https://github.com/o/r/tree"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto got = NormalizeGitHubURL(c.in);
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(*got, c.want);
  }
}

TEST(AddressTest, GitHubFolderAddressesAreRefused) {
  auto got = NormalizeGitHubURL("https://github.com/o/r/tree/main/docs");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(
      got.error().message,
      "github /tree/ URLs return an HTML directory listing, not a file; pass the file's raw "
      "URL (https://raw.githubusercontent.com/<owner>/<repo>/<ref>/<path>) or the /blob/ URL");
}

TEST(AddressTest, VendorDirectoryAndFileNamesComeFromTheAddress) {
  struct Case {
    std::string_view url, dir, skill, test;
  };
  const Case cases[] = {
      {"https://example.com/skills/retry.md", "example.com/skills/retry.md", "retry.md",
       "retry.test.md"},
      {"http://example.com:8080/a/b/", "example.com_8080/a/b", "b.md", "b.test.md"},
      {"https://example.com/x/notes", "example.com/x/notes", "notes.md", "notes.test.md"},
      {"https://example.com/a.md?ref=main#top", "example.com/a.md_ref=main_top",
       "a.md?ref=main#top.md", "a.md?ref=main#top.test.md"},
      {"https://example.com//a.md", "example.com/a.md", "a.md", "a.test.md"},
      {"https://example.com/a.md?p=x/y", "example.com/a.md_p=x/y", "y.md", "y.test.md"},
      {"ftp://example.com/a.md", "ftp_/example.com/a.md", "a.md", "a.test.md"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto dir = SkillVendorDir("/repo", c.url);
    ASSERT_TRUE(dir.has_value()) << dir.error().message;
    EXPECT_EQ(*dir, "/repo/quindle/vendor/" + std::string(c.dir));
    EXPECT_EQ(SkillFilenameFromURL(c.url), c.skill);
    EXPECT_EQ(TestFileName(SkillFilenameFromURL(c.url)), c.test);
  }
}

TEST(AddressTest, DotSegmentsInTheAddressAreRefused) {
  for (std::string_view url :
       {"https://example.com/../../../etc/x.md", "https://example.com/a/./b.md", "https://../x.md",
        "https://example.com/a.md?p=../../x", "http://example.com/..", "..",
        "https://e.com/a/.."}) {
    SCOPED_TRACE(url);
    auto dir = SkillVendorDir("/repo", url);
    ASSERT_FALSE(dir.has_value()) << *dir;
    EXPECT_THAT(dir.error().message, HasSubstr("has a \".\" or \"..\" segment"));
  }
}

}  // namespace
}  // namespace quindle::intake
