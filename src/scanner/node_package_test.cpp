/*
 * Checks how package.json text becomes fields and a skill export, and how node_modules
 * directories, links and skill folders are recognised on disk. The JSON tests decode a literal and
 * hand its raw "quindle" value on to ParseQuindleExport, the same two steps that resolving a
 * package and listing its exports take. The tests that touch the disk build their own tree in a
 * TempDir and compare paths below it. Some of them add directories between calls, so the order of
 * their statements is part of what they check.
 */
#include "scanner/node_package.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "tests/support/temp_dir.hpp"

namespace quindle::scanner {
namespace {

using quindle::testing::TempDir;
using Map = std::map<std::string, std::string>;

TEST(PackageJsonTest, DecodesFieldsIgnoringCaseWithTheLaterKeyWinning) {
  auto pj = DecodePackageJSON(R"({
    "NAME": "first", "name": "pkg", "Version": "1.2.3",
    "dependencies": {"a": "^1.0.0", "a": "^1.1.0", "b": null},
    "devdependencies": {"c": "*"},
    "scripts": {"test": "jest"},
    "Quindle": true
  })");
  // Stops the test on failure, because the lines below dereference the result.
  ASSERT_TRUE(pj) << pj.error().message;
  EXPECT_EQ(pj->name, "pkg");
  EXPECT_EQ(pj->version, "1.2.3");
  // The second "a" replaces the first, while a null range keeps its key with an empty string, so
  // "b" still counts as declared.
  EXPECT_EQ(pj->dependencies, (Map{{"a", "^1.1.0"}, {"b", ""}}));
  EXPECT_EQ(pj->dev_dependencies, (Map{{"c", "*"}}));
  ASSERT_TRUE(pj->quindle);
  EXPECT_TRUE(ParseQuindleExport(pj->quindle).exports);

  // A null map reads like an absent one. The unset "quindle" matters to NodeResolver::Exports,
  // which looks for skill folders only when there is no declaration at all; a false value is still
  // a declaration.
  auto bare = DecodePackageJSON(R"({"dependencies": null})");
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->dependencies.empty());
  EXPECT_TRUE(bare->dev_dependencies.empty());
  EXPECT_FALSE(bare->quindle);
}

