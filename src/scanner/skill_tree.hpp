#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

// Where skills sit in a directory tree: loose Markdown files, and skill folders, each a
// directory holding a SKILL.md together with the supporting files (references, scripts,
// assets) that belong to that one skill.
namespace quindle::scanner {

inline constexpr std::string_view kSkillFileName = "SKILL.md";
inline constexpr std::string_view kSkillTestFileName = "SKILL.test.md";
// The Agent Skills validator accepts the lower-case name too.
inline constexpr std::string_view kLowerSkillFileName = "skill.md";
inline constexpr std::string_view kLowerSkillTestFileName = "skill.test.md";

// Whether a file of this name makes its directory a skill folder: SKILL.md or skill.md.
bool IsSkillFileName(std::string_view name);
// Whether a skill folder's walk gives a file of this name: its skill file or that file's test.
bool IsSkillFolderFile(std::string_view name);

// True when `dir` holds an entry named SKILL.md (or skill.md) that is a file (links followed).
bool IsSkillFolder(const std::string& dir);

// The skill folders directly inside `dir`, by full path in lexical order; links to
// directories are not followed. None when `dir` cannot be listed.
std::vector<std::string> SkillFoldersIn(const std::string& dir);

// Decides by its full path (as walked) whether a walk enters a directory below its start.
using DirFilter = std::function<bool(const std::string& dir)>;

// Visits, by full path, the Markdown files below `root` that can be skills or test files,
// depth first and in lexical order of names within each directory. A skill folder (`root`
// itself included) gives its SKILL.md and SKILL.test.md (skill.md and skill.test.md) and
// nothing else: every other file in and below it supports that skill. Elsewhere every entry
// whose name ends in ".md" is visited, and every subdirectory that `enter` accepts (all of
// them when it is empty) is walked. Links to directories are never entered, and a `root` that
// is not a directory gives nothing. Each directory costs one open and one listing, relative to
// its parent's descriptor; types come from the listing where it gives them. The first error
// of the file system ("open <dir>: ...") stops the walk and is returned.
Result<void> WalkSkillFiles(const std::string& root, const DirFilter& enter,
                            const std::function<void(const std::string& path)>& visit);

// A file a walk of the repository gives.
struct WalkedFile {
  std::string path;       // as walked, through the links it followed
  std::string canonical;  // the same file below the repository root without any link
  bool loose = false;     // a loose Markdown file, not the skill or test file of a skill folder
};

// A walk of the repository's own tree. Unlike WalkSkillFiles it follows links whose target's
// real path lies inside the repository (each linked directory entered once per walk, so link
// cycles end), and names in its warnings every link that leads outside, and every place where
// a path would exceed the system's limit, without walking there.
struct RepoWalk {
  std::string root;       // where the walk starts (may lead through links inside the repo)
  std::string canonical;  // `root` without links, below `repo_root`; empty: `root` itself
  std::string repo_root;  // the repository root as the caller spells it
  std::string real_root;  // its real path
  DirFilter enter = {};   // empty: every subdirectory
};

// Walks `walk` as WalkSkillFiles does; the warnings it met are returned.
Result<std::vector<Error>> WalkRepoSkillFiles(
    const RepoWalk& walk, const std::function<void(const WalkedFile& file)>& visit);

// The real path of `p` (links and "." / ".." resolved), or empty when it cannot be found.
std::string RealPath(const std::string& p);

// Whether the real path `real` lies inside the directory whose real path is `real_root`
// (the root itself included).
bool InsideReal(std::string_view real_root, std::string_view real);

// `real` (inside `real_root`) spelt below `repo_root`.
std::string Respell(const std::string& repo_root, std::string_view real_root,
                    std::string_view real);

// Decides by full path whether a skill or test file is checked and reported; an empty filter
// takes every file. Files it leaves out still count as partners, so a test file whose skill
// lies outside the filter is no orphan.
using FileFilter = std::function<bool(const std::string& path)>;

// One directory to check: which of its subdirectories the walk enters and which of its files
// are checked and reported. Files that `take` leaves out still count as partners. With a
// `repo_root`, the directory is walked as a part of that repository (see RepoWalk) and
// reports name files relative to it.
struct SkillDir {
  std::string path;
  // Files (by full path) that rules list by name: skills even without a frontmatter block.
  std::shared_ptr<const std::set<std::string>> listed = {};
  // Whether every loose Markdown file is a skill, as in the export directories of packages and
  // in quindle/vendor/; elsewhere one needs a frontmatter block.
  bool blockless_skills = false;
  DirFilter enter = {};  // empty: every subdirectory
  FileFilter take = {};  // empty: every skill and test file
  std::string canonical = {};
  std::string repo_root = {};
  std::string real_root = {};
};

}  // namespace quindle::scanner
