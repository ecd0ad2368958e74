#pragma once

#include <map>
#include <string>
#include <vector>

#include "config/config.hpp"
#include "scanner/types.hpp"

namespace quindle::linker {

// A scanned skill with the path scopes in which it applies, in the order first linked.
struct LinkedSkill : scanner::SkillFile {
  std::vector<std::string> scopes;
};

class Linker {
 public:
  static Linker New(std::string repo_root, config::Config config);

  // Repository skills then dependency skills, each group de-duplicated by path and given its
  // scopes. Cannot fail.
  std::vector<LinkedSkill> Link(const scanner::ScanResult& result) const;

 private:
  Linker(std::string repo_root, config::Config config);

  std::string repo_root_;
  config::Config config_;
};

}  // namespace quindle::linker