TEST(PackageJsonTest, RefusesDocumentsOfTheWrongShape) {
  struct Case {
    std::string text, want;
  };
  // A number is quoted in the message, an array or string is not. For a bad entry inside a map the
  // message names the map's field but the entry's type: {"a": 1} gives "devDependencies of type
  // string".
  const Case cases[] = {
      {"[]", "cannot unmarshal array into package.json of type object"},
      {"null", "cannot unmarshal null into package.json of type object"},
      {"\"pkg\"", "cannot unmarshal string into package.json of type object"},
      {R"({"name": 42})", "cannot unmarshal number 42 into field name of type string"},
      {R"({"version": ["1"]})", "cannot unmarshal array into field version of type string"},
      {R"({"dependencies": ["a"]})",
       "cannot unmarshal array into field dependencies of type map[string]string"},
      {R"({"devDependencies": {"a": 1}})",
       "cannot unmarshal number 1 into field devDependencies of type string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto pj = DecodePackageJSON(c.text);
    ASSERT_FALSE(pj);
    EXPECT_EQ(pj.error().message, c.want);
  }
  // Malformed text must fail too, but the wording of the syntax error is left open.
  EXPECT_FALSE(DecodePackageJSON(""));
  EXPECT_FALSE(DecodePackageJSON("{\"name\": "));
  // Nesting this deep has to end in an ordinary error, not in an exhausted stack.
  EXPECT_FALSE(DecodePackageJSON(std::string(100000, '[') + std::string(100000, ']')));
}

TEST(PackageJsonTest, ReadReturnsTheReadErrorUnchanged) {
  TempDir dir;
  // Runs before the file is written below, so the open itself fails.
  auto missing = ReadPackageJSON(dir.Path("package.json"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message,
            "open " + dir.Path("package.json") + ": no such file or directory");
  auto ok = ReadPackageJSON(dir.Write("package.json", R"({"name": "x"})"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->name, "x");
}

TEST(QuindleExportTest, EveryKindOfValue) {
  struct Case {
    std::string value;  // the JSON text of "quindle"; empty for an absent key
    bool exports;
    std::string dir;
  };
  // Two forms opt in: true, which stands for the directory "quindle", and an object with a
  // non-empty string path. Inside the object the key again ignores case and the later one wins, so
  // "a" then "b" gives "b".
  const Case cases[] = {
      {"", false, ""},
      {"true", true, "quindle"},
      {" true ", true, "quindle"},
      {"false", false, ""},
      {"null", false, ""},
      {R"({"path": "docs/skills"})", true, "docs/skills"},
      {R"({"PATH": "docs"})", true, "docs"},
      {R"({"path": "a", "Path": "b"})", true, "b"},
      {R"({})", false, ""},
      {R"({"path": ""})", false, ""},
      {R"({"path": null})", false, ""},
      {R"({"path": 3})", false, ""},
      {R"({"path": ["docs"]})", false, ""},
      {R"("docs")", false, ""},
      {"1", false, ""},
      {"[\"docs\"]", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    auto pj =
        DecodePackageJSON(c.value.empty() ? std::string("{}") : "{\"quindle\": " + c.value + "}");
    // Decoding has to succeed even for 1 or ["docs"]: unlike a wrong "name", an odd "quindle"
    // value means no export, not a broken package.json.
    ASSERT_TRUE(pj) << pj.error().message;
    QuindleExport e = ParseQuindleExport(pj->quindle);
    EXPECT_EQ(e.exports, c.exports);
    EXPECT_EQ(e.dir, c.dir);
  }
}

// Node.js looks from the boundary up to the top of the file system: a repository inside a
// larger workspace finds the packages hoisted to its parent, its own still nearer.
TEST(NodeModulesDirsTest, EveryDirectoryAtOrAboveNearestFirstPastTheRepositoryRoot) {
  TempDir dir;
  dir.Mkdir("repo/node_modules");
  dir.Mkdir("repo/packages/app/src");
  // A plain file with the right name must be passed over, so the first expected result below is
  // the repository's own node_modules.
  dir.Write("repo/packages/app/node_modules", "a file, not a directory");
  dir.Mkdir("node_modules");  // the parent workspace's, above the repository
  const std::string repo = dir.Path("repo");
  // What lies above the temporary directory depends on the machine; only the ones below it
  // are compared.
  auto below = [&](std::vector<std::string> dirs) {
    std::erase_if(dirs, [&](const std::string& d) { return !d.starts_with(dir.path() + "/"); });
    return dirs;
  };
  using Dirs = std::vector<std::string>;
  EXPECT_EQ(below(NodeModulesDirs(dir.Path("repo/packages/app/src"), repo)),
            (Dirs{dir.Path("repo/node_modules"), dir.Path("node_modules")}));
  dir.Mkdir("repo/packages/node_modules");
  // Three spellings of one directory have to give the same list, which now starts with the
  // packages/node_modules just created.
  for (const char* boundary : {"repo/packages/app", "repo/packages/app/", "repo/packages/./app"}) {
    SCOPED_TRACE(boundary);
    EXPECT_EQ(below(NodeModulesDirs(dir.Path(boundary), repo)),
              (Dirs{dir.Path("repo/packages/node_modules"), dir.Path("repo/node_modules"),
                    dir.Path("node_modules")}));
  }
  EXPECT_EQ(below(NodeModulesDirs(repo, repo + "/")),
            (Dirs{dir.Path("repo/node_modules"), dir.Path("node_modules")}));
  // A boundary outside the repository looks in its own node_modules only.
  dir.Mkdir("elsewhere/app");
  // Compared without the filter, since nothing above the boundary may appear. The directory
  // returned was never created, so in this case the result does not depend on its existence.
  EXPECT_EQ(NodeModulesDirs(dir.Path("elsewhere/app"), repo),
            Dirs{dir.Path("elsewhere/app/node_modules")});
  dir.Mkdir("bare");
  EXPECT_EQ(below(NodeModulesDirs(dir.Path("bare"), dir.Path("bare"))),
            Dirs{dir.Path("node_modules")});
}

TEST(DevelopedInTest, OnlyLinksIntoTheRepositoryOutsideNodeModules) {
  TempDir dir;
  dir.Mkdir("repo/packages/ui");
  dir.Mkdir("repo/node_modules/.pnpm/x@1/node_modules/x");
  dir.Mkdir("repo/node_modules/plain");
  dir.Mkdir("outside/lib");
  const std::string nm = dir.Path("repo/node_modules");
  // A relative target is resolved from the directory holding the link, so "../packages/ui" leads
  // from repo/node_modules to repo/packages/ui.
  auto link = [&](const std::string& target, const std::string& name) {
    ASSERT_EQ(::symlink(target.c_str(), (nm + "/" + name).c_str()), 0);
  };
  link("../packages/ui", "ui");
  link(dir.Path("repo"), "self");
  link(".pnpm/x@1/node_modules/x", "x");
  link(dir.Path("outside/lib"), "lib");
  struct Case {
    std::string name;
    std::optional<std::string> want;
  };
  // A link to the repository root gives "." and not an empty string; ResolvePackageRoots uses an
  // empty workspace_dir for a package that is not developed in the repository.
  const Case cases[] = {
      {"ui", "packages/ui"},    {"self", "."},
      {"x", std::nullopt},  // a package manager's store is installed code
      {"lib", std::nullopt},    {"plain", std::nullopt},  // an installed copy, not a link
      {"missing", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DevelopedIn(nm + "/" + c.name, dir.Path("repo")), c.want);
  }
}

TEST(HasSkillFoldersTest, NeedsAFolderWithSkillMd) {
  TempDir dir;
  dir.Write("loose/README.md", "");
  dir.Write("deep/group/x/SKILL.md", "");
  dir.Write("ok/readme.md", "");
  dir.Write("ok/pdf/SKILL.md", "");
  // Each fails for its own reason: a file but no folder, a SKILL.md one level too deep, and no
  // directory at all.
  for (const char* d : {"loose", "deep", "missing"})
    EXPECT_FALSE(HasSkillFolders(dir.Path(d))) << d;
  EXPECT_TRUE(HasSkillFolders(dir.Path("ok")));
}

}  // namespace
}  // namespace quindle::scanner
