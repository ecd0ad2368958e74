/*
 * Runs NodeResolver on real files and symlinks in a temporary repository. The calls build on one
 * another: DetectBoundary reads the project's package.json into a Boundary, ResolvePackageRoots
 * turns its dependencies into PackageRoots, and Exports works from the declaration stored in such
 * a root. The export tests therefore go through a helper that repeats the first two steps after
 * each change to a package.json. Expected paths are built from the temporary directory, and error
 * texts are mostly compared in full, so a change of wording in the resolver shows up here.
 */
#include "scanner/node_resolver.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/support/temp_dir.hpp"

namespace quindle::scanner {
namespace {

using quindle::testing::TempDir;

// Turns dependencies into "name@version" strings, so that a list compares in one step and a
// mismatch prints readably. The order is kept, so a list sorted wrongly fails as well.
std::vector<std::string> Describe(const std::vector<Dependency>& deps) {
  std::vector<std::string> out;
  for (const Dependency& d : deps) {
    out.push_back(d.name + "@" + d.version);
  }
  return out;
}

// The installed package node_modules/p as the resolver finds it for the project at the
// repository root, having read its package.json.
PackageRoot Resolved(const NodeResolver& r, TempDir& repo, const std::string& name) {
  // For "p" this writes {"dependencies": {"p": "*"}}. Each call overwrites the project's file, so
  // exactly one dependency is resolved however many packages earlier calls left in node_modules.
  repo.Write("package.json", R"({"dependencies": {")" + name + R"(": "*"}})");
  Boundary b = *r.DetectBoundary(repo.path(), ".").boundary;
  PackageRootList roots = r.ResolvePackageRoots(b, b.dependencies);
  // Throws because GoogleTest's ASSERT macros work only in functions returning void. Without the
  // check a package that failed to resolve would lead to reading past the end of an empty vector.
  if (roots.roots.size() != 1)
    throw std::runtime_error("node_modules/" + name + " does not resolve");
  return roots.roots[0];
}

PackageRoot ResolvedP(const NodeResolver& r, TempDir& repo) {
  return Resolved(r, repo, "p");
}

// The last enumerator leaves the switch for the final return, so the function ends in a return on
// every path while the switch still names each format handled.
std::string_view FormatName(ExportFormat f) {
  switch (f) {
    case ExportFormat::kQuindleExport:
      return "quindle-export";
    case ExportFormat::kSkillFolders:
      return "skill-folders";
    case ExportFormat::kSkillFolder:
      break;
  }
  return "skill-folder";
}

TEST(NodeResolverTest, DetectsABoundaryByItsPackageJson) {
  TempDir repo;
  repo.Write("packages/app/package.json", R"({"name": "app"})");
  NodeResolver r;
  EXPECT_EQ(r.Name(), "node");
  // The trailing slash shows the difference between the two paths: root_rel keeps it, while
  // root_abs is joined and comes out without it.
  DetectedBoundary found = r.DetectBoundary(repo.path(), "packages/app/");
  ASSERT_TRUE(found.boundary);
  EXPECT_TRUE(found.errors.empty());
  EXPECT_EQ(found.boundary->root_rel, "packages/app/");  // as written, not cleaned
  EXPECT_EQ(found.boundary->root_abs, repo.Path("packages/app"));
  EXPECT_EQ(found.boundary->repo_root_abs, repo.path());
}

TEST(NodeResolverTest, ABoundaryWithoutAUsablePackageJsonIsNotFound) {
  TempDir repo;
  // The directory exists but has no package.json, so the failure comes from opening the file.
  repo.Mkdir("missing");
  repo.Write("array/package.json", "[1]");
  repo.Write("broken/package.json", "{");
  repo.Write("numbername/package.json", R"({"name": 7})");
  struct Case {
    std::string rel, want_suffix;
  };
  const Case cases[] = {
      {"missing", "open " + repo.Path("missing/package.json") + ": no such file or directory"},
      {"array", "cannot unmarshal array into package.json of type object"},
      {"numbername", "cannot unmarshal number 7 into field name of type string"},
  };
  NodeResolver r;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rel);
    DetectedBoundary found = r.DetectBoundary(repo.path(), c.rel);
    EXPECT_FALSE(found.boundary);
    ASSERT_EQ(found.errors.size(), 1u);
    EXPECT_EQ(found.errors[0].message,
              "reading boundary package.json at " + repo.Path(c.rel) + ": " + c.want_suffix);
  }
  // Kept out of the table because just the prefix is compared: the parser's own text for the
  // unfinished "{" is not fixed here.
  DetectedBoundary broken = r.DetectBoundary(repo.path(), "broken");
  ASSERT_EQ(broken.errors.size(), 1u);
  EXPECT_TRUE(broken.errors[0].message.starts_with("reading boundary package.json at " +
                                                   repo.Path("broken") + ": "));
}

