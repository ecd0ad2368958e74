// The layouts real repositories keep skills in, built in a temporary repository and run
// through the real binary: Agent Skills folders named by pattern and directory rules, npm
// workspaces with nested node_modules and linked members, packages shipping
// skills/<name>/SKILL.md, vendored skills, and one file spelt several ways. Each test checks the
// registry rows, AGENTS.md, path lookups, `test validate` and `doctor`.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/e2e/registry_rows.hpp"
#include "tests/support/process.hpp"
#include "tests/support/section_text.hpp"
#include "tests/support/temp_dir.hpp"

namespace quindle {
namespace {

using quindle::testing::PathLookup;
using quindle::testing::ProcessResult;
using quindle::testing::RegistryRows;
using quindle::testing::RunQuindle;
using quindle::testing::TempDir;
using ::testing::ElementsAre;

const std::string kSkillsHeading =
    "### Skills\n\n"
    "The skills available in this repository, grouped by the path scope that loads them:\n\n";

std::string TestFor(const std::string& skill) {
  return "# Tests: " + skill +
         "\n\n## Validation: Basic\nPrompt: Use it\nSuccess criteria:\n  - It works\n";
}

ProcessResult Refresh(const TempDir& dir) {
  return RunQuindle({"refresh"}, dir.path());
}

// Standard error of `test validate` and of `doctor`, each expected to succeed.
std::string ValidateErr(const TempDir& dir) {
  ProcessResult r = RunQuindle({"test", "validate"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  return r.err;
}

std::string DoctorErr(const TempDir& dir) {
  ProcessResult r = RunQuindle({"doctor"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  return r.err;
}

// Agent Skills folders (SKILL.md with references, scripts and a licence beside it) in
// .claude/skills, named by a pattern, and a documentation directory named whole.
void MakeAgentSkillsRepo(const TempDir& dir) {
  dir.Write("quindle.json", R"({"Version": 4, "Rules": [
      {"Scope": "**", "Skills": [".claude/skills/*/SKILL.md", "skills/*/SKILL.md"]},
      {"Scope": "packages/web/**", "Skills": ["docs/web"]}]})");
  dir.Write(".claude/CLAUDE.md", "# Notes for Claude\n");
  dir.Write(".claude/skills/README.md", "# About these skills\n");
  dir.Write(".claude/skills/pdf/SKILL.md",
            "---\ndescription: Fill and merge PDF forms\nlicense: Complete terms in LICENSE.txt\n"
            "allowed-tools: Bash, Read\nmetadata:\n  version: \"1.2\"\n---\n# PDF\n");
  dir.Write(".claude/skills/pdf/SKILL.test.md", TestFor("SKILL.md"));
  dir.Write(".claude/skills/pdf/references/forms.md", "# Forms reference\n");
  dir.Write(".claude/skills/pdf/scripts/fill.py", "print('fill')\n");
  dir.Write(".claude/skills/pdf/LICENSE.txt", "Licence\n");
  dir.Write(".claude/skills/xlsx/SKILL.md",
            "---\nname: spreadsheets\ndescription: Formulas and charts\ntopics: [office]\n---\n"
            "# XLSX\n");
  dir.Write(".claude/skills/xlsx/ooxml/SKILL.md", "# Nested, supports xlsx\n");
  dir.Write("docs/web/routing.md",
            "---\nname: Routing\ndescription: Routes of the web app\n---\n# Routing\n");
  dir.Write("docs/web/routing.test.md", TestFor("routing.md"));
  dir.Write("docs/web/forms/SKILL.md",
            "---\nname: web-forms\ndescription: Form validation\n---\n# Forms\n");
  dir.Write("docs/web/forms/references/fields.md", "# Fields\n");
  dir.Write("docs/web/.drafts/idea.md", "# A draft\n");
  dir.Write("docs/other.md", "# Not named by any rule\n");
}

const std::string kAgentSkillsWarnings =
    "  ! .claude/skills/pdf/SKILL.md: Missing required field in frontmatter: name\n"
    "  ! .claude/skills/xlsx/SKILL.md: Unexpected fields in frontmatter: topics. Only "
    "['allowed-tools', "
    "'compatibility', 'description', 'license', 'metadata', 'name'] are allowed.\n"
    "  ! .claude/skills/xlsx/SKILL.md: Directory name 'xlsx' must match skill name 'spreadsheets'\n"
    "  ! .claude/skills/xlsx/SKILL.md: missing test file\n"
    "  ! docs/web/forms/SKILL.md: Directory name 'forms' must match skill name 'web-forms'\n"
    "  ! docs/web/forms/SKILL.md: missing test file\n";

// Validation lines as doctor lists them: "  • test: <file>: <message>".
std::string DoctorLines(const std::string& validate_lines) {
  std::string out;
  size_t at = 0;
  while (at < validate_lines.size()) {
    size_t end = validate_lines.find('\n', at);
    out += "  • test: " + validate_lines.substr(at + 4, end - at - 4) + "\n";
    at = end + 1;
  }
  return out;
}

TEST(SkillLayoutsE2E, AgentSkillsFoldersThroughPatternAndDirectoryRules) {
  TempDir dir;
  MakeAgentSkillsRepo(dir);
  ProcessResult refresh = Refresh(dir);
  EXPECT_EQ(refresh.status, 0);
  EXPECT_EQ(refresh.err,
            "   quindle refresh   \nWarnings:\n"
            "  • rule \"**\" lists skills/*/SKILL.md, but the pattern matches no skill file\n"
            "✓ 4 skills, 2 test scenarios\n✓ AGENTS.md updated\n");
  EXPECT_EQ(RegistryRows(dir, {"README.md", "packages/web/src/app.ts"}),
            ".claude/skills/pdf/SKILL.md | pdf | repo | @ | **\n"
            ".claude/skills/xlsx/SKILL.md | spreadsheets | repo | @ | **\n"
            "docs/web/forms/SKILL.md | web-forms | repo | @ | packages/web/**\n"
            "docs/web/routing.md | Routing | repo | @ | packages/web/**\n"
            "total 4\n");
  EXPECT_EQ(dir.Read("AGENTS.md"),
            "\n" + quindle::testing::kSectionHeader + kSkillsHeading +
                "`**`\n"
                "  - .claude/skills/pdf/SKILL.md — pdf: Fill and merge PDF forms\n"
                "  - .claude/skills/xlsx/SKILL.md — spreadsheets: Formulas and charts\n\n"
                "`packages/web/**`\n"
                "  - docs/web/forms/SKILL.md — web-forms: Form validation\n"
                "  - docs/web/routing.md — Routing: Routes of the web app\n\n"
                "### Available scopes\n\n  - **\n  - packages/web/**\n\n"
                "### Available topics\n\n  office\n\n"
                "<!-- quindle:end -->\n");
  EXPECT_THAT(PathLookup(dir, "docs/web/routing.md"),
              ElementsAre(".claude/skills/pdf/SKILL.md", ".claude/skills/xlsx/SKILL.md"));
  // The skills of packages/web/** first, then those for every file.
  EXPECT_THAT(PathLookup(dir, "packages/web/src/app.ts"),
              ElementsAre("docs/web/forms/SKILL.md", "docs/web/routing.md",
                          ".claude/skills/pdf/SKILL.md", ".claude/skills/xlsx/SKILL.md"));

  // Only skills are checked: no reference, script or nested SKILL.md, no .claude/CLAUDE.md,
  // no README beside the folders that the pattern does not take, no draft, no docs/other.md.
  // Skill folders that agents loading Agent Skills would refuse are named.
  EXPECT_EQ(ValidateErr(dir), "   quindle test validate   \n" + kAgentSkillsWarnings +
                                  "\n0 error(s), 6 warning(s)\n");
  EXPECT_EQ(DoctorErr(dir),
            "   quindle doctor   \n"
            "  ✓ quindle.json loaded  version 4, 2 rules\n"
            "  ✓ registry             4 skills indexed\n"
            "  → topics               1 unique: [office]\n"
            "  ✓ test coverage        0 error(s), 6 warning(s)\n"
            "  → passed over          1 Markdown file(s) without frontmatter, not skills: "
            "docs/web/.drafts/idea.md\n"
            "  ✓ AGENTS.md            present\n"
            "! 6 warning(s)\n" +
                DoctorLines(kAgentSkillsWarnings));

  // The name a SKILL.md takes from its folder is the one agents see over MCP too.
  quindle::testing::RunOptions opts;
  opts.stdin_text =
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05","capabilities":{},"clientInfo":{"name":"e2e","version":"1"}}})"
      "\n"
      R"({"jsonrpc":"2.0","id":2,"method":"resources/list"})"
      "\n";
  ProcessResult mcp = RunQuindle({"mcp"}, dir.path(), opts);
  ASSERT_EQ(mcp.status, 0) << mcp.err;
  const std::string last = mcp.out.substr(mcp.out.rfind('\n', mcp.out.size() - 2) + 1);
  nlohmann::json list = nlohmann::json::parse(last);
  EXPECT_EQ(list["result"]["resources"][0]["uri"], "skill://repo/.claude/skills/pdf/SKILL.md");
  EXPECT_EQ(list["result"]["resources"][0]["name"], "pdf");
  // After the four skill:// resources, the quindle:// ones in path order.
  EXPECT_EQ(list["result"]["resources"][4]["description"],
            "pdf | Fill and merge PDF forms | visibility=repo");
}

// An npm-workspaces monorepo: the web package has a node_modules of its own (one version
// conflicts), its other dependencies are hoisted to the root, the design system is a
// workspace member linked into node_modules, and two installed packages ship skills the
// common way, one as skills/<name>/SKILL.md without a quindle key, one as a quindle export
// directory without public/ and private/.
void MakeWorkspaceRepo(const TempDir& dir) {
  dir.Write("quindle.json", R"({"Version": 4, "Rules": [
      {"Scope": "packages/web/**", "Skills": [], "DependencyBoundary": "packages/web"}]})");
  dir.Write("package.json",
            R"({"name": "monorepo", "private": true, "workspaces": ["packages/*"]})");
  dir.Write("packages/web/package.json", R"({"name": "web", "dependencies": {"@acme/ui": "*",
      "lint-kit": "^1.0.0", "left-pad": "^2.0.0", "pdf-skills": "*"}})");
  dir.Write("packages/ui/package.json",
            R"({"name": "@acme/ui", "version": "0.3.0", "quindle": true})");
  dir.Write("packages/ui/quindle/public/components.md",
            "---\nname: Components\ndescription: Use the design system\n---\n# Components\n");
  dir.Write("packages/ui/quindle/private/release.md",
            "---\nname: Releasing ui\ndescription: How ui is released\n---\n# Release\n");
  dir.Write("packages/ui/quindle/private/release.test.md", TestFor("release.md"));
  dir.Mkdir("node_modules/@acme");
  EXPECT_EQ(::symlink("../../packages/ui", dir.Path("node_modules/@acme/ui").c_str()), 0);
  dir.Write("node_modules/left-pad/package.json", R"({"name": "left-pad", "version": "1.0.0"})");
  dir.Write("packages/web/node_modules/left-pad/package.json",
            R"({"name": "left-pad", "version": "2.0.0"})");
  dir.Write("node_modules/lint-kit/package.json",
            R"({"name": "lint-kit", "version": "1.4.0", "quindle": {"path": "skills"}})");
  dir.Write("node_modules/lint-kit/skills/lint/SKILL.md",
            "---\ndescription: Run the linter\n---\n# Lint\n");
  dir.Write("node_modules/lint-kit/skills/lint/references/rules.md", "# Rules\n");
  dir.Write("node_modules/lint-kit/skills/style.md",
            "---\nname: style\ndescription: House style\n---\n# Style\n");
  dir.Write("node_modules/pdf-skills/package.json",
            R"({"name": "pdf-skills", "version": "3.1.0"})");
  dir.Write("node_modules/pdf-skills/README.md", "# PDF skills\n");
  dir.Write("node_modules/pdf-skills/skills/pdf/SKILL.md",
            "---\nname: pdf\ndescription: PDF forms\ntopics: [documents]\n---\n# PDF\n");
  dir.Write("node_modules/pdf-skills/skills/pdf/SKILL.test.md", TestFor("SKILL.md"));
  dir.Write("node_modules/pdf-skills/skills/pdf/forms.md", "# Forms, supporting the skill\n");
}

TEST(SkillLayoutsE2E, NpmWorkspacesAndPackagesShippingSkillFolders) {
  TempDir dir;
  MakeWorkspaceRepo(dir);
  ProcessResult refresh = Refresh(dir);
  EXPECT_EQ(refresh.status, 0);
  EXPECT_EQ(refresh.err,
            "   quindle refresh   \n✓ 5 skills, 2 test scenarios\n✓ AGENTS.md updated\n");
  // The linked member is read where it is developed, under its own paths; its public skill
  // applies to its dependents and to itself.
  const std::string ui = "packages/ui/quindle/";
  EXPECT_EQ(RegistryRows(dir, {"packages/web/src/app.ts", "packages/ui/src/button.tsx"}),
            "node_modules/lint-kit/skills/lint/SKILL.md | lint | public | lint-kit@1.4.0 "
            "| packages/web/**\n"
            "node_modules/lint-kit/skills/style.md | style | public | lint-kit@1.4.0 | "
            "packages/web/**\n"
            "node_modules/pdf-skills/skills/pdf/SKILL.md | pdf | public | "
            "pdf-skills@3.1.0 | packages/web/**\n" +
                ui +
                "private/release.md | Releasing ui | private | @acme/ui@0.3.0 | "
                "node_modules/@acme/ui/**, packages/ui/**\n" +
                ui +
                "public/components.md | Components | public | @acme/ui@0.3.0 | "
                "packages/web/**, packages/ui/**\n"
                "total 5\n");
  EXPECT_EQ(dir.Read("AGENTS.md"),
            "\n" + quindle::testing::kSectionHeader + kSkillsHeading +
                "`node_modules/@acme/ui/**`\n"
                "  - " +
                ui +
                "private/release.md — Releasing ui: How ui is released\n\n"
                "`packages/ui/**`\n"
                "  - " +
                ui + "private/release.md — Releasing ui: How ui is released\n" + "  - " + ui +
                "public/components.md — Components: Use the design system\n\n"
                "`packages/web/**`\n"
                "  - node_modules/lint-kit/skills/lint/SKILL.md — lint: Run the linter\n"
                "  - node_modules/lint-kit/skills/style.md — style: House style\n"
                "  - node_modules/pdf-skills/skills/pdf/SKILL.md — pdf: PDF forms\n"
                "  - " +
                ui +
                "public/components.md — Components: Use the design system\n\n"
                "### Available scopes\n\n"
                "  - node_modules/@acme/ui/**\n  - packages/ui/**\n  - packages/web/**\n\n"
                "### Available topics\n\n  documents\n\n"
                "### Packages with skills\n\n"
                "  @acme/ui (0.3.0) — 1 public, 1 private\n"
                "  lint-kit (1.4.0) — 2 public, 0 private\n"
                "  pdf-skills (3.1.0) — 1 public, 0 private\n\n"
                "<!-- quindle:end -->\n");
  // The design system's maintainers get its skills where they edit it.
  EXPECT_THAT(PathLookup(dir, "packages/ui/src/button.tsx"),
              ElementsAre(ui + "private/release.md", ui + "public/components.md"));
  EXPECT_THAT(PathLookup(dir, "src/index.ts"), ElementsAre());

  // The workspace member's export directories are validated as before; nothing below
  // node_modules is.
  EXPECT_EQ(ValidateErr(dir),
            "   quindle test validate   \n"
            "  ! packages/ui/quindle/public/components.md: missing test file\n"
            "\n0 error(s), 1 warning(s)\n");
  EXPECT_EQ(DoctorErr(dir),
            "   quindle doctor   \n"
            "  ✓ quindle.json loaded  version 4, 1 rules\n"
            "  ✓ registry             5 skills indexed\n"
            "  → topics               1 unique: [documents]\n"
            "  → package @acme/ui     0.3.0 — 1 public, 1 private\n"
            "  → package lint-kit     1.4.0 — 2 public, 0 private\n"
            "  → package pdf-skills   3.1.0 — 1 public, 0 private\n"
            "  ✓ test coverage        0 error(s), 1 warning(s)\n"
            "  ✓ AGENTS.md            present\n"
            "! 1 warning(s)\n"
            "  • test: packages/ui/quindle/public/components.md: missing test file\n");
}

// `import` vendors a skill with a test stub and says to refresh; the refresh then indexes it
// everywhere. A vendored skill that a rule lists takes the rule's scope instead.
TEST(SkillLayoutsE2E, VendoredSkillsAreIndexedUnlessARuleReachesThem) {
  TempDir dir;
  dir.Write("quindle.json", R"({"Version": 4, "Rules": [
      {"Scope": "src/**", "Skills": ["skills/app.md", "quindle/vendor/local/pinned.md"]}]})");
  dir.Write("skills/app.md", "---\nname: App\ndescription: The app\n---\n# App\n");
  dir.Write("skills/app.test.md", TestFor("app.md"));
  dir.Write("incoming/retry.md",
            "---\nname: Retry\ndescription: Retry with backoff\n---\n# Retry\n");
  dir.Write("incoming/pinned.md", "---\nname: Pinned\ndescription: Only for src\n---\n# Pinned\n");
  for (const char* file : {"incoming/retry.md", "incoming/pinned.md"}) {
    ProcessResult imported = RunQuindle({"import", file, "-q"}, dir.path());
    ASSERT_EQ(imported.status, 0) << imported.err;
  }
  dir.Write("quindle/vendor/example.com/skills/pdf/SKILL.md",
            "---\ndescription: PDF forms\n---\n# PDF\n");
  dir.Write("quindle/vendor/example.com/skills/pdf/references/forms.md", "# Supporting\n");

  ProcessResult refresh = Refresh(dir);
  EXPECT_EQ(refresh.status, 0);
  // The test stub of each imported file pairs with it (one scenario each); skills/app.test.md
  // is not listed, so it is not read.
  EXPECT_EQ(refresh.err,
            "   quindle refresh   \n✓ 4 skills, 2 test scenarios\n✓ AGENTS.md updated\n");
  EXPECT_EQ(RegistryRows(dir, {"README.md", "src/main.ts"}),
            "quindle/vendor/example.com/skills/pdf/SKILL.md | pdf | repo | @ | **\n"
            "quindle/vendor/local/pinned.md | Pinned | repo | @ | src/**\n"
            "quindle/vendor/local/retry.md | Retry | repo | @ | **\n"
            "skills/app.md | App | repo | @ | src/**\n"
            "total 4\n");
  EXPECT_THAT(PathLookup(dir, "README.md"),
              ElementsAre("quindle/vendor/example.com/skills/pdf/SKILL.md",
                          "quindle/vendor/local/retry.md"));
  EXPECT_EQ(dir.Read("AGENTS.md"),
            "\n" + quindle::testing::kSectionHeader + kSkillsHeading +
                "`**`\n"
                "  - quindle/vendor/example.com/skills/pdf/SKILL.md — pdf: PDF forms\n"
                "  - quindle/vendor/local/retry.md — Retry: Retry with backoff\n\n"
                "`src/**`\n"
                "  - quindle/vendor/local/pinned.md — Pinned: Only for src\n"
                "  - skills/app.md — App: The app\n\n"
                "### Available scopes\n\n  - **\n  - src/**\n\n"
                "<!-- quindle:end -->\n");
  // The vendor directory is validated like the skills it holds: the folder's SKILL.md has no
  // test file, its reference is no skill.
  EXPECT_EQ(ValidateErr(dir),
            "   quindle test validate   \n"
            "  ! quindle/vendor/example.com/skills/pdf/SKILL.md: Missing required field in "
            "frontmatter: name\n"
            "  ! quindle/vendor/example.com/skills/pdf/SKILL.md: missing test file\n"
            "\n0 error(s), 2 warning(s)\n");
}

// "./skills/a.md", "skills//a.md" and "skills/a.md" are one file: one row under the cleaned
// path, with the scope of each rule, and its test file, listed by two rules, stored once. A
// test file of a package reached through two boundaries is stored once as well.
TEST(SkillLayoutsE2E, OneFileIsOneSkillHoweverItIsSpelt) {
  TempDir dir;
  dir.Write("quindle.json", R"({"Version": 4, "Rules": [
      {"Scope": "**", "Skills": ["./skills/a.md", "skills/a.test.md"], "DependencyBoundary": "."},
      {"Scope": "src/**", "Skills": ["skills//a.md", "./skills/a.test.md"]},
      {"Scope": "docs/**", "Skills": ["skills/a.md"], "DependencyBoundary": "packages/web"}]})");
  dir.Write("skills/a.md", "---\nname: A\ndescription: The a skill\n---\n# A\n");
  dir.Write("skills/a.test.md", TestFor("a.md"));
  dir.Write("package.json", R"({"dependencies": {"ui-kit": "*"}})");
  dir.Write("packages/web/package.json", R"({"dependencies": {"ui-kit": "*"}})");
  dir.Write("node_modules/ui-kit/package.json", R"({"name": "ui-kit", "quindle": true})");
  dir.Write("node_modules/ui-kit/quindle/public/button.md",
            "---\nname: Button\ndescription: Buttons\n---\n# Button\n");
  dir.Write("node_modules/ui-kit/quindle/public/button.test.md", TestFor("button.md"));
  ProcessResult refresh = Refresh(dir);
  EXPECT_EQ(refresh.status, 0);
  EXPECT_EQ(refresh.err,
            "   quindle refresh   \n✓ 2 skills, 2 test scenarios\n✓ AGENTS.md updated\n");
  EXPECT_EQ(
      RegistryRows(dir, {"README.md"}),
      "node_modules/ui-kit/quindle/public/button.md | Button | public | ui-kit@ | **, docs/**\n"
      "skills/a.md | A | repo | @ | **, src/**, docs/**\n"
      "total 2\n");
  ProcessResult dry = RunQuindle({"refresh", "--dry-run", "--json"}, dir.path());
  EXPECT_THAT(dry.out, ::testing::HasSubstr("\"tests_added\": 2"));
}

}  // namespace
}  // namespace quindle
