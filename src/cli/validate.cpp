/*
 * Checks the skill test files of a repository and reports the issues as JSON or as marked lines
 * with totals. RunValidate loads the config, derives the skill directories from it, builds an
 * optional scope filter and hands both to the scanner. AddTestCommand only binds the options and
 * stores the action, so nothing is checked during parsing.
 */
#include "cli/validate.hpp"

#include "base/path.hpp"
#include "base/scope.hpp"
#include "cli/command.hpp"
#include "cli/repo_root.hpp"
#include "config/config.hpp"
#include "scanner/skill_dirs.hpp"
#include "skilltest/test_file.hpp"

namespace quindle::cli {

namespace {

struct ValidateOptions {
  bool check = false;
  std::string scope;
};

json::Json IssuesJson(const std::vector<skilltest::Issue>& issues) {
  // No issues gives JSON null rather than an empty array, so consumers must accept both null and a
  // list.
  if (issues.empty()) return nullptr;
  json::Json list = json::Json::array();
  for (const skilltest::Issue& i : issues) {
    json::Json item = json::Json::object();
    item["file"] = i.file;
    item["level"] = skilltest::LevelName(i.level);
    item["message"] = i.message;
    list.push_back(std::move(item));
  }
  return list;
}

Result<void> RunValidate(const ValidateOptions& opts, Output& out) {
  const std::string root = RepoRoot();
  auto config = config::Load(root);
  if (!config) return Forward(config);
  const std::vector<scanner::SkillDir> dirs = scanner::CollectSkillDirs(root, *config);
  if (dirs.empty()) {
    // A JSON reader gets no document and no chatter: JSON mode keeps standard error quiet.
    if (!out.json()) {
      out.Status(out.Render(Style::kDim, "No skill directories found to validate.") + "\n");
    }
    // Having nothing to validate is a success, even with --check.
    return {};
  }
  // A scope restricts the files that take part to those whose repository-relative path it
  // covers, with the same matcher as skill scopes.
  scanner::FileFilter filter;
  if (!opts.scope.empty()) {
    // `root` may be captured by reference because the filter does not outlive this function. The
    // captured `scope` does not hide the namespace in scope::GlobMatchPath, since name lookup
    // before :: ignores variables.
    filter = [&root, scope = opts.scope](const std::string& file) {
      auto rel = path::Rel(root, file);
      // A file that cannot be expressed relative to the root is left out.
      return rel && scope::GlobMatchPath(scope, *rel);
    };
  }
  auto issues = scanner::ValidateAll(dirs, filter);
  if (!issues) return Wrapped(issues, "validation error");
  if (out.json()) return out.PrintJson(IssuesJson(*issues));

  out.Status(out.Banner("test validate") + "\n");
  int errors = 0, warnings = 0;
  for (const skilltest::Issue& i : *issues) {
    const bool error = i.level == skilltest::Level::kError;
    // The conditional yields one of the two counters itself, not a copy, so the increment lands in
    // it. Any level other than kError counts as a warning.
    ++(error ? errors : warnings);
    const std::string mark = error ? out.Cross() : out.Bang();
    out.Status("  " + mark + " " + i.file + ": " + i.message + "\n");
  }
  out.Status("\n" + std::to_string(errors) + " error(s), " + std::to_string(warnings) +
             " warning(s)\n");
  // Warnings alone do not fail the command, however many there are.
  if (opts.check && errors > 0) return Fail(std::to_string(errors) + " validation error(s) found");
  return {};
}

}  // namespace

void AddTestCommand(CLI::App& app, Action& chosen) {
  CLI::App* test = NewCommand(app, {"test", "Test and validate skills", ""});
  // Shared with the stored action, which reads the options after this function has returned.
  auto opts = std::make_shared<ValidateOptions>();
  auto args = std::make_shared<std::vector<std::string>>();
  CLI::App* cmd = NewCommand(
      *test,
      {"validate", "Validate structural integrity of skill test files",
       "Validate that all test files are well-formed and paired with skill files.\n\n"
       "Checks:\n"
       "  - Every .md skill has a corresponding .test.md\n"
       "  - Every .test.md has a corresponding .md skill (no orphans)\n"
       "  - Test files parse correctly (H1 header, Validation sections, Prompt, Success criteria)\n"
       "  - Cross-referenced Skills: entries point to files that exist\n\n"
       "Use --check to exit with a non-zero code on any error (for CI)."},
      args);
  cmd->add_flag("--check", opts->check, "Exit with non-zero code on errors (for CI)");
  cmd->add_option("--scope", opts->scope, "Validate only files relevant to this scope glob");
  cmd->callback(
      [opts, &chosen] { chosen = [opts](Output& out) { return RunValidate(*opts, out); }; });
}

}  // namespace quindle::cli
