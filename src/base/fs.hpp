#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

// File-system helpers. Paths are plain "/"-separated strings; errors read like
// "open skills/a.md: no such file or directory" and carry the errno in Error::code.
namespace quindle::fs {

// An error for a failed system call: "<op> <path>: <reason>", reason in lower case.
Error SysError(std::string_view op, std::string_view path, int err);
bool IsNotExist(const Error& e);

enum class Kind { kMissing, kFile, kDir, kOther };

// What a path is, following symbolic links. kMissing also when the lookup fails for another
// reason; use StatError to tell those apart.
Kind StatKind(const std::string& path);
// Like StatKind, but a symbolic link is reported as kOther without being followed.
Kind LstatKind(const std::string& path);
// Empty when the path can be looked up (following links), else the lookup's error.
Result<void> Stat(const std::string& path);
bool Exists(const std::string& path);  // a status query succeeds, whatever kind of entry
bool IsDir(const std::string& path);
bool IsFile(const std::string& path);  // exists and is not a directory

Result<std::string> ReadFile(const std::string& path);

// Writes the whole file in place with permission `mode` (existing files keep theirs).
Result<void> WriteFile(const std::string& path, std::string_view data, unsigned mode = 0644);

// Writes through a temporary file in the same directory and a rename, so a reader or a crash
// never sees half a file. An existing file keeps its permission bits; a symbolic link keeps
// pointing where it did and its target is replaced.
Result<void> WriteFileAtomic(const std::string& path, std::string_view data);

// Creates the directory and its missing parents with permission 0755.
Result<void> MkdirAll(const std::string& path);

Result<void> Remove(const std::string& path);  // a missing file is no error

// The names in a directory, sorted by byte order.
Result<std::vector<std::string>> ListDir(const std::string& dir);

struct WalkEntry {
  std::string path;  // the root joined with the entry's relative path
  bool is_dir = false;
};

// Visits `root` and everything below it, entries of each directory in lexical order of their
// names. Links to directories are reported as entries but never entered. The first error
// (from the file system or from `visit`) stops the walk and is returned.
Result<void> Walk(const std::string& root, const std::function<Result<void>(const WalkEntry&)>& visit);

// The working directory, or an error when it cannot be read.
Result<std::string> Getwd();

}  // namespace quindle::fs
