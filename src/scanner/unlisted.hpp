#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/result.hpp"
#include "config/config.hpp"

// Skill files that sit beside the files a rule lists but that no rule reaches: added later
// where the first skill was put, and never indexed.
namespace quindle::scanner {

// The directories that rules draw single files from, each once, in the order first met, with
// the first listing from it.
class DrawnDirs {
 public:
  // Notes that rule `rule` lists the file `rel` (repository-relative, "/" form, cleaned).
  void Note(size_t rule, std::string_view rel);

  struct Dir {
    std::string rel;
    size_t rule = 0;
    std::string listed;  // the file the rule lists there
  };
  const std::vector<Dir>& dirs() const { return dirs_; }

  // Notes that a rule lists `rel`, which does not exist (a dangling link): it is listed all the
  // same, and the scan reports it as missing.
  void NoteMissing(std::string rel) { missing_.insert(std::move(rel)); }
  bool Missing(const std::string& rel) const { return missing_.contains(rel); }

 private:
  std::unordered_set<std::string> missing_;
  std::vector<Dir> dirs_;
  std::unordered_set<std::string> known_;
  std::string last_;  // the directory of the last note: rules list a directory's files in a run
};

// One warning per skill file below the drawn directories (as a directory entry for each would
// find them) that `reached` says no rule reaches, naming the file and how to list it; past a
// few per directory, one line counts the rest. The root directory is not searched.
std::vector<Error> UnlistedSkills(const std::string& repo_root, const config::Config& config,
                                  const DrawnDirs& drawn,
                                  const std::function<bool(const std::string& rel)>& reached);

}  // namespace quindle::scanner
