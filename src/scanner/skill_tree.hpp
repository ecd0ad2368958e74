#pragma once

#include <functional>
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

// True when `dir` holds an entry named SKILL.md that is a file (links followed).
bool IsSkillFolder(const std::string& dir);

// The skill folders directly inside `dir`, by full path in lexical order; links to
// directories are not followed. None when `dir` cannot be listed.
std::vector<std::string> SkillFoldersIn(const std::string& dir);

// Decides by its full path whether a walk enters a directory below its start.
using DirFilter = std::function<bool(const std::string& dir)>;

// Visits, by full path, the Markdown files below `root` that can be skills or test files,
// depth first and in lexical order of names within each directory. A skill folder (`root`
// itself included) gives its SKILL.md and SKILL.test.md and nothing else: every other file in
// and below it supports that skill. Elsewhere every entry whose name ends in ".md" is visited,
// and every subdirectory that `enter` accepts (all of them when it is empty) is walked. Links
// to directories are never entered, and a `root` that is not a directory gives nothing. The
// first error of the file system ("open <dir>: ...", "lstat <path>: ...") stops the walk and
// is returned.
Result<void> WalkSkillFiles(const std::string& root, const DirFilter& enter,
                            const std::function<void(const std::string& path)>& visit);

// Decides by full path whether a skill or test file is checked and reported; an empty filter
// takes every file. Files it leaves out still count as partners, so a test file whose skill
// lies outside the filter is no orphan.
using FileFilter = std::function<bool(const std::string& path)>;

// One directory to check: which of its subdirectories the walk enters and which of its files
// are checked and reported. Files that `take` leaves out still count as partners.
struct SkillDir {
  std::string path;
  DirFilter enter = {};  // empty: every subdirectory
  FileFilter take = {};  // empty: every skill and test file
};

}  // namespace quindle::scanner
