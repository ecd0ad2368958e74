#pragma once

// Helpers shared by the scanner's unit tests: rules, scans of a temporary repository and the
// parts of a result that tests compare.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanner/scanner.hpp"
#include "tests/support/temp_dir.hpp"

namespace quindle::scanner::test_util {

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
  auto r = Scanner::New(repo.path(), cfg, include_dev).Scan();
  EXPECT_TRUE(r);
  return r ? *r : ScanResult{};
}

}  // namespace quindle::scanner::test_util