TEST(NodeResolverTest, DevModeAddsDevDependenciesWhichWin) {
  TempDir repo;
  repo.Write("app/package.json", R"({
    "dependencies": {"a": "^1.0.0", "z": "3"},
    "devDependencies": {"a": "2.0.0", "b": "*"}})");
  NodeResolver r;
  Boundary b = *r.DetectBoundary(repo.path(), "app").boundary;
  DependencyList dev = r.Dependencies(b, DependencyMode::kDev);
  EXPECT_TRUE(dev.errors.empty());
  // The development range 2.0.0 replaces ^1.0.0 for "a", "z" stays from the ordinary dependencies,
  // and the merged list is sorted by name.
  EXPECT_EQ(Describe(dev.dependencies), (std::vector<std::string>{"a@2.0.0", "b@*", "z@3"}));
  EXPECT_EQ(Describe(r.Dependencies(b, DependencyMode::kProd).dependencies),
            (std::vector<std::string>{"a@^1.0.0", "z@3"}));
  // The lists are those read when the boundary was detected: the file is not read again.
  repo.Write("app/package.json", "not json");
  DependencyList again = r.Dependencies(b, DependencyMode::kDev);
  EXPECT_TRUE(again.errors.empty());
  EXPECT_EQ(Describe(again.dependencies), (std::vector<std::string>{"a@2.0.0", "b@*", "z@3"}));
}

TEST(NodeResolverTest, ResolvesFromTheNearestNodeModulesWithInstalledNames) {
  TempDir repo;
  repo.Write("packages/app/package.json", "{}");
  repo.Write("node_modules/plain/package.json", R"({"name": "plain", "version": "1.4.0"})");
  repo.Write("node_modules/@acme/foo/package.json", R"({"name": "@acme/foo", "version": "2.0.0"})");
  repo.Write("node_modules/foo/package.json", R"({"name": "bar"})");
  repo.Write("node_modules/broken/package.json", "{");
  // A complete package beside node_modules, where the name "../secret" would lead. Were it
  // resolved, a fourth root would appear below.
  repo.Write("secret/package.json", R"({"name": "secret", "quindle": true})");
  // Makes node_modules itself look like a package, so that the names "" and ".", which join to
  // that very directory, would resolve if the resolver did not reject them.
  repo.Write("node_modules/package.json", R"({"name": "root"})");
  NodeResolver r;
  Boundary b = *r.DetectBoundary(repo.path(), "packages/app").boundary;
  // The range ^0 does not cover the installed plain 1.4.0, which resolves all the same: ranges are
  // not checked against what is installed.
  auto dep = [](std::string name) { return Dependency{std::move(name), "^0"}; };
  PackageRootList roots = r.ResolvePackageRoots(
      b, {dep("plain"), dep("missing"), dep("@acme/foo"), dep("broken"), dep("foo"),
          dep("../secret"), dep("/../../secret"), dep(""), dep(".")});
  EXPECT_TRUE(roots.errors.empty());
  // Nine names give three roots, in the order asked for. The missing, the broken and the four that
  // lead out of node_modules or to it are dropped without an error.
  ASSERT_EQ(roots.roots.size(), 3u);
  EXPECT_EQ(roots.roots[0].root_rel, "node_modules/plain");
  EXPECT_EQ(roots.roots[0].root_abs, repo.Path("node_modules/plain"));
  EXPECT_EQ(Describe({roots.roots[0].dependency}), (std::vector<std::string>{"plain@1.4.0"}));
  EXPECT_EQ(roots.roots[1].root_rel, "node_modules/@acme/foo");
  EXPECT_EQ(roots.roots[1].dependency.name, "@acme/foo");
  EXPECT_EQ(roots.roots[2].root_rel, "node_modules/foo");
  // The name in the installed package.json replaces the one asked for, "foo", and an absent
  // version becomes an empty string.
  EXPECT_EQ(roots.roots[2].dependency.name, "bar");
  EXPECT_EQ(roots.roots[2].dependency.version, "");

  // A node_modules nearer the boundary is searched first, and the root's one still serves
  // what it lacks, as Node.js resolves them. The nearest directory of the package decides,
  // even when its package.json is broken.
  repo.Write("packages/app/node_modules/other/package.json", R"({"name": "other"})");
  repo.Write("packages/app/node_modules/@acme/foo/package.json", R"({"name": "near-foo"})");
  repo.Write("packages/app/node_modules/broken-near/package.json", "{");
  repo.Write("node_modules/broken-near/package.json", R"({"name": "far"})");
  // The same Boundary serves again, since the node_modules directories are looked up on each call.
  // "plain" falls through to the root, while "broken-near" stops at its nearer, broken copy and
  // never reaches the valid one named "far".
  PackageRootList nested =
      r.ResolvePackageRoots(b, {dep("plain"), dep("other"), dep("@acme/foo"), dep("broken-near")});
  ASSERT_EQ(nested.roots.size(), 3u);
  EXPECT_EQ(nested.roots[0].root_rel, "node_modules/plain");
  EXPECT_EQ(nested.roots[1].root_rel, "packages/app/node_modules/other");
  EXPECT_EQ(nested.roots[2].root_rel, "packages/app/node_modules/@acme/foo");
  EXPECT_EQ(nested.roots[2].dependency.name, "near-foo");
  for (const PackageRoot& root : nested.roots) EXPECT_EQ(root.workspace_dir, "");
}

