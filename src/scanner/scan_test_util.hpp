#pragma once

// Helpers shared by the scanner's unit tests and the tests above it: rules, a whole scan of a
// temporary repository read the plain way (every planned file in order, on this thread), and
// the parts of a result that tests compare.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "scanner/scanner.hpp"
#include "tests/support/temp_dir.hpp"

namespace quindle::scanner {

// One scanned skill file with where it came from.
struct SkillFile {
  std::string abs_path;
  std::string rel_path;
  std::string package_name;
  std::string package_version;
  std::string visibility;
  std::string source_type;
  frontmatter::Frontmatter frontmatter;
  std::string body;
  bool is_test = false;
  std::string test_for;
  std::string dependency_boundary;
  std::string package_root;
  std::string workspace_dir;
  std::vector<size_t> rules;
  bool vendored = false;
};

struct ScanResult {
  std::vector<SkillFile> repo_skills;
  std::vector<SkillFile> dep_skills;
  std::vector<Error> errors;
  std::vector<MemberBoundary> members;
};

namespace test_util {

inline SkillFile MakeSkillFile(const ScanPlan::File& file, const Provenance& provenance,
                               const SkillContent& content) {
  SkillFile skill;
  skill.abs_path = file.abs_path;
  skill.rel_path = file.rel_path;
  skill.package_name = provenance.package_name;
  skill.package_version = provenance.package_version;
  skill.visibility = Name(provenance.visibility);
  skill.source_type = Name(provenance.source_type);
  skill.frontmatter = content.frontmatter;
  skill.body = content.body;
  skill.is_test = file.is_test;
  if (file.is_test) skill.test_for = TestedPath(file.rel_path);
  skill.dependency_boundary = provenance.dependency_boundary;
  skill.package_root = provenance.package_root;
  skill.workspace_dir = provenance.workspace_dir;
  return skill;
}

// The whole scan: every planned file read in order, one skill per planned skill whose file was
// read (a file met through several boundaries once per meeting), and the problems in order.
inline Result<ScanResult> ScanAll(const Scanner& scanner) {
  const ScanPlan plan = scanner.Plan();
  std::vector<ReadOutcome> outcomes;
  for (const ScanPlan::File& file : plan.files) outcomes.push_back(ReadPlannedFile(file));
  ScanResult result;
  result.members = plan.members;
  result.errors = ScanProblems(plan, [&](size_t file) -> const Error* {
    return outcomes[file] ? nullptr : &outcomes[file].error();
  });
  for (const ScanPlan::RepoSkill& r : plan.repo) {
    const ReadOutcome& read = outcomes[r.file];
    if (!read || !*read) continue;
    SkillFile skill = MakeSkillFile(plan.files[r.file], RepoProvenance(), **read);
    skill.rules = r.rules;
    skill.vendored = r.vendored;
    result.repo_skills.push_back(std::move(skill));
  }
  for (const ScanPlan::DepSkill& d : plan.deps) {
    const ReadOutcome& read = outcomes[d.file];
    if (!read || !*read) continue;
    result.dep_skills.push_back(
        MakeSkillFile(plan.files[d.file], plan.provenances[d.provenance], **read));
  }
  return result;
}

inline config::Rule MakeRule(std::string scope, std::vector<std::string> skills,
                             std::string boundary = "") {
  return config::Rule{std::move(scope), std::move(skills), std::move(boundary)};
}

inline std::vector<std::string> Messages(const std::vector<Error>& errors) {
  std::vector<std::string> out;
  for (const Error& e : errors) out.push_back(e.message);
  return out;
}

inline std::vector<std::string> RelPaths(const std::vector<SkillFile>& skills) {
  std::vector<std::string> out;
  for (const SkillFile& s : skills) out.push_back(s.rel_path);
  return out;
}

// Scans `repo` with the given rules; a failed scan fails the test and gives an empty result.
inline ScanResult ScanOf(const quindle::testing::TempDir& repo, std::vector<config::Rule> rules,
                         bool include_dev = false) {
  config::Config cfg;
  cfg.rules = std::move(rules);
  auto r = ScanAll(Scanner::New(repo.path(), cfg, include_dev));
  EXPECT_TRUE(r);
  return r ? *r : ScanResult{};
}

}  // namespace test_util
}  // namespace quindle::scanner
