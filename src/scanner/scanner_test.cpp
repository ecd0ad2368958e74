/*
 * Runs whole scans over small repositories written to a temporary directory and compares what
 * comes out: the paths found, where each skill came from, and the problem messages. A test writes
 * rule-listed files and package trees, then calls ScanOf, or ScanAll when it needs its own
 * resolvers; both plan first and then read the planned files one after another on the calling
 * thread. Most expectations use ElementsAre, so the order of skills and problems is checked as
 * strictly as their content. A recording resolver stands in for the default one where the order of
 * resolver calls is itself under test.
 */
#include "scanner/scanner.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "scanner/scan_test_util.hpp"
#include "tests/support/temp_dir.hpp"

namespace quindle::scanner {
namespace {

using quindle::testing::TempDir;
using test_util::MakeRule;
using test_util::Messages;
using test_util::RelPaths;
using test_util::ScanAll;
using test_util::ScanOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(ScannerTest, ReadsTheSkillsThatRulesList) {
  TempDir repo;
  repo.Write("skills/a.md", "---\nname: a\ntopics: [auth]\n---\nBody of a\n");
  repo.Write("skills/b.md", "no frontmatter");
  repo.Write("skills/x.test.md", "# Tests: x.md\n");
  // The block between the fences is blank, which the frontmatter parser reports as EOF. The file
  // therefore appears among the problems and not among the skills.
  repo.Write("skills/empty.md", "---\n\n---\nbody");
  ScanResult r = ScanOf(
      repo, {MakeRule("**", {"skills/a.md", "skills/missing.md", "skills/x.test.md"}),
             MakeRule("packages/app/**", {"skills/a.md", "/skills/b.md", "../outside.md",
                                          "skills/../../x.md", "skills/empty.md", "skills"})});
  // Each file once, in the order rules first reach it, with every rule that reaches it; the
  // directory entry "skills" reaches them all again, and its walk does not report the broken
  // file a second time.
  EXPECT_THAT(RelPaths(r.repo_skills),
              ElementsAre("skills/a.md", "skills/x.test.md", "skills/b.md"));
  EXPECT_TRUE(r.dep_skills.empty());
  EXPECT_THAT(
      Messages(r.errors),
      ElementsAre(
          "rule \"**\" lists skills/missing.md, but the file does not exist on disk",
          "rule \"packages/app/**\" lists ../outside.md, which is outside the repository",
          "rule \"packages/app/**\" lists skills/../../x.md, which is outside the repository",
          "repo skill skills/empty.md: parsing frontmatter: EOF"));

  const SkillFile& a = r.repo_skills[0];
  EXPECT_EQ(a.abs_path, repo.Path("skills/a.md"));
  EXPECT_EQ(a.frontmatter.name, "a");
  EXPECT_EQ(a.frontmatter.topics, (std::vector<std::string>{"auth"}));
  EXPECT_EQ(a.body, "Body of a\n");
  EXPECT_EQ(a.visibility, "repo");
  EXPECT_EQ(a.source_type, "repo");
  EXPECT_FALSE(a.is_test);
  EXPECT_EQ(a.test_for, "");
  // Joining the four strings checks them at once: the sum is empty only if each part is. A skill
  // listed by a rule carries no package provenance.
  EXPECT_EQ(a.package_name + a.package_version + a.dependency_boundary + a.package_root, "");
  // Rule 1 reaches this file twice, by its own entry and through the directory "skills", yet its
  // index is recorded once.
  EXPECT_THAT(a.rules, ElementsAre(0u, 1u));
  EXPECT_FALSE(a.vendored);
  const SkillFile& x = r.repo_skills[1];
  EXPECT_TRUE(x.is_test);
  // The tested path is derived from the test file's own path by TestedPath. No skills/x.md is
  // written here, so a filled test_for does not mean that the tested file exists.
  EXPECT_EQ(x.test_for, "skills/x.md");
  EXPECT_THAT(x.rules, ElementsAre(0u, 1u));
  const SkillFile& b = r.repo_skills[2];
  EXPECT_EQ(b.abs_path, repo.Path("skills/b.md"));  // taken below the root
  EXPECT_EQ(b.body, "no frontmatter");
  // Only the second rule reaches this file, through "/skills/b.md" and again through "skills".
  EXPECT_THAT(b.rules, ElementsAre(1u));
}

TEST(ScannerTest, AnEmptyConfigurationScansNothing) {
  TempDir repo;
  ScanResult r = ScanOf(repo, {});
  EXPECT_TRUE(r.repo_skills.empty());
  EXPECT_TRUE(r.dep_skills.empty());
  EXPECT_TRUE(r.errors.empty());
}

// A repository with one boundary and a root node_modules holding a scoped package, a plain one
// with a custom export directory, a development-only one and one that does not opt in.
void WriteWorkspace(const TempDir& repo) {
  // The boundary has no node_modules of its own, so its packages are found in the one at the
  // repository root. "absent" is declared but never installed; the tests that expect no errors
  // rely on that being passed over silently.
  repo.Write("packages/app/package.json", R"({
    "dependencies": {"@acme/foo": "^1.0.0", "plain": "*", "quiet": "*", "absent": "*"},
    "devDependencies": {"devpkg": "*"}})");
  repo.Write("node_modules/@acme/foo/package.json",
             R"({"name": "@acme/foo", "version": "1.2.0", "quindle": true})");
  repo.Write("node_modules/@acme/foo/quindle/public/a.md", "---\nname: a\n---\nA");
  repo.Write("node_modules/@acme/foo/quindle/public/a.test.md", "# Tests: a.md\n");
  repo.Write("node_modules/@acme/foo/quindle/public/sub/b.md", "B");
  repo.Write("node_modules/@acme/foo/quindle/public/notes.txt", "ignored");
  // The match on .md is case-sensitive, so this file must not show up in any result.
  repo.Write("node_modules/@acme/foo/quindle/public/UPPER.MD", "ignored");
  repo.Write("node_modules/@acme/foo/quindle/private/c.md", "C");
  repo.Write("node_modules/plain/package.json",
             R"({"name": "plain", "version": "0.1.0", "quindle": {"path": "docs"}})");
  // A private/ directory alone is enough for the export to count as split: docs is then not walked
  // directly, and p.md stays private instead of becoming public.
  repo.Write("node_modules/plain/docs/private/p.md", "P");
  // Present so that a scan reading the default directory in addition to the configured "docs"
  // would give one skill too many.
  repo.Write("node_modules/plain/quindle/public/unused.md", "not the export directory");
  repo.Write("node_modules/quiet/package.json", R"({"name": "quiet"})");
  repo.Write("node_modules/quiet/quindle/public/q.md", "Q");
  repo.Write("node_modules/devpkg/package.json", R"({"name": "devpkg", "quindle": true})");
  repo.Write("node_modules/devpkg/quindle/public/d.md", "D");
}

// Packages come in name order and, within one package, public before private, because
// PlanQuindleDir visits them in that order. That is why sub/b.md precedes private/c.md.
TEST(ScannerTest, ScansTheExportsOfABoundarysPackages) {
  TempDir repo;
  WriteWorkspace(repo);
  ScanResult r = ScanOf(repo, {MakeRule("packages/app/**", {}, "packages/app/")});
  // The streamed message is evaluated only when the check fails, so index 0 is read only when
  // there is at least one error.
  EXPECT_TRUE(r.errors.empty()) << Messages(r.errors)[0];
  EXPECT_THAT(RelPaths(r.dep_skills), ElementsAre("node_modules/@acme/foo/quindle/public/a.md",
                                                  "node_modules/@acme/foo/quindle/public/a.test.md",
                                                  "node_modules/@acme/foo/quindle/public/sub/b.md",
                                                  "node_modules/@acme/foo/quindle/private/c.md",
                                                  "node_modules/plain/docs/private/p.md"));
  const SkillFile& a = r.dep_skills[0];
  EXPECT_EQ(a.abs_path, repo.Path("node_modules/@acme/foo/quindle/public/a.md"));
  EXPECT_EQ(a.package_name, "@acme/foo");
  EXPECT_EQ(a.package_version, "1.2.0");
  EXPECT_EQ(a.visibility, "public");
  EXPECT_EQ(a.source_type, "dependency");
  EXPECT_EQ(a.frontmatter.name, "a");
  EXPECT_EQ(a.body, "A");
  EXPECT_EQ(a.dependency_boundary, "packages/app/");  // the rule's text, "/" form
  EXPECT_EQ(a.package_root, "node_modules/@acme/foo");
  EXPECT_TRUE(r.dep_skills[1].is_test);
  EXPECT_EQ(r.dep_skills[1].test_for, "node_modules/@acme/foo/quindle/public/a.md");
  EXPECT_EQ(r.dep_skills[3].visibility, "private");
  EXPECT_EQ(r.dep_skills[4].package_name, "plain");

  // Development dependencies are merged into the name order rather than appended: devpkg lands
  // between @acme/foo and plain, although package.json declares it last.
  ScanResult dev = ScanOf(repo, {MakeRule("**", {}, "packages/app")}, /*include_dev=*/true);
  EXPECT_THAT(
      RelPaths(dev.dep_skills),
      ElementsAre(StartsWith("node_modules/@acme/foo/"), StartsWith("node_modules/@acme/foo/"),
                  StartsWith("node_modules/@acme/foo/"), StartsWith("node_modules/@acme/foo/"),
                  "node_modules/devpkg/quindle/public/d.md",
                  "node_modules/plain/docs/private/p.md"));
}

// Packages ship skills three ways: quindle/public and quindle/private, an export directory
// holding the skills directly, and Agent Skills folders under skills/ without a quindle key.
TEST(ScannerTest, PackagesExportSkillFoldersAndPlainExportDirectories) {
  TempDir repo;
  // The boundary is the repository root, so only the dependencies are scanned; the root's own
  // package is left to what the rules list.
  repo.Write("package.json",
             R"({"dependencies": {"split": "*", "flat": "*", "agent": "*", "off": "*"}})");
  repo.Write("node_modules/split/package.json", R"({"name": "split", "quindle": true})");
  repo.Write("node_modules/split/quindle/public/pdf/SKILL.md", "PDF");
  // Below a folder that holds SKILL.md, other markdown is material of that skill and not a skill
  // itself, so this file is absent from the expected list.
  repo.Write("node_modules/split/quindle/public/pdf/references/forms.md", "supporting");
  repo.Write("node_modules/split/quindle/private/p.md", "P");
  repo.Write("node_modules/flat/package.json",
             R"({"name": "flat", "version": "2.0.0", "quindle": {"path": "skills"}})");
  repo.Write("node_modules/flat/skills/loose.md", "L");
  repo.Write("node_modules/flat/skills/xlsx/SKILL.md", "---\nname: Sheets\n---\nX");
  repo.Write("node_modules/flat/skills/xlsx/scripts/run.md", "supporting");
  // With no public/ or private/ under skills, the directory is walked directly, and the filter
  // given to that walk refuses to enter node_modules.
  repo.Write("node_modules/flat/skills/node_modules/dep/d.md", "passed over");
  repo.Write("node_modules/agent/package.json", R"({"name": "agent", "version": "1.0.0"})");
  repo.Write("node_modules/agent/skills/docx/SKILL.md", "D");
  // A test file in a skill folder counts only because docx also holds SKILL.md; alone it would be
  // treated as a loose file and dropped.
  repo.Write("node_modules/agent/skills/docx/SKILL.test.md", "# Tests: SKILL.md\n");
  // The walk enters only folders whose parent is skills itself. docx qualifies, docx/ooxml does
  // not, so this file is never listed.
  repo.Write("node_modules/agent/skills/docx/ooxml/SKILL.md", "nested: supporting");
  // PlanSkillFolders keeps a file when its grandparent is the export directory. Here the parent is
  // skills and the grandparent is the package, so the file is dropped.
  repo.Write("node_modules/agent/skills/README.md", "not in a folder");
  repo.Write("node_modules/off/package.json", R"({"name": "off", "quindle": false})");
  repo.Write("node_modules/off/skills/x/SKILL.md", "the key decides");
  ScanResult r = ScanOf(repo, {MakeRule("**", {}, ".")});
  EXPECT_TRUE(r.errors.empty()) << Messages(r.errors)[0];
  // One string per skill keeps path, visibility, package and name together. A SKILL.md without a
  // name takes its folder's, as docx and pdf show, while an explicit name such as Sheets wins.
  // Loose and test files get no name, hence the trailing spaces expected below.
  std::vector<std::string> got;
  for (const SkillFile& f : r.dep_skills) {
    got.push_back(f.rel_path + " " + f.visibility + " " + f.package_name + " " +
                  f.frontmatter.name);
  }
  EXPECT_THAT(got, ElementsAre("node_modules/agent/skills/docx/SKILL.md public agent docx",
                               "node_modules/agent/skills/docx/SKILL.test.md public agent ",
                               "node_modules/flat/skills/loose.md public flat ",
                               "node_modules/flat/skills/xlsx/SKILL.md public flat Sheets",
                               "node_modules/split/quindle/public/pdf/SKILL.md public split pdf",
                               "node_modules/split/quindle/private/p.md private split "));
  EXPECT_TRUE(r.dep_skills[1].is_test);
  EXPECT_EQ(r.dep_skills[1].test_for, "node_modules/agent/skills/docx/SKILL.md");
  EXPECT_EQ(r.dep_skills[2].package_version, "2.0.0");
}

// The first three boundaries join to the same absolute path, so the second and third are skipped,
// and the empty one names no boundary. Sharing file entries would not hide a repeated scan: it
// merges reads but keeps each dependency skill, so three scans would give 15 skills instead of 5.
TEST(ScannerTest, ABoundaryWrittenSeveralWaysIsScannedOnce) {
  TempDir repo;
  WriteWorkspace(repo);
  ScanResult r =
      ScanOf(repo, {MakeRule("a/**", {}, "packages/app/"), MakeRule("b/**", {}, "./packages/app"),
                    MakeRule("c/**", {}, "packages//app"), MakeRule("d/**", {}, "")});
  EXPECT_EQ(r.dep_skills.size(), 5u);
  for (const SkillFile& s : r.dep_skills) EXPECT_EQ(s.dependency_boundary, "packages/app/");
}

// A broken boundary ends only its own turn, so the last rule still yields its 5 packages' skills.
// Repository skills are planned before any boundary, which is why skills/ok.md survives a rule
// whose boundary is broken.
TEST(ScannerTest, BrokenBoundariesAreReportedAndTheScanGoesOn) {
  TempDir repo;
  WriteWorkspace(repo);
  repo.Mkdir("nopkg");
  repo.Write("array/package.json", "[]");
  repo.Write("numbername/package.json", R"({"name": 1})");
  repo.Write("skills/ok.md", "ok");
  ScanResult r =
      ScanOf(repo, {MakeRule("**", {"skills/ok.md"}, "nopkg"), MakeRule("x/**", {}, "array"),
                    MakeRule("y/**", {}, "numbername"), MakeRule("z/**", {}, "packages/app")});
  EXPECT_EQ(r.repo_skills.size(), 1u);
  EXPECT_EQ(r.dep_skills.size(), 5u);
  EXPECT_THAT(Messages(r.errors),
              ElementsAre("reading boundary package.json at " + repo.Path("nopkg") + ": open " +
                              repo.Path("nopkg/package.json") + ": no such file or directory",
                          "reading boundary package.json at " + repo.Path("array") +
                              ": cannot unmarshal array into package.json of type object",
                          "reading boundary package.json at " + repo.Path("numbername") +
                              ": cannot unmarshal number 1 into field name of type string"));
}

// The numeric prefixes fix the order of the walk, and with it the order of the problems checked by
// index below.
TEST(ScannerTest, BadSkillFilesBecomeProblemsNotCrashes) {
  TempDir repo;
  repo.Write("app/package.json", R"({"dependencies": {"p": "*"}})");
  repo.Write("node_modules/p/package.json", R"({"name": "p", "quindle": true})");
  const std::string pub = "node_modules/p/quindle/public/";
  // The explicit length of 6 keeps the two trailing NUL bytes; built from the literal alone, the
  // string would end at the first of them and no longer look binary.
  repo.Write(pub + "01-binary.md", std::string("PK\x03\x04\0\0", 6));
  repo.Write(pub + "02-latin1.md", "caf\xe9 \xff\xfe");
  // One byte over the limit: 8388609 against 8388608.
  repo.Write(pub + "03-huge.md", std::string(kMaxSkillFileBytes + 1, '#'));
  // Ten thousand nested lists must come back as a parse error rather than exhaust the stack.
  std::string deep = "---\nname: " + std::string(10000, '[') + "\n---\nbody";
  repo.Write(pub + "04-deep.md", deep);
  // Each level holds the one before it ten times, so a stands for 10 values, b for 100, and h for
  // 100 million if expanded. The parser has to give up with an error instead.
  repo.Write(pub + "05-aliases.md",
             "---\na: &a [x, x, x, x, x, x, x, x, x, x]\nb: &b [*a, *a, *a, *a, *a, *a, *a, *a, "
             "*a, *a]\nc: &c [*b, *b, *b, *b, *b, *b, *b, *b, *b, *b]\nd: &d [*c, *c, *c, *c, *c, "
             "*c, *c, *c, *c, *c]\ne: &e [*d, *d, *d, *d, *d, *d, *d, *d, *d, *d]\nf: &f [*e, *e, "
             "*e, *e, *e, *e, *e, *e, *e, *e]\ng: &g [*f, *f, *f, *f, *f, *f, *f, *f, *f, *f]\n"
             "h: &h [*g, *g, *g, *g, *g, *g, *g, *g, *g, *g]\nname: x\n---\nbody");
  const std::string dir = repo.Path(pub);
  // A link to itself has no real path, so planning does not count it as leaving the package; the
  // problem appears only when the file is opened.
  ASSERT_EQ(::symlink("06-loop.md", (dir + "06-loop.md").c_str()), 0);
  // Dangling links are planned too, but the read treats the file as vanished and yields neither a
  // skill nor a problem.
  ASSERT_EQ(::symlink("nowhere.md", (dir + "07-dangling.md").c_str()), 0);
  // Links to directories are not entered, otherwise this one would lead back into the same
  // directory again and again.
  ASSERT_EQ(::symlink(".", (dir + "08-cycle").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/zero", (dir + "09-zero.md").c_str()), 0);
  // Opening a pipe that has no writer can block, so the reader has to turn down anything that is
  // not a regular file.
  ASSERT_EQ(::mkfifo((dir + "10-fifo.md").c_str(), 0644), 0);
  repo.Write(pub + "11-fine.md", "fine");

  ScanResult r = ScanOf(repo, {MakeRule("**", {}, "app")});
  EXPECT_THAT(RelPaths(r.dep_skills), ElementsAre(pub + "02-latin1.md", pub + "11-fine.md"));
  EXPECT_EQ(r.dep_skills[0].body, "caf\xe9 \xff\xfe");  // kept as is; writers replace bad bytes
  auto reading = [&](std::string name) { return "reading " + dir + name + ": "; };
  // Of the eleven entries, 02 and 11 are read, 07 and 08 are passed over silently, and the other
  // seven are problems. ASSERT stops the test here because the lines below index into the list.
  ASSERT_EQ(r.errors.size(), 7u) << ::testing::PrintToString(Messages(r.errors));
  EXPECT_EQ(r.errors[0].message, reading("01-binary.md") + "binary file (contains NUL bytes)");
  EXPECT_EQ(r.errors[1].message, reading("03-huge.md") + "read " + dir +
                                     "03-huge.md: file too large (over 8388608 bytes)");
  EXPECT_THAT(r.errors[2].message, StartsWith(reading("04-deep.md") + "parsing frontmatter: "));
  EXPECT_THAT(r.errors[3].message, StartsWith(reading("05-aliases.md") + "parsing frontmatter: "));
  EXPECT_EQ(r.errors[4].message, reading("06-loop.md") + "open " + dir +
                                     "06-loop.md: too many levels of symbolic links");
  // A link out of the package is not followed, to a device as to any other file.
  EXPECT_EQ(r.errors[5].message, "package p: " + dir +
                                     "09-zero.md is a link to a file outside the package, so it "
                                     "is not read");
  EXPECT_EQ(r.errors[6].message,
            reading("10-fifo.md") + "read " + dir + "10-fifo.md: not a regular file");
}

// Files named by a rule report under "repo skill" with their relative path, not under "reading"
// with the absolute one. A dangling link is a problem here, unlike in a package walk, because a
// rule asked for it by name.
TEST(ScannerTest, BadRepoSkillFilesBecomeProblems) {
  TempDir repo;
  repo.Write("skills/bin.md", std::string("\0\0", 2));
  repo.Write("skills/alias.md", "---\na: &a [x, x]\nb: [*a, *a]\nname: *a\n---\n");
  ASSERT_EQ(::symlink("gone.md", repo.Path("skills/dangling.md").c_str()), 0);
  ScanResult r =
      ScanOf(repo, {MakeRule("**", {"skills/bin.md", "skills/alias.md", "skills/dangling.md"})});
  EXPECT_TRUE(r.repo_skills.empty());
  EXPECT_THAT(
      Messages(r.errors),
      ElementsAre("repo skill skills/bin.md: binary file (contains NUL bytes)",
                  StartsWith("repo skill skills/alias.md: parsing frontmatter: "),
                  "rule \"**\" lists skills/dangling.md, but the file does not exist on disk"));
}

TEST(ScannerTest, UnreadableFilesAndDirectories) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not apply to root";
  TempDir repo;
  repo.Write("app/package.json", R"({"dependencies": {"p": "*"}})");
  repo.Write("node_modules/p/package.json", R"({"name": "p", "quindle": true})");
  repo.Write("node_modules/p/quindle/public/a.md", "A");
  repo.Write("node_modules/p/quindle/public/b/x.md", "X");
  repo.Write("node_modules/p/quindle/public/c.md", "C");
  repo.Write("node_modules/p/quindle/private/d.md", "D");
  repo.Write("skills/locked.md", "L");
  // Listing a directory needs no permission on the files in it, so a.md is still planned and fails
  // only when read.
  ASSERT_EQ(::chmod(repo.Path("node_modules/p/quindle/public/a.md").c_str(), 0), 0);
  // The walk fails when it tries to list b, so c.md, which comes after it, is never reached.
  ASSERT_EQ(::chmod(repo.Path("node_modules/p/quindle/public/b").c_str(), 0), 0);
  ASSERT_EQ(::chmod(repo.Path("skills/locked.md").c_str(), 0), 0);
  ScanResult r = ScanOf(repo, {MakeRule("**", {"skills/locked.md"}, "app")});
  const std::string pub = repo.Path("node_modules/p/quindle/public/");
  // The unreadable directory stops the walk of "public"; "private" is still scanned.
  EXPECT_THAT(RelPaths(r.dep_skills), ElementsAre("node_modules/p/quindle/private/d.md"));
  // Problems keep the order of the plan: a.md was planned before the walk failed at b, so its read
  // error comes first even though it was discovered later.
  EXPECT_THAT(Messages(r.errors),
              ElementsAre("repo skill skills/locked.md: open " + repo.Path("skills/locked.md") +
                              ": permission denied",
                          "reading " + pub + "a.md: open " + pub + "a.md: permission denied",
                          "open " + pub + "b: permission denied"));
}

// Records the calls a scan makes and answers with a boundary whose gaps the scanner fills.
class FakeResolver : public Resolver {
 public:
  // Keeps a reference, so the vector must outlive the resolver. Several fakes can share one
  // vector, which makes the order of calls across resolvers visible.
  explicit FakeResolver(std::vector<std::string>& calls, bool fail_dependencies)
      : calls_(calls), fail_dependencies_(fail_dependencies) {}

  // A dependency is returned even when failing, which shows that the error alone, not an empty
  // list, keeps the scanner from resolving package roots.
  DependencyList Dependencies(const Boundary& b, DependencyMode mode) const override {
    calls_.push_back("Dependencies " + b.root_rel + " " + b.root_abs + " " +
                     (mode == DependencyMode::kDev ? "dev" : "prod"));
    DependencyList out;
    out.dependencies.push_back(Dependency{"d", "1"});
    if (fail_dependencies_) out.errors.push_back(Error{"deps broke"});
    return out;
  }
  // Returns a boundary and an error together: the error is recorded and the scan goes on. The
  // boundary is left blank so that the scanner has to fill in its paths.
  DetectedBoundary DetectBoundary(const std::string&, const std::string& rel) const override {
    calls_.push_back("DetectBoundary " + rel);
    return DetectedBoundary{Boundary{}, {Error{"detect note"}}};
  }
  // Offers the same directory in two formats, so a file taken by both would show up twice.
  ExportList Exports(const PackageRoot& root) const override {
    calls_.push_back("Exports " + root.root_rel);
    return ExportList{{PackageExport{root.root_abs, ExportFormat::kSkillFolders},
                       PackageExport{root.root_abs, ExportFormat::kQuindleExport}},
                      {}};
  }
  std::string Name() const override { return "fake"; }
  PackageRootList ResolvePackageRoots(const Boundary& b,
                                      const std::vector<Dependency>& deps) const override {
    // Needs at least one dependency, which Dependencies supplies. The relative root deliberately
    // differs from the absolute one and holds a backslash, so a test can tell which of them feeds
    // package_root.
    calls_.push_back("ResolvePackageRoots " + std::to_string(deps.size()));
    return PackageRootList{{PackageRoot{"pkgs\\d", b.root_abs + "/pkg", deps[0], ""}}, {}};
  }

 private:
  // Being a reference, it can be appended to from the const overrides. There is no lock; ScanAll
  // plans without helper threads, so the calls arrive one at a time.
  std::vector<std::string>& calls_;
  bool fail_dependencies_;
};

TEST(ScannerTest, DrivesEachResolverInOrderAndFillsBoundaryGaps) {
  TempDir repo;
  repo.Write("lib/pkg/public/s.md", "S");
  std::vector<std::string> calls;
  config::Config cfg;
  cfg.rules = {MakeRule("**", {}, "lib/")};
  Scanner scanner = Scanner::NewWithResolvers(
      repo.path(), cfg, true,
      {std::make_shared<FakeResolver>(calls, true), std::make_shared<FakeResolver>(calls, false)});
  auto r = ScanAll(scanner);
  ASSERT_TRUE(r);
  const std::string deps_call = "Dependencies lib/ " + repo.Path("lib") + " dev";
  // The first resolver stops after its failing Dependencies call, and the second then starts
  // afresh on the same boundary. The boundary's text keeps its slash while the absolute path is
  // cleaned.
  EXPECT_THAT(calls, ElementsAre("DetectBoundary lib/", deps_call, "DetectBoundary lib/", deps_call,
                                 "ResolvePackageRoots 1", "Exports pkgs\\d"));
  EXPECT_THAT(Messages(r->errors), ElementsAre("detect note", "deps broke", "detect note"));
  // The package holds no skill folders, so that export adds nothing; the other one is walked
  // once.
  ASSERT_EQ(r->dep_skills.size(), 1u);
  const SkillFile& s = r->dep_skills[0];
  EXPECT_EQ(s.abs_path, repo.Path("lib/pkg/public/s.md"));
  EXPECT_EQ(s.rel_path, "lib/pkg/public/s.md");
  EXPECT_EQ(s.package_name, "d");
  EXPECT_EQ(s.dependency_boundary, "lib/");
  EXPECT_EQ(s.package_root, "pkgs/d");
}

}  // namespace
}  // namespace quindle::scanner
