#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// What differs between POSIX systems and Windows, behind one set of functions: the rest of the
// code calls these and stays the same everywhere. Paths are "/"-separated UTF-8 strings on
// every platform (Windows accepts "/" too); what the system reports comes back with "/".
// Errors are reported as on POSIX: -1 (or false) with errno set.
namespace quindle::platform {

// Sets the process up before anything is read or written: on Windows, binary standard streams
// (so "\n" stays "\n") and UTF-8 console output. Nothing to do elsewhere.
void InitProcess();

// A path reported by the system in the form the rest of the code uses ("/" separators).
std::string FromNative(std::string path);
// Whether a path that starts with a drive ("C:/") is absolute: on Windows.
extern const bool kDrivePaths;

// Puts `from` in the place of `to` in one step, also while another process has `to` open.
int RenameOver(const char* from, const char* to);
// Moves `from` to `to` unless an entry `to` exists (then EEXIST).
int RenameNoReplace(const char* from, const char* to);
// Swaps two entries (directories) in one step where the system can, so a reader sees one or
// the other and never neither; on Windows, which cannot, in three renames.
int SwapEntries(const char* a, const char* b);
// Like mkdtemp: a new directory (0700) named by the template, its "XXXXXX" replaced in place.
char* MakeTempDir(char* path_template);
// A second name for a file; EEXIST when `to` exists, ENOTSUP where the file system has none.
int HardLink(const char* from, const char* to);
// Whether the entry itself is a link to elsewhere: a symbolic link, or on Windows also a
// junction (what npm links workspace packages with there).
bool IsLink(const std::string& path);
// Whether two paths name the same file (links followed); false when either cannot be read.
bool SameFile(const std::string& a, const std::string& b);
// The absolute path with every link resolved, or nullopt.
std::optional<std::string> RealPath(const std::string& path);

// Like mkstemp (the template ends in "XXXXXX", replaced in place): a new file open for writing,
// not inherited by child processes; on Windows it may be renamed or removed while open.
int MakeTempFile(char* path_template);
// An exclusive lock on an open file, without waiting: false when another holder has it.
bool TryLockFile(int fd);
// A second descriptor of the same open file, not inherited by child processes.
int DupFd(int fd);
// A pipe whose ends are not inherited; the write end does not block.
int MakePipe(int fds[2]);

// Calls `cleanup` (which must be async-signal-safe) when an interrupt or termination request
// would end the process, then lets it end as it would have; requests that the caller already
// handles or ignores stay theirs. Installed once per process.
void OnTermination(void (*cleanup)());
// Holds off the termination requests of OnTermination while it lives (in this thread).
class TerminationBlock {
 public:
  TerminationBlock();
  ~TerminationBlock();
  TerminationBlock(const TerminationBlock&) = delete;
  TerminationBlock& operator=(const TerminationBlock&) = delete;

 private:
  alignas(16) unsigned char saved_[128] = {};  // the signal mask it restores
};

// While it lives, an interrupt or termination request writes one byte to `wake_fd` instead of
// ending the process, and writing to a closed pipe fails with EPIPE instead of ending it.
class StopRequests {
 public:
  explicit StopRequests(int wake_fd);
  ~StopRequests();
  StopRequests(const StopRequests&) = delete;
  StopRequests& operator=(const StopRequests&) = delete;
};

enum class Ready { kInput, kCancel, kTimeout };
// Waits until `fd` has input (or its end), `cancel_fd` (when >= 0) has input, or the time is
// up; -1 with errno on failure, else the Ready value as an int.
int WaitForInput(int fd, int cancel_fd, int timeout_millis);

// Runs a program found on PATH with `argv` (no shell), standard input empty, standard output
// and error written to the given files, the environment ours with `env` ("NAME=value") set,
// and waits for it. 0 with its exit status in `status` (128 + the signal that ended it), else
// an errno: ENOENT when there is no such program; `started` tells a failure to start it from
// a failure to wait for it.
int RunProgram(const std::vector<std::string>& argv, const std::string& env,
               const std::string& out_path, const std::string& err_path, int& status,
               bool& started);

bool IsTerminal(int fd);
// The processors this process may run on.
unsigned UsableCpus();
// Names the calling thread for debuggers and profilers (best effort).
void NameThread(const char* name);

// A shared library loaded by the first of its platform names that loads; null with the
// reason in `error` when none does.
void* OpenLibrary(const char* const* names, std::string& error);
void* LibrarySymbol(void* library, const char* name);
// The platform's names of libcurl's shared library, null-terminated, tried in order.
const char* const* CurlLibraryNames();
// What to install when none of them loads.
const char* CurlInstallHint();

// A thread that is joined when it ends, like std::jthread without the stop token (which not
// every C++ library has).
class JoiningThread {
 public:
  JoiningThread() = default;
  template <class F, class... Args>
  explicit JoiningThread(F&& f, Args&&... args)
      : thread_(std::forward<F>(f), std::forward<Args>(args)...) {}
  JoiningThread(JoiningThread&&) noexcept = default;
  JoiningThread& operator=(JoiningThread&& other) noexcept {
    if (joinable()) join();
    thread_ = std::move(other.thread_);
    return *this;
  }
  ~JoiningThread() {
    if (joinable()) join();
  }
  bool joinable() const { return thread_.joinable(); }
  void join() { thread_.join(); }

 private:
  std::thread thread_;
};

}  // namespace quindle::platform

#ifdef _WIN32
// The POSIX spellings the rest of the code uses, where Windows' C library lacks them.
#include <direct.h>
#include <io.h>

#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif
#ifndef S_ISLNK
#define S_ISLNK(m) 0
#endif
// Windows has no symbolic links that an unprivileged process makes; stat is lstat.
inline int lstat(const char* path, struct stat* st) {
  return stat(path, st);
}
inline int mkdir(const char* path, mode_t) {
  return _mkdir(path);
}
inline int fchmod(int, mode_t) {
  return 0;
}
inline int fsync(int fd) {
  return _commit(fd);
}
#endif