// Workspace members and "file:" dependencies are links from node_modules into the repository:
// they resolve like any package and carry the directory they are developed in.
TEST(NodeResolverTest, LinkedPackagesKnowWhereTheyAreDeveloped) {
  TempDir repo;
  repo.Write("package.json", R"({"dependencies": {"@acme/ui": "*"}})");
  repo.Write("packages/ui/package.json", R"({"name": "@acme/ui", "version": "0.0.1"})");
  // The scope directory must exist before a link can be made in it. The target is relative to that
  // directory, so two steps up reach the repository root.
  repo.Mkdir("node_modules/@acme");
  ASSERT_EQ(::symlink("../../packages/ui", repo.Path("node_modules/@acme/ui").c_str()), 0);
  NodeResolver r;
  Boundary b = *r.DetectBoundary(repo.path(), ".").boundary;
  PackageRootList roots = r.ResolvePackageRoots(b, {Dependency{"@acme/ui", "*"}});
  ASSERT_EQ(roots.roots.size(), 1u);
  // root_rel keeps the place where the package was found, and workspace_dir adds the place its
  // link leads to.
  EXPECT_EQ(roots.roots[0].root_rel, "node_modules/@acme/ui");
  EXPECT_EQ(roots.roots[0].workspace_dir, "packages/ui");
  EXPECT_EQ(roots.roots[0].dependency.version, "0.0.1");
}

// An export directory that leaves the package, by ".." or through a link, is refused with a
// message naming it; the real paths decide, since a link inside an installed package may lead
// anywhere.
TEST(NodeResolverTest, ExportsOnlyWhatAPackageOptsIntoInsideItself) {
  TempDir repo;
  repo.Write("outside/secret/x.md", "secret");
  repo.Mkdir("node_modules/p/real/sub");
  // From node_modules/p two steps up reach the repository, so both "q" and "lnk" lead to outside/.
  // The link "inner" stays within the package and must remain usable.
  ASSERT_EQ(::symlink("../../outside", repo.Path("node_modules/p/q").c_str()), 0);
  ASSERT_EQ(::symlink("../../outside", repo.Path("node_modules/p/lnk").c_str()), 0);
  ASSERT_EQ(::symlink("real", repo.Path("node_modules/p/inner").c_str()), 0);
  struct Case {
    std::string quindle;  // JSON text, or empty for no key
    std::string want;     // export directory below the package, or empty for none
    std::string refused;  // the directory named in the error, or empty for none
  };
  // Refusal happens in two ways. "docs/../../.." already climbs to the repository root as text,
  // whereas "lnk/secret" looks fine as text and is caught by its real path. A directory that does
  // not exist, such as "quindle" here, passes, and "/docs" is taken as relative to the package.
  const Case cases[] = {
      {"true", "quindle", ""},
      {R"({"path": "docs/skills"})", "docs/skills", ""},
      {R"({"path": "/docs"})", "docs", ""},
      {R"({"path": "."})", ".", ""},
      {R"({"path": "inner/sub"})", "inner/sub", ""},
      {R"("docs")", "", ""},
      {"false", "", ""},
      {"", "", ""},
      {R"({"path": "../other"})", "", "../other"},
      {R"({"path": "docs/../../.."})", "", "docs/../../.."},
      {R"({"path": "/../../etc"})", "", "/../../etc"},
      {R"({"path": "q"})", "", "q"},
      {R"({"path": "lnk/secret"})", "", "lnk/secret"},
  };
  NodeResolver r;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quindle);
    repo.Write(
        "node_modules/p/package.json",
        c.quindle.empty() ? R"({"name": "p"})" : R"({"name": "p", "quindle": )" + c.quindle + "}");
    // Resolving again in each round is what picks up the new package.json, as Exports does not
    // read the file itself.
    ExportList e = r.Exports(ResolvedP(r, repo));
    if (c.refused.empty()) {
      EXPECT_TRUE(e.errors.empty());
    } else {
      ASSERT_EQ(e.errors.size(), 1u);
      // The error repeats the path as declared, not cleaned, so "/../../etc" appears in full.
      EXPECT_EQ(e.errors[0].message, "package p at node_modules/p: its skill directory " +
                                         c.refused +
                                         " leads outside the package, so it is not read");
    }
    if (c.want.empty()) {
      EXPECT_TRUE(e.exports.empty());
      continue;
    }
    ASSERT_EQ(e.exports.size(), 1u);
    // An export through "inner" keeps the link's name in its path, and "." gives the package
    // directory with nothing appended.
    EXPECT_EQ(e.exports[0].path,
              c.want == "." ? repo.Path("node_modules/p") : repo.Path("node_modules/p/" + c.want));
    EXPECT_EQ(e.exports[0].format, ExportFormat::kQuindleExport);
  }
  // Built by hand, because the resolver would leave out a package that is not installed. With no
  // declaration and no directory, there are neither exports nor errors.
  PackageRoot gone{"node_modules/gone", repo.Path("node_modules/gone"), {}, ""};
  ExportList none = r.Exports(gone);
  EXPECT_TRUE(none.exports.empty());
  EXPECT_TRUE(none.errors.empty());
}

