// A repository laid out the way rules and packages have always been written (skills listed one
// by one, packages exporting quindle/public and quindle/private, a package developed in the
// repository, test files beside their skills): every output the tool gives for it is pinned
// here in full, so that new ways of finding skills cannot change a byte of it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/registry_rows.hpp"
#include "tests/support/process.hpp"
#include "tests/support/section_text.hpp"
#include "tests/support/temp_dir.hpp"

namespace quindle {
namespace {

using quindle::testing::ProcessResult;
using quindle::testing::RegistryRows;
using quindle::testing::RunQuindle;
using quindle::testing::TempDir;

// Builds a small test file holding the header, one scenario, its prompt and one success criterion.
// The skill is named by its bare file name, not its path, so packages/web/skills/forms.md is
// passed as "forms.md".
std::string TestFor(const std::string& skill, const std::string& scenario) {
  return "# Tests: " + skill + "\n\n## Validation: " + scenario +
         "\nPrompt: Use it\nSuccess criteria:\n  - It works\n";
}

void MakeRepo(const TempDir& dir) {
  // skills/auth.md is listed by both rules, so it must come out under both scopes yet count as one
  // skill. The first rule also lists a test file, which must not be indexed as a skill, and a file
  // that MakeRepo does not write, which must only cause a warning.
  dir.Write("quindle.json", R"({"Version": 4, "Rules": [
      {"Scope": "**", "Skills": ["skills/auth.md", "skills/auth.test.md", "docs/guide.md",
                                 "skills/missing.md"], "DependencyBoundary": "."},
      {"Scope": "packages/web/**", "Skills": ["skills/auth.md", "packages/web/skills/forms.md",
                                              "packages/web/skills/forms.test.md"],
       "DependencyBoundary": "packages/web"}]})");
  dir.Write("skills/auth.md",
            "---\nname: Auth\ndescription: Login and sessions\ntopics: [auth]\ntags: [oauth]\n"
            "---\n# Auth\n");
  dir.Write("skills/auth.test.md", TestFor("auth.md", "Login"));
  // This file has no frontmatter and no test file, yet none of the expected outputs mentions it,
  // not even as a warning.
  dir.Write("skills/style.md", "# Style, not listed by any rule\n");
  dir.Write("docs/guide.md", "---\nname: Guide\n---\n# Guide\n");
  dir.Write("docs/notes/todo.md", "# Not a skill\n");
  dir.Write("packages/web/skills/forms.md",
            "---\nname: Forms\ndescription: Form widgets\ntopics: [ui]\n---\n# Forms\n");
  dir.Write("packages/web/skills/forms.test.md", TestFor("forms.md", "Submit"));
  // The two manifests differ on purpose. The root depends on ui-kit and lint-kit, packages/web on
  // ui-kit only, so through the DependencyBoundary of each rule button.md gets both scopes while
  // lint.md gets only "**".
  dir.Write("package.json", R"({"name": "app", "dependencies": {"ui-kit": "^1.0.0"},
                               "devDependencies": {"lint-kit": "*"}})");
  dir.Write("packages/web/package.json", R"({"name": "web", "dependencies": {"ui-kit": "*"}})");
  // The two forms of the "quindle" key are covered: true exports from the package's quindle/
  // directory, while an object with "path" exports from the directory it names, here docs/.
  dir.Write("node_modules/ui-kit/package.json",
            R"({"name": "ui-kit", "version": "1.2.0", "quindle": true})");
  dir.Write("node_modules/ui-kit/quindle/public/button.md",
            "---\nname: Button\ndescription: Buttons\ntopics: [ui]\n---\n# Button\n");
  dir.Write("node_modules/ui-kit/quindle/private/theme.md", "# Theme internals\n");
  dir.Write("node_modules/lint-kit/package.json",
            R"({"name": "lint-kit", "version": "0.1.0", "quindle": {"path": "docs"}})");
  dir.Write("node_modules/lint-kit/docs/public/lint.md", "---\nname: Lint\n---\nRun it.\n");
  dir.Write("node_modules/lint-kit/docs/public/lint.test.md", TestFor("lint.md", "Lint"));
  // A package developed here: its export directories are validated, not indexed.
  dir.Write("packages/lib/quindle/private/internal.md", "# Internal\n");
  // Without this file, validation would report internal.md as a second missing test. Its scenario
  // is not among the 3 that refresh counts, which come from auth, forms and lint.
  dir.Write("packages/lib/quindle/private/internal.test.md", TestFor("internal.md", "Use"));
}

// Skills are counted once however many scopes load them: guide, lint, theme, button, forms and
// auth make 6.
const std::string kRefreshErr =
    "   quindle refresh   \n"
    "Warnings:\n"
    "  • rule \"**\" lists skills/missing.md, but the file does not exist on disk\n"
    "✓ 6 skills, 3 test scenarios\n"
    "✓ AGENTS.md updated\n";

