#include "registry/background_checkpoint.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "registry/queries.hpp"
#include "registry/test_util.hpp"
#include "registry/writer.hpp"

namespace quindle::registry {
namespace {

using testing::TempDir;
using namespace testutil;

// A refresh's commit leaves its content in the log; the checkpoint copies it into the file while
// the caller reads, then empties the log once the reads are done.
TEST(BackgroundCheckpointTest, CopiesTheLogBesideAReaderAndEmptiesIt) {
  TempDir dir;
  Registry reg = OpenIn(dir);
  const std::string wal = dir.Path("index.db-wal");
  std::vector<Skill> skills;
  for (int i = 0; i < 200; ++i) skills.push_back(MakeSkill("s" + std::to_string(i) + ".md"));
  {
    BulkLoad settings(reg);
    FillRegistry(reg, skills);
  }
  ASSERT_GT(std::filesystem::file_size(wal), 100'000u);
  {
    BackgroundCheckpoint checkpoint(reg);
    auto snapshot = reg.Snapshot();
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(AllSkills(reg).value().size(), skills.size());
  }  // the snapshot ends, then the checkpoint is joined
  EXPECT_EQ(std::filesystem::file_size(wal), 0u);
  Registry other = OpenIn(dir);
  EXPECT_EQ(SkillCount(other).value_or(0), 200);
}

}  // namespace
}  // namespace quindle::registry
