#include "scanner/plan.hpp"

#include <string>
#include <utility>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "frontmatter/frontmatter.hpp"
#include "scanner/scanner.hpp"
#include "scanner/skill_tree.hpp"

namespace quindle::scanner {

bool IsTestPath(std::string_view rel_path) {
  return rel_path.ends_with(skilltest::kTestSuffix);
}

std::string TestedPath(std::string_view test_rel_path) {
  test_rel_path.remove_suffix(skilltest::kTestSuffix.size());
  return std::string(test_rel_path) + ".md";
}

const Provenance& RepoProvenance() {
  static const Provenance kRepo{"", "", Visibility::kRepo, SourceType::kRepo, "", "", ""};
  return kRepo;
}

ReadOutcome ReadPlannedFile(const ScanPlan::File& file) {
  Result<std::string> content = fs::ReadRegularFile(file.abs_path, kMaxSkillFileBytes);
  if (!content) {
    if (fs::IsNotExist(content.error())) return std::nullopt;
    return Forward(content);
  }
  // Markdown never holds NUL bytes; a file that does is binary data with a .md name, and
  // storing it would only put garbage in front of agents.
  if (content->find('\0') != std::string::npos) return Fail("binary file (contains NUL bytes)");
  if (file.needs_block && !HasFrontmatterBlock(*content)) return std::nullopt;
  frontmatter::ParseOutcome parsed = frontmatter::Parse(*content);
  if (parsed.error) return std::unexpected(parsed.error->Wrap("parsing frontmatter"));
  SkillContent read;
  read.frontmatter = std::move(parsed.parsed.fm);
  read.body = std::move(parsed.parsed.body);
  // An Agent Skills folder is named after its directory; its SKILL.md often says so only there.
  if (read.frontmatter.name.empty() && IsSkillFileName(path::Base(file.abs_path))) {
    read.frontmatter.name = path::Base(path::Dir(file.abs_path));
  }
  // A refresh stores the scenarios of test files; taking them from this text spares it a
  // second read.
  if (file.is_test)
    read.scenarios = skilltest::ParseTestText(file.abs_path, *content).file.scenarios;
  return read;
}

bool HasFrontmatterBlock(std::string_view content) {
  return frontmatter::FindBlock(content).has_value();
}

std::vector<std::string> PassedOverFiles(const ScanPlan& plan) {
  std::vector<std::string> out;
  for (const ScanPlan::File& f : plan.files) {
    if (!f.needs_block) continue;
    auto content = fs::ReadRegularFile(f.abs_path, kMaxSkillFileBytes);
    if (content && !HasFrontmatterBlock(*content)) out.push_back(f.rel_path);
  }
  return out;
}

std::vector<Error> ScanProblems(const ScanPlan& plan,
                                const std::function<const Error*(size_t file)>& read_error) {
  std::vector<Error> problems;
  for (const ScanPlan::Report& report : plan.reports) {
    if (report.kind == ScanPlan::Report::Kind::kProblem) {
      problems.push_back(plan.problems[report.index]);
      continue;
    }
    const bool repo = report.kind == ScanPlan::Report::Kind::kRepoRead;
    const size_t file = repo ? report.index : plan.deps[report.index].file;
    const Error* error = read_error(file);
    if (error == nullptr) continue;
    const ScanPlan::File& f = plan.files[file];
    problems.push_back(error->Wrap(repo ? "repo skill " + report.label.value_or(f.rel_path)
                                        : "reading " + f.abs_path));
  }
  return problems;
}

}  // namespace quindle::scanner
