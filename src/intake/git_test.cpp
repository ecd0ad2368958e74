/*
 * Runs ParseGitAddress over tables of addresses. One test checks the four fields taken from each
 * accepted form. The other covers two outcomes that must stay distinct: an address that is no Git
 * address comes back as a success holding nullopt, while a malformed one comes back as a failure
 * with a message.
 */
#include "intake/git.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quindle::intake {
namespace {

using ::testing::HasSubstr;

TEST(GitAddressTest, EachFormNamesRepositoryPathRefAndSource) {
  struct Case {
    std::string_view in;
    std::string repository, path, ref, source;
  };
  const std::string gh = "https://github.com/acme/skills";
  const Case cases[] = {
      {"https://github.com/acme/skills/tree/v2/skills/pdf", gh, "skills/pdf", "v2",
       "github.com/acme/skills"},
      {"https://github.com/acme/skills/tree/main", gh, "", "main", "github.com/acme/skills"},
      {"https://github.com/acme/skills/blob/main/skills/pdf/SKILL.md", gh, "skills/pdf", "main",
       "github.com/acme/skills"},
      {"https://github.com/acme/skills/blob/main/SKILL.md", gh, "", "main",
       "github.com/acme/skills"},
      {"https://github.com/acme/skills.git/tree/main/pdf", gh, "pdf", "main",
       "github.com/acme/skills"},
      {"acme/skills/skills/pdf", gh, "skills/pdf", "", "github.com/acme/skills"},
      {"acme/skills/skills/pdf@release/1.x", gh, "skills/pdf", "release/1.x",
       "github.com/acme/skills"},
      {"acme/skills", gh, "", "", "github.com/acme/skills"},
      {"git+https://git.example.com/team/skills.git@v1#skills/pdf",
       "https://git.example.com/team/skills.git", "skills/pdf", "v1",
       "git.example.com/team/skills"},
      {"git+ssh://git@host.example/org/repo.git#pdf", "ssh://git@host.example/org/repo.git", "pdf",
       "", "host.example/org/repo"},
      {"git+git@host.example:org/repo.git@main#pdf", "git@host.example:org/repo.git", "pdf", "main",
       "host.example/org/repo"},
      {"git+file:///srv/git/skills@main#/pdf/", "file:///srv/git/skills", "pdf", "main",
       "srv/git/skills"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    auto got = ParseGitAddress(c.in);
    ASSERT_TRUE(got.has_value()) << got.error().message;
    // The check above is for an error, this one for nullopt; both must end the test before the
    // fields are dereferenced.
    ASSERT_TRUE(got->has_value());
    EXPECT_EQ((*got)->repository, c.repository);
    EXPECT_EQ((*got)->path, c.path);
    EXPECT_EQ((*got)->ref, c.ref);
    EXPECT_EQ((*got)->source, c.source);
  }
}

TEST(GitAddressTest, SingleFilesAreNotGitAddressesAndBadOnesFail) {
  // Addresses of one file keep going to the single-file fetch.
  for (std::string_view in : {"https://github.com/acme/skills/blob/main/docs/retry.md",
                              "https://example.com/skills/pdf/SKILL.md",
                              "https://raw.githubusercontent.com/acme/skills/main/pdf/SKILL.md",
                              "example.com/skills/pdf", "./skills/pdf", "/abs/path", "single"}) {
    SCOPED_TRACE(in);
    auto got = ParseGitAddress(in);
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_FALSE(got->has_value());
  }
  struct Bad {
    std::string_view in, error;
  };
  // A ref with a leading dash could be read by git as an option, so it is refused. An @ with
  // nothing after it is an error, whereas no @ at all leaves the ref empty.
  const Bad bad[] = {
      {"acme/skills/../etc", "leaves its folder"},
      {"acme/skills/pdf@--upload-pack=x", "invalid Git ref"},
      {"acme/skills/pdf@", "empty ref"},
      {"git+--upload-pack=x#pdf", "no repository"},
      {"https://github.com/acme/sk ills/tree/main/pdf", "not a GitHub repository"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.in);
    auto got = ParseGitAddress(b.in);
    ASSERT_FALSE(got.has_value());
    EXPECT_THAT(got.error().message, HasSubstr(b.error));
  }
}

}  // namespace
}  // namespace quindle::intake
