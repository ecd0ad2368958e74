// Packages and workspaces as repositories lay them out, run through the real binary: members
// named by "workspaces" and by pnpm-workspace.yaml, a member that ships skills and is listed by
// a rule too, a member directory with glob characters in its name, packages shipping a root
// SKILL.md or dist/skills, packages hoisted to a parent workspace above the repository, an
// export that leads out of its package through a link, and skills added beside a listed one.
// Every skill on disk is indexed once or named in a warning.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace quindle {
namespace {

using quindle::testing::ProcessResult;
using quindle::testing::RunQuindle;
using quindle::testing::TempDir;
using ::testing::HasSubstr;

std::string Skill(const std::string& name) {
  return "---\nname: " + name + "\ndescription: The " + name + " skill\n---\n# " + name + "\n";
}

// The parent workspace holds the hoisted packages; the repository lies in repo/.
void MakeWorkspace(const TempDir& dir) {
  dir.Write("node_modules/hoisted-kit/package.json", R"({"name": "hoisted-kit"})");
  dir.Write("node_modules/hoisted-kit/skills/hoist/SKILL.md", Skill("hoist"));
  dir.Write("outside/public/secret.md", Skill("secret"));

  dir.Write("repo/quindle.json", R"({"Version": 4, "Rules": [
      {"Scope": "**", "Skills": ["skills/repo.md", "packages/ui/skills"],
       "DependencyBoundary": "."},
      {"Scope": "apps/**", "Skills": [], "DependencyBoundary": "apps/*"}]})");
  dir.Write("repo/package.json", R"({"name": "mono", "workspaces": {"packages": ["packages/*"]},
      "dependencies": {"hoisted-kit": "*", "single-skill": "*", "sneaky": "*"}})");
  dir.Write("repo/pnpm-workspace.yaml", "packages:\n  - 'tools/*'\n  - '!tools/old'\n");
  dir.Write("repo/skills/repo.md", Skill("repo"));
  dir.Write("repo/skills/deploy.md", Skill("deploy"));
  dir.Write("repo/skills/pdf/SKILL.md", Skill("pdf"));

  dir.Write("repo/packages/web/package.json", R"({"dependencies": {"@acme/ui": "*",
      "lint-kit": "*"}})");
  dir.Write("repo/packages/ui/package.json", R"({"name": "@acme/ui", "version": "0.3.0"})");
  dir.Write("repo/packages/ui/skills/buttons/SKILL.md", Skill("buttons"));
  dir.Write("repo/packages/[w]/package.json", R"({"dependencies": {"lint-kit": "*"}})");
  dir.Write("repo/tools/cli/package.json", R"({"dependencies": {"built-kit": "*"}})");
  dir.Write("repo/tools/old/package.json", R"({"dependencies": {"old-kit": "*"}})");
  dir.Write("repo/apps/site/package.json", R"({"dependencies": {"lint-kit": "*"}})");

  dir.Mkdir("repo/node_modules/@acme");
  EXPECT_EQ(::symlink("../../packages/ui", dir.Path("repo/node_modules/@acme/ui").c_str()), 0);
  dir.Write("repo/node_modules/lint-kit/package.json", R"({"name": "lint-kit"})");
  dir.Write("repo/node_modules/lint-kit/skills/lint/SKILL.md", Skill("lint"));
  dir.Write("repo/node_modules/single-skill/package.json", R"({"name": "single-skill"})");
  dir.Write("repo/node_modules/single-skill/SKILL.md", Skill("single"));
  dir.Write("repo/node_modules/single-skill/references/more.md", "# Supporting\n");
  dir.Write("repo/node_modules/built-kit/package.json", R"({"name": "built-kit"})");
  dir.Write("repo/node_modules/built-kit/dist/skills/build/SKILL.md", Skill("build"));
  dir.Write("repo/node_modules/old-kit/package.json", R"({"name": "old-kit"})");
  dir.Write("repo/node_modules/old-kit/skills/old/SKILL.md", Skill("old"));
  dir.Write("repo/node_modules/sneaky/package.json",
            R"({"name": "sneaky", "quindle": {"path": "q"}})");
  EXPECT_EQ(::symlink("../../../outside", dir.Path("repo/node_modules/sneaky/q").c_str()), 0);
}

std::vector<std::string> Lookup(const std::string& repo, const std::string& path);

nlohmann::json Query(const std::string& repo, const std::vector<std::string>& args) {
  std::vector<std::string> all = {"query", "--json", "--format", "summary", "--limit", "0"};
  all.insert(all.end(), args.begin(), args.end());
  ProcessResult r = RunQuindle(all, repo);
  EXPECT_EQ(r.status, 0) << r.err;
  return nlohmann::json::parse(r.out, nullptr, false);
}

// Every registry row by path, "<visibility> | <scope>, <scope>", from lookups of a file in
// each place a scope names, and a row "total" with the number of skills in the registry, so a
// row that no lookup reaches still shows.
std::map<std::string, std::string> AllRows(const std::string& repo) {
  std::map<std::string, std::string> rows;
  for (const char* p : {"README.md", "packages/web/a.ts", "packages/[w]/a.ts", "packages/ui/a.ts",
                        "apps/site/a.ts", "tools/cli/a.ts", "tools/old/a.ts"}) {
    nlohmann::json doc = Query(repo, {"--path", p});
    if (!doc.is_object() || !doc.contains("results")) continue;
    for (const auto& item : doc["results"]) {
      std::string scopes;
      for (const auto& s : item.value("scopes", nlohmann::json::array())) {
        scopes += (scopes.empty() ? "" : ", ") + s.get<std::string>();
      }
      rows[item["path"]] = item["visibility"].get<std::string>() + " | " + scopes;
    }
  }
  nlohmann::json vocabulary = Query(repo, {});
  rows["total"] = std::to_string(vocabulary["vocabulary"].value("total_skills", -1));
  return rows;
}

std::vector<std::string> Lookup(const std::string& repo, const std::string& path) {
  nlohmann::json doc = Query(repo, {"--path", path});
  std::vector<std::string> out;
  if (!doc.is_object() || !doc.contains("results")) return out;
  for (const auto& item : doc["results"]) out.push_back(item["path"]);
  return out;
}

TEST(PackageLayoutsE2E, EverySkillIsIndexedOnceOrNamedInAWarning) {
  TempDir dir;
  MakeWorkspace(dir);
  const std::string repo = dir.Path("repo");
  ProcessResult refresh = RunQuindle({"refresh"}, repo);
  ASSERT_EQ(refresh.status, 0) << refresh.err;

  struct Indexed {
    std::string path, row;
  };
  const Indexed indexed[] = {
      {"skills/repo.md", "repo | **"},
      // A member's shipped skill, listed by a rule as well: one row, applying where the rule
      // says, where its dependents are, and where it is developed.
      {"packages/ui/skills/buttons/SKILL.md", "repo | **, packages/ui/**, packages/web/**"},
      // Found through the members of "workspaces", of a boundary pattern and of
      // pnpm-workspace.yaml; the member "packages/[w]" gets a scope of exactly its directory.
      {"node_modules/lint-kit/skills/lint/SKILL.md",
       "public | packages/[[]w]/**, packages/web/**, apps/site/**"},
      {"node_modules/built-kit/dist/skills/build/SKILL.md", "public | tools/cli/**"},
      {"node_modules/single-skill/SKILL.md", "public | **"},
      // Hoisted to the workspace above the repository.
      {"../node_modules/hoisted-kit/skills/hoist/SKILL.md", "public | **"},
  };
  std::map<std::string, std::string> want;
  for (const Indexed& i : indexed) want[i.path] = i.row;
  want["total"] = "6";
  EXPECT_EQ(AllRows(repo), want);
  EXPECT_THAT(refresh.err, HasSubstr("✓ 6 skills, 0 test scenarios\n"));

  const std::string warnings[] = {
      "skills/deploy.md is not indexed: no rule lists it, though rule \"**\" lists "
      "skills/repo.md from skills; add skills/deploy.md to a rule's Skills, or list the "
      "directory skills to take every skill in it",
      "skills/pdf/SKILL.md is not indexed: no rule lists it",
      "package sneaky at node_modules/sneaky: its skill directory q leads outside the package, "
      "so it is not read",
  };
  ProcessResult doctor = RunQuindle({"doctor"}, repo);
  for (const std::string& w : warnings) {
    SCOPED_TRACE(w);
    EXPECT_THAT(refresh.err, HasSubstr("  • " + w));
  }
  EXPECT_THAT(doctor.err, HasSubstr(warnings[0]));
  EXPECT_THAT(doctor.err, HasSubstr(warnings[1]));
  EXPECT_THAT(refresh.err, ::testing::Not(HasSubstr("secret")));
  EXPECT_THAT(refresh.err, ::testing::Not(HasSubstr("old")));
}

TEST(PackageLayoutsE2E, ADirectoryIsLookedUpTheSameWithOrWithoutItsSlash) {
  TempDir dir;
  MakeWorkspace(dir);
  const std::string repo = dir.Path("repo");
  ASSERT_EQ(RunQuindle({"refresh"}, repo).status, 0);
  dir.Mkdir("repo/packages/w/src");
  struct Case {
    std::string path;
    std::vector<std::string> want;
  };
  const std::vector<std::string> web = {"../node_modules/hoisted-kit/skills/hoist/SKILL.md",
                                        "node_modules/lint-kit/skills/lint/SKILL.md",
                                        "node_modules/single-skill/SKILL.md",
                                        "packages/ui/skills/buttons/SKILL.md", "skills/repo.md"};
  const std::vector<std::string> everywhere = {
      "../node_modules/hoisted-kit/skills/hoist/SKILL.md", "node_modules/single-skill/SKILL.md",
      "packages/ui/skills/buttons/SKILL.md", "skills/repo.md"};
  const Case cases[] = {
      {"packages/web", web},          {"packages/web/", web},           {"./packages//web", web},
      {repo + "/packages/web", web},  {"packages/web/src/app.ts", web}, {"packages/[w]", web},
      {"packages/w/src", everywhere},
  };
  // Most specific first, so each spelling of the directory gives the same list in the same
  // order; a file in it gives the same skills.
  const std::vector<std::string> as_written = Lookup(repo, "packages/web");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<std::string> got = Lookup(repo, c.path);
    if (c.path.find("web") != std::string::npos && !c.path.ends_with(".ts")) {
      EXPECT_EQ(got, as_written);
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.want);
  }
}

}  // namespace
}  // namespace quindle
