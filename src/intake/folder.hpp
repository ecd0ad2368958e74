#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

// A skill folder held in memory between fetching and writing: every file with its path
// inside the folder and whether it is executable.
namespace quindle::intake {

struct FolderFile {
  std::string path;  // relative, "/"-separated, checked by CheckRelPath
  std::string content;
  bool executable = false;
};

// Sorted by path, each path once.
using Folder = std::vector<FolderFile>;

// Bounds on what one skill folder may hold, so that a hostile source (a decompression bomb,
// a repository of a million files) cannot fill the disk or the memory.
inline constexpr size_t kMaxFolderBytes = size_t{64} * 1024 * 1024;
inline constexpr size_t kMaxFolderFiles = 5000;

// The file name that makes a folder one Agent Skills skill.
inline constexpr std::string_view kSkillFile = "SKILL.md";

// Fails unless `path` is a plain relative path that stays inside its folder: not empty, not
// absolute, no "." or ".." segment, no empty segment, no backslash or control character.
Result<void> CheckRelPath(std::string_view path);

// Fails unless `name` can name a folder of its own: one path segment, not "." or "..".
Result<void> CheckFolderName(std::string_view name);

// Sorts the files, refuses a path given twice or a path that is also another file's folder,
// and enforces the bounds above.
Result<void> Normalize(Folder& folder);

// Every regular file below `dir` (its .git excluded), read with its executable bit. A link or
// any other kind of entry is refused: a vendored folder holds files only.
Result<Folder> ReadFolder(const std::string& dir);

// Whether the file is binary data rather than text to review: a NUL byte or invalid UTF-8.
bool IsBinary(std::string_view content);

// Writes `folder` as the directory `dest`, all or nothing: the files are staged in a new
// directory beside `dest` and renamed into place, replacing what was there only once every
// file is written. Missing parents are created.
Result<void> WriteFolderAtomic(const std::string& dest, const Folder& folder);

// `files` with the test files (".test.md") that `dir` holds and `files` lacks added: the user's
// own tests survive a folder being written anew.
Folder WithLocalTests(const std::string& dir, Folder files);

// Removes a directory and everything in it; a missing one is no error.
Result<void> RemoveTree(const std::string& dir);

}  // namespace quindle::intake