// MakeRepo writes no AGENTS.md, so this is the whole file. Scopes and the paths below them are
// sorted, and a skill loaded by two scopes is repeated under each. The text after a path shrinks
// with the frontmatter: name and description, name alone, or nothing for theme.md.
const std::string kAgents =
    "\n" + quindle::testing::kSectionHeader +
    "### Skills\n\n"
    "The skills available in this repository, grouped by the path scope that loads them:\n\n"
    "`**`\n"
    "  - docs/guide.md — Guide\n"
    "  - node_modules/lint-kit/docs/public/lint.md — Lint\n"
    "  - node_modules/ui-kit/quindle/public/button.md — Button: Buttons\n"
    "  - skills/auth.md — Auth: Login and sessions\n"
    "\n"
    "`node_modules/ui-kit/**`\n"
    "  - node_modules/ui-kit/quindle/private/theme.md\n"
    "\n"
    "`packages/web/**`\n"
    "  - node_modules/ui-kit/quindle/public/button.md — Button: Buttons\n"
    "  - packages/web/skills/forms.md — Forms: Form widgets\n"
    "  - skills/auth.md — Auth: Login and sessions\n"
    "\n"
    "### Available scopes\n\n"
    "  - **\n"
    "  - node_modules/ui-kit/**\n"
    "  - packages/web/**\n\n"
    "### Available topics\n\n"
    "  auth, ui\n\n"
    "### Available tags\n\n"
    "  oauth\n\n"
    "### Packages with skills\n\n"
    "  lint-kit (0.1.0) — 1 public, 0 private\n"
    "  ui-kit (1.2.0) — 1 public, 1 private\n\n"
    "<!-- quindle:end -->\n";

// A skill of the repository itself has no package name or version, which leaves a bare "@". The
// second field of theme.md is empty because the file has no name.
const std::string kRows =
    "docs/guide.md | Guide | repo | @ | **\n"
    "node_modules/lint-kit/docs/public/lint.md | Lint | public | lint-kit@0.1.0 | **\n"
    "node_modules/ui-kit/quindle/private/theme.md |  | private | ui-kit@1.2.0 | "
    "node_modules/ui-kit/**\n"
    "node_modules/ui-kit/quindle/public/button.md | Button | public | ui-kit@1.2.0 | **, "
    "packages/web/**\n"
    "packages/web/skills/forms.md | Forms | repo | @ | packages/web/**\n"
    "skills/auth.md | Auth | repo | @ | **, packages/web/**\n"
    "total 6\n";

// Only guide.md lacks a test here. button.md and theme.md have none either, but skills of
// installed packages are not validated.
const std::string kValidateErr =
    "   quindle test validate   \n"
    "  ! docs/guide.md: missing test file\n"
    "\n0 error(s), 1 warning(s)\n";

// The 3 skills with incomplete frontmatter are guide.md and lint.md, which lack a description, and
// theme.md, which lacks both keys. That line and the missing test are the 2 warnings.
const std::string kDoctorErr =
    "   quindle doctor   \n"
    "  ✓ quindle.json loaded  version 4, 2 rules\n"
    "  ✓ registry             6 skills indexed\n"
    "  → topics               2 unique: [auth ui]\n"
    "  → tags                 1 unique: [oauth]\n"
    "  → package lint-kit     0.1.0 — 1 public, 0 private\n"
    "  → package ui-kit       1.2.0 — 1 public, 1 private\n"
    "  ✓ test coverage        0 error(s), 1 warning(s)\n"
    "  ✓ AGENTS.md            present\n"
    "! 2 warning(s)\n"
    "  • 3 skill(s) missing 'name' or 'description' frontmatter — add them to improve --search "
    "discoverability\n"
    "  • test: docs/guide.md: missing test file\n";

TEST(StableLayoutE2E, EveryOutputStaysAsItWas) {
  TempDir dir;
  MakeRepo(dir);
  // Refresh has to run first: it writes the AGENTS.md and the registry that the later checks and
  // doctor look at.
  ProcessResult refresh = RunQuindle({"refresh", "--mode", "dev"}, dir.path());
  EXPECT_EQ(refresh.status, 0);
  EXPECT_EQ(refresh.out, "");
  EXPECT_EQ(refresh.err, kRefreshErr);
  EXPECT_EQ(dir.Read("AGENTS.md"), kAgents);
  EXPECT_EQ(
      RegistryRows(dir, {"packages/web/src/app.ts", "README.md", "node_modules/ui-kit/index.js"}),
      kRows);

  // A missing test is only a warning, so the command still exits with 0.
  ProcessResult validate = RunQuindle({"test", "validate"}, dir.path());
  EXPECT_EQ(validate.status, 0);
  EXPECT_EQ(validate.out, "");
  EXPECT_EQ(validate.err, kValidateErr);

  ProcessResult doctor = RunQuindle({"doctor"}, dir.path());
  EXPECT_EQ(doctor.status, 0);
  EXPECT_EQ(doctor.out, "");
  EXPECT_EQ(doctor.err, kDoctorErr);
}

}  // namespace
}  // namespace quindle
