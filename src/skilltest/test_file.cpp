#include "skilltest/test_file.hpp"

#include <optional>
#include <utility>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/text.hpp"

namespace quindle::skilltest {

std::string_view LevelName(Level level) {
  return level == Level::kError ? "error" : "warning";
}

namespace {

constexpr std::string_view kH1 = "# Tests: ";
constexpr std::string_view kScenario = "## Validation: ";
constexpr std::string_view kPrompt = "Prompt: ";
constexpr std::string_view kSkills = "Skills: ";
constexpr std::string_view kCriteriaHeading = "Success criteria:";
constexpr std::string_view kCriterion = "  - ";
constexpr std::string_view kSkillSuffix = ".md";

Issue MakeIssue(std::string file, std::string message, Level level) {
  return Issue{std::move(file), std::move(message), level};
}

// Applies one line inside a scenario. The heading line of the criteria only introduces the
// list; criteria lines count wherever they stand in the scenario.
void ApplyScenarioLine(std::string_view line, TestScenario& scenario) {
  if (line.starts_with(kPrompt)) {
    scenario.prompt = std::string(line.substr(kPrompt.size()));
  } else if (line.starts_with(kSkills)) {
    for (std::string& skill : text::SplitList(line.substr(kSkills.size()))) {
      scenario.extra_skills.push_back(std::move(skill));
    }
  } else if (line.starts_with(kCriteriaHeading)) {
    // Nothing to keep.
  } else if (line.starts_with(kCriterion)) {
    scenario.criteria.emplace_back(line.substr(kCriterion.size()));
  }
}

// The skill file a test file is named after: "foo.test.md" tests "foo.md".
std::string ExpectedSkillRef(const std::string& base) {
  std::string_view stem = base;
  if (stem.ends_with(kTestSuffix)) stem.remove_suffix(kTestSuffix.size());
  return std::string(stem) + std::string(kSkillSuffix);
}

// Parses the lines of a test file; the issues carry `label` as their file.
ParsedTestFile ParseContent(const std::string& path, std::string_view content,
                            const std::string& label) {
  ParsedTestFile out;
  out.file.path = path;
  std::optional<TestScenario> current;
  auto close = [&] {
    if (!current) return;
    if (ValidateScenario(*current, label, out.issues)) {
      out.file.scenarios.push_back(std::move(*current));
    }
    current.reset();
  };
  for (const std::string& line : text::Split(content, '\n')) {
    std::string_view l = line;
    if (l.starts_with(kH1)) {
      out.file.skill_ref = std::string(l.substr(kH1.size()));
    } else if (l.starts_with(kScenario)) {
      close();
      current = TestScenario{};
      current->name = std::string(l.substr(kScenario.size()));
    } else if (current) {
      ApplyScenarioLine(l, *current);
    }
  }
  close();
  if (out.file.skill_ref.empty()) {
    out.issues.push_back(MakeIssue(label, "missing H1 'Tests: <filename>' header", Level::kError));
  } else if (std::string want = ExpectedSkillRef(label); out.file.skill_ref != want) {
    out.issues.push_back(MakeIssue(
        label,
        "H1 references " + text::Quote(out.file.skill_ref) + " but file tests " + text::Quote(want),
        Level::kError));
  }
  if (!out.file.skill_ref.empty() && out.file.scenarios.empty()) {
    out.issues.push_back(MakeIssue(label, "no validation scenarios found", Level::kWarning));
  }
  return out;
}

// The path of `p` below `dir` for issue records; the walk only yields paths below `dir`, so
// the fallback never shows in practice.
}  // namespace

Result<ParsedTestFile> ParseTestFile(const std::string& path) {
  auto content = fs::ReadRegularFile(path, kMaxTestFileBytes);
  if (!content) return Forward(content);
  return ParseTestText(path, *content);
}

ParsedTestFile ParseTestText(const std::string& path, std::string_view content) {
  return ParseContent(path, content, path::Base(path));
}

bool ValidateScenario(const TestScenario& scenario, const std::string& label,
                      std::vector<Issue>& issues) {
  bool valid = true;
  auto problem = [&](std::string_view what) {
    issues.push_back(
        MakeIssue(label, "scenario '" + scenario.name + "': " + std::string(what), Level::kError));
    valid = false;
  };
  if (scenario.prompt.empty()) problem("missing Prompt:");
  if (scenario.criteria.empty()) problem("missing Success criteria:");
  return valid;
}

}  // namespace quindle::skilltest