// Without a "quindle" key, the layouts packages ship Agent Skills in: skills/<n>/SKILL.md,
// else dist/skills/<n>/SKILL.md, and a SKILL.md at the package root; a skills link out of the
// package is refused.
TEST(NodeResolverTest, SkillFoldersExportOnlyWithoutAQuindleKey) {
  TempDir repo;
  // The folder the "skills" link at the end leads to. It needs a SKILL.md, because a directory
  // without skill folders is skipped before the check that refuses it.
  repo.Write("outside/pdf/SKILL.md", "");
  struct Case {
    std::vector<std::string> files;  // below the package
    std::string package_json;
    std::string want;  // "format path-below-package;" per export
  };
  // Any "quindle" value, even false, switches off the search for skill folders. Without the key,
  // skills/ hides dist/skills/, but a SKILL.md at the root is exported in addition and comes last.
  const Case cases[] = {
      {{"skills/pdf/SKILL.md"}, "{}", "skill-folders skills;"},
      {{"skills/pdf/SKILL.md"}, R"({"quindle": false})", ""},
      {{"skills/pdf/SKILL.md"}, R"({"quindle": true})", "quindle-export quindle;"},
      {{"skills/pdf/SKILL.md"}, R"({"quindle": {"path": "skills"}})", "quindle-export skills;"},
      {{"dist/skills/pdf/SKILL.md"}, "{}", "skill-folders dist/skills;"},
      {{"skills/pdf/SKILL.md", "dist/skills/pdf/SKILL.md"}, "{}", "skill-folders skills;"},
      {{"SKILL.md", "references/a.md"}, "{}", "skill-folder ;"},
      {{"SKILL.md", "skills/pdf/SKILL.md"}, "{}", "skill-folders skills;skill-folder ;"},
      {{"SKILL.md"}, R"({"quindle": false})", ""},
      {{"skills/README.md", "dist/README.md"}, "{}", ""},
  };
  NodeResolver r;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    // A fresh package per case, p0, p1 and so on, keeps the files of one case from showing up in
    // the next.
    const std::string dir = "node_modules/p" + std::to_string(n++);
    for (const std::string& f : c.files) repo.Write(dir + "/" + f, "");
    repo.Write(dir + "/package.json", c.package_json);
    // Cuts off "node_modules/" to get the name to depend on. The lookup goes by directory, so it
    // works although these package.json files declare no name.
    ExportList e = r.Exports(Resolved(r, repo, dir.substr(std::string("node_modules/").size())));
    EXPECT_TRUE(e.errors.empty());
    std::string got;
    for (const PackageExport& x : e.exports) {
      // A root export has the path of the package itself, one character shorter than the prefix
      // with its slash. Taking the smaller size yields an empty rest, where substr would otherwise
      // throw for a start past the end.
      got += std::string(FormatName(x.format)) + " " +
             x.path.substr(std::min(x.path.size(), repo.Path(dir + "/").size())) + ";";
    }
    EXPECT_EQ(got, c.want);
  }
  repo.Write("node_modules/l/package.json", R"({"name": "l"})");
  ASSERT_EQ(::symlink("../../outside", repo.Path("node_modules/l/skills").c_str()), 0);
  ExportList linked = r.Exports(Resolved(r, repo, "l"));
  // The refused skills/ is reported as an error and does not turn into an export, and as this
  // package has no SKILL.md at its root, nothing else is found.
  EXPECT_TRUE(linked.exports.empty());
  ASSERT_EQ(linked.errors.size(), 1u);
  EXPECT_EQ(linked.errors[0].message,
            "package l at node_modules/l: its skill directory skills leads outside the "
            "package, so it is not read");
}

}  // namespace
}  // namespace quindle::scanner
