#pragma once

#include <cstddef>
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

// Reads a whole regular file (links followed) of at most `max_bytes` bytes. Files that come
// from directories we do not control go through here, so anything else is refused instead of
// read: a FIFO would block the open and a link to /dev/zero would never end. Errors read like
// ReadFile's ("read <path>: not a regular file", "read <path>: file too large (over M bytes)")
// and a missing file keeps ENOENT.
Result<std::string> ReadRegularFile(const std::string& path, size_t max_bytes);

// Writes through a temporary file in the same directory and a rename, so a reader or a crash
// never sees half a file. An existing file keeps its permission bits; a symbolic link keeps
// pointing where it did and its target is replaced.
Result<void> WriteFileAtomic(const std::string& path, std::string_view data);

// Creates a new file (0644) with `data` unless an entry of that name exists: true when it was
// written, false when something was already there. The content appears whole or not at all,
// and an entry that appears meanwhile is never replaced.
Result<bool> WriteFileIfAbsent(const std::string& path, std::string_view data);

// Creates the directory and its missing parents with permission 0755.
Result<void> MkdirAll(const std::string& path);

Result<void> Remove(const std::string& path);  // a missing file is no error

// The names in a directory, sorted by byte order.
Result<std::vector<std::string>> ListDir(const std::string& dir);

// The working directory, or an error when it cannot be read.
Result<std::string> Getwd();

// Owns a file descriptor and closes it on every way out.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();
  int get() const { return fd_; }
  int release();

 private:
  int fd_;
};

// Writes all of `data`, retrying short writes; `path` names the file in the error.
Result<void> WriteAll(int fd, std::string_view data, const std::string& path);

}  // namespace quindle::fs
