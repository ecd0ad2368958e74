#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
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
  kLinkedDir,  // a directory reached through a link that leads outside the repository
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
  // over node_modules, version-control folders and .quindle unless the entry names them and,
  // for a pattern, the directories that cannot hold a match, and `take` keeps a pattern's
  // matches and the test files beside them. The walk is one of the repository (RepoWalk).
  SkillDir walk;
  // kLinkedDir: the real path the link leads to.
  std::string link_target;
};

// One file an entry stands for.
struct EntryFile {
  std::string rel;     // repository-relative, without links, as found (backslashes kept)
  bool loose = false;  // a loose Markdown file rather than a skill folder's own
};

struct ExpandedEntry {
  std::vector<EntryFile> files;  // by rel, each once
  std::vector<Error> warnings;   // links leading outside, paths too long
};

// Classifies one entry for the repository at `repo_root`: an existing directory (other than
// the root) is a directory entry, also through links that stay inside the repository; any
// other existing entry is a file; an entry with glob characters ("*", "?", "[", "{") whose
// lookup fails, however it fails, and that compiles is a pattern. A directory or pattern
// entry whose directory lies, through a link, outside the repository is kLinkedDir.
//
// A listed file whose directory lies, through a link, outside the repository is kLinkedDir as
// well. Finding that out costs a status query per directory: `dirs`, when given, remembers the
// real paths of the directories already looked up.
struct DirLookups {
  std::string real_root;
  std::unordered_map<std::string, std::string> real;  // directory -> real path, "" if none
};
RuleEntry ClassifyEntry(const std::string& repo_root, std::string_view entry,
                        DirLookups* dirs = nullptr);

// The files a directory or pattern entry stands for, in byte order of their paths: the
// Markdown files its walk gives (see WalkRepoSkillFiles) that `take` keeps, each once, under
// its path without links. Fails with the walk's first error.
Result<ExpandedEntry> ExpandEntry(const std::string& repo_root, const RuleEntry& entry);

// path::Join(root, rel), without its general cleaning when neither part needs any: the scan
// joins every listed skill to the root, and a repository lists thousands.
std::string JoinToRoot(const std::string& root, std::string_view rel);

// Whether a walk of rule entries passes over a directory of this name unless the entry names
// it: node_modules, version-control folders (.git, .hg, .svn) and .quindle.
bool SkippedByDefault(std::string_view name);

}  // namespace quindle::scanner
