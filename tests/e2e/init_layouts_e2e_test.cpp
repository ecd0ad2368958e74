// `init` on repositories that already hold skills, a Node project or an outer quindle
// repository: what it finds is listed, and skills added where it says are indexed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/e2e/registry_rows.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace quindle {
namespace {

using quindle::testing::PathLookup;
using quindle::testing::ProcessResult;
using quindle::testing::RunQuindle;
using quindle::testing::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Builds a small directory tree in a TempDir, runs the quindle command in it, and judges the
// result by exit status, stderr, the files on disk and the paths PathLookup returns. Order
// matters: what init has to detect is written before it runs, while skills written after it are
// followed by a refresh before the lookup. ElementsAre fixes the order of the paths too. The
// looked-up src/app.ts is never created, so a lookup takes a path that need not exist.
TEST(InitLayoutsE2E, SkillsAddedUnderSkillsAfterInitAreIndexed) {
  TempDir dir;
  ASSERT_EQ(RunQuindle({"init", "-q"}, dir.path()).status, 0);
  dir.Write("skills/deploy.md", "---\nname: Deploy\n---\n# Deploy\n");
  dir.Write("skills/pdf/SKILL.md", "---\nname: pdf\ndescription: PDF forms\n---\n# PDF\n");
  dir.Write("skills/pdf/references/forms.md", "# Forms\n");
  ProcessResult r = RunQuindle({"refresh", "-q"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(PathLookup(dir, "src/app.ts"),
              ElementsAre("skills/deploy.md", "skills/pdf/SKILL.md", "skills/repo.md"));
}

TEST(InitLayoutsE2E, ANodeProjectWithAgentSkillFoldersIsConfiguredForThem) {
  TempDir dir;
  dir.Write("package.json", R"({"name": "app", "dependencies": {"kit": "1"}})");
  dir.Write("node_modules/kit/package.json", R"({"name": "kit", "version": "1.0.0"})");
  dir.Write("node_modules/kit/skills/kit-usage/SKILL.md",
            "---\nname: kit-usage\ndescription: Using kit\n---\n# Kit\n");
  dir.Write(".claude/skills/review/SKILL.md",
            "---\nname: review\ndescription: Code review\n---\n# Review\n");
  dir.Write(".agents/skills/release/SKILL.md",
            "---\nname: release\ndescription: Releases\n---\n# Release\n");
  // Run without -q, since the "found" lines on stderr are part of what is checked.
  ProcessResult r = RunQuindle({"init"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("  → found .agents/skills, listed as skills\n"
                               "  → found .claude/skills, listed as skills\n"
                               "  → found package.json, installed packages' skills apply "
                               "everywhere\n"));
  // Compared byte for byte, so key order, indentation and the absence of a final newline all
  // count. The detected folders come after skills, and package.json accounts for the
  // DependencyBoundary of ".".
  EXPECT_EQ(dir.Read("quindle.json"),
            "{\n  \"Version\": 4,\n  \"Rules\": [\n    {\n      \"Scope\": \"**\",\n"
            "      \"Skills\": [\n        \"skills\",\n        \".agents/skills\",\n"
            "        \".claude/skills\"\n      ],\n      \"DependencyBoundary\": \".\"\n    }\n"
            "  ]\n}");
  // No refresh comes between init and this lookup, so init itself has to leave an index that
  // already covers kit's skill.
  EXPECT_THAT(PathLookup(dir, "src/app.ts"),
              ElementsAre(".agents/skills/release/SKILL.md", ".claude/skills/review/SKILL.md",
                          "node_modules/kit/skills/kit-usage/SKILL.md", "skills/repo.md"));
}

TEST(InitLayoutsE2E, InitBelowAnExistingRepositoryStopsAndCreatesNothing) {
  TempDir dir;
  ASSERT_EQ(RunQuindle({"init", "-q"}, dir.path()).status, 0);
  dir.Mkdir("packages/web");
  ProcessResult r = RunQuindle({"init", "-q"}, dir.Path("packages/web"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: this directory is inside the quindle repository at " + dir.path() +
                       " — run quindle there, or add a rule for this directory to its "
                       "configuration\n");
  // A refused init leaves the directory as it was; the name is streamed so that a failure tells
  // which entry was created.
  for (const char* file : {"quindle.json", "skills", "AGENTS.md", ".quindle"}) {
    EXPECT_FALSE(dir.Exists(std::string("packages/web/") + file)) << file;
  }
}

}  // namespace
}  // namespace quindle
