#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "scanner/skill_tree.hpp"

// What one entry of a rule's Skills names, and the files it stands for. The scan and the
// validation of test files both go through here, so they always agree on what an entry means.
namespace quindle::scanner {

enum class EntryKind {
  kFile,       // an existing entry that is read as listed (the repository root itself too)
  kDirectory,  // a directory of the repository: every skill below it
  kPattern,    // a glob over repository-relative paths: the skill files it matches
  kLinkedDir,  // a link to a directory, which walks never follow
  kMissing,    // nothing of that name exists, and it is no valid pattern either
  kOutside,    // it climbs out of the repository
};

struct RuleEntry {
  EntryKind kind = EntryKind::kMissing;
  // The entry cleaned and taken below the root ("./a//b.md" and "/a/b.md" are "a/b.md", the
  // root itself is "."), in "/" form; empty for kOutside.
  std::string rel;
  // The entry joined to the root, as its existence was checked; empty for kOutside.
  std::string abs;
  // kDirectory and kPattern: where the entry's files are found. `path` is the directory (for
  // a pattern its fixed leading directories, the root when there are none), `enter` passes
  // over node_modules, dot-directories the entry does not name and, for a pattern, the
  // directories that cannot hold a match, and `take` keeps a pattern's matches and the test
  // files beside them.
  SkillDir walk;
};

// Classifies one entry for the repository at `repo_root`: an existing directory (other than
// the root) is a directory entry; any other existing entry is a file; an entry with glob
// characters ("*", "?", "[", "{") that does not exist and compiles is a pattern.
RuleEntry ClassifyEntry(const std::string& repo_root, std::string_view entry);

// The files a directory or pattern entry stands for, as repository-relative "/" paths in byte
// order: the Markdown files its walk gives (see WalkSkillFiles) that `take` keeps.
// Fails with the walk's first error.
Result<std::vector<std::string>> ExpandEntry(const std::string& repo_root, const RuleEntry& entry);

// path::Join(root, rel), without its general cleaning when neither part needs any: the scan
// joins every listed skill to the root, and a repository lists thousands.
std::string JoinToRoot(const std::string& root, std::string_view rel);

// Whether a walk of rule entries passes over a directory of this name unless the entry names
// it: node_modules and dot-directories.
bool SkippedByDefault(std::string_view name);

}  // namespace quindle::scanner
