/*
 * Checks the lock both as text and against a folder on disk. The first test builds a lock with
 * PutEntry, formats and parses it, then looks entries up; the second feeds hand-written JSON to
 * ParseLock; the last writes files under a temporary directory and compares them with recorded
 * digests.
 */
#include "intake/lock.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace quindle::intake {
namespace {

using ::testing::HasSubstr;

LockEntry Entry(std::string name, std::string folder, bool whole) {
  LockEntry e;
  e.name = std::move(name);
  e.folder = std::move(folder);
  e.whole_folder = whole;
  // Built from e.name, because name has been moved from by now. The braces fill type, location,
  // path, ref and skill in that order.
  e.source = {"url", "https://e.com/" + e.name + ".md", "", "", ""};
  e.resolved = e.source.location;
  e.files = LockFiles({{e.whole_folder ? "SKILL.md" : e.name + ".md", "x", false}});
  return e;
}

TEST(LockTest, ReadsBackWhatItWritesInOneOrder) {
  Lock lock;
  PutEntry(lock, Entry("zeta", "quindle/vendor/local", false));
  PutEntry(lock, Entry("pdf", "quindle/vendor/e.com/pdf", true));
  PutEntry(lock, Entry("alpha", "quindle/vendor/local", false));
  // The same skill again replaces its entry.
  PutEntry(lock, Entry("alpha", "quindle/vendor/local", false));
  const std::string text = FormatLock(lock);
  auto back = ParseLock(text);
  ASSERT_TRUE(back.has_value()) << back.error().message;
  ASSERT_EQ(back->skills.size(), 3u);
  // quindle/vendor/e.com sorts before quindle/vendor/local, and within the shared folder alpha
  // comes before zeta, although zeta was put in first.
  EXPECT_EQ(back->skills[0].name, "pdf");
  EXPECT_EQ(back->skills[1].name, "alpha");
  EXPECT_EQ(back->skills[2].name, "zeta");
  EXPECT_EQ(FormatLock(*back), text);
  EXPECT_EQ(back->skills[1].files[0].digest,
            "sha256:2d711642b726b04401627ca9fbac32f5c8530fb1903cc4db02258717921a4881");

  // A skill is named by its name, its folder, or for a single file the file's path.
  EXPECT_EQ(FindEntries(*back, "pdf"), std::vector<size_t>{0});
  EXPECT_EQ(FindEntries(*back, "quindle/vendor/e.com/pdf/"), std::vector<size_t>{0});
  EXPECT_EQ(FindEntries(*back, "quindle/vendor/local/zeta.md"), std::vector<size_t>{2});
  // Two single-file skills lie in this folder, so it names neither.
  EXPECT_TRUE(FindEntries(*back, "quindle/vendor/local").empty());
}

TEST(LockTest, RefusesLocksItCannotTrust) {
  struct Bad {
    std::string text, error;
  };
  // Each text is valid JSON with a single defect, so the expected message comes from the check it
  // is meant for.
  const Bad bad[] = {
      {"[]", "not a JSON object"},
      {"{\"version\": 2, \"skills\": []}", "version 2"},
      {"{\"version\": 1, \"skills\": [{\"name\": \"a\", \"folder\": \"../out\", \"source\": "
       "{\"type\": \"url\"}, \"files\": []}]}",
       "outside the repository"},
      {"{\"version\": 1, \"skills\": [{\"name\": \"a\", \"folder\": \"q\", \"source\": "
       "{\"type\": \"url\"}, \"files\": [{\"path\": \"../../x\", \"digest\": \"d\"}]}]}",
       "leaves its folder"},
      {"{\"version\": 1, \"skills\": [{\"name\": \"a\", \"folder\": \"q\", \"source\": "
       "{\"type\": \"ftp\"}, \"files\": []}]}",
       "unknown source type"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.text);
    auto got = ParseLock(b.text);
    ASSERT_FALSE(got.has_value());
    EXPECT_THAT(got.error().message, HasSubstr(b.error));
  }
}

TEST(LockTest, DriftNamesChangedMissingAndUnlistedFiles) {
  testing::TempDir root;
  Lock lock;
  LockEntry e = Entry("pdf", "v/pdf", true);
  // Below, a.md is written with other content, b.md is not written and extra/c.md is not recorded,
  // giving one finding of each kind. SKILL.test.md gives none, since the listed SKILL.md accounts
  // for it.
  e.files = LockFiles({{"SKILL.md", "x", false}, {"a.md", "a", false}, {"b.md", "b", false}});
  PutEntry(lock, e);
  root.Write("v/pdf/SKILL.md", "x");
  root.Write("v/pdf/SKILL.test.md", "the user's test");
  root.Write("v/pdf/a.md", "edited");
  root.Write("v/pdf/extra/c.md", "c");
  const Drift d = CheckDrift(root.path(), lock, e);
  EXPECT_EQ(d.changed, std::vector<std::string>{"a.md"});
  EXPECT_EQ(d.missing, std::vector<std::string>{"b.md"});
  EXPECT_EQ(d.unlisted, std::vector<std::string>{"extra/c.md"});
  // This entry is not in the lock; its folder does not exist, so CheckDrift returns before it uses
  // the lock.
  EXPECT_TRUE(CheckDrift(root.path(), lock, Entry("gone", "v/gone", true)).folder_gone);
}

}  // namespace
}  // namespace quindle::intake
