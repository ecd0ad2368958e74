#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

// Temporary files that stand in for a file until a rename or link puts them in its place.
// Such a file is removed on every way out of the process that we can see: a failed write, a
// finished one, and SIGINT, SIGTERM or SIGHUP while it exists. Only a process killed outright
// (SIGKILL, a crash, a power cut) leaves one behind; the next write to the same place removes it.
namespace quindle::fs {

class TempFile {
 public:
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  // Removes the file unless Renamed() was called; forgets it either way.
  ~TempFile();

  // Creates "<dir>/<prefix>XXXXXX" like mkstemp (mode 0600, open for writing), holds a lock on
  // it for as long as this object lives, so RemoveStaleTempFiles in another process leaves it
  // alone, and registers it for removal by the signal handler. Fails with "open <path>: ...".
  Result<void> Create(const std::string& dir, std::string_view prefix);

  const std::string& path() const { return path_; }
  int fd() const { return fd_; }
  // Closes the descriptor written through, with its error ("close <path>: ..."); the lock
  // stays until the object ends.
  Result<void> Close();
  // The file now lives under another name: nothing to remove at the end.
  void Renamed() { renamed_ = true; }

 private:
  std::string path_;
  int fd_ = -1;
  int lock_fd_ = -1;
  int slot_ = -1;
  bool renamed_ = false;
};

// Removes the files "<dir>/<prefix>XXXXXX" that a killed process left behind: regular files
// that no process holds locked and that are older than a few seconds (so one that another
// process has just created and not yet locked is spared). Best effort: errors are ignored.
void RemoveStaleTempFiles(const std::string& dir, std::string_view prefix);

}  // namespace quindle::fs
