// Linux and macOS.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#ifndef __APPLE__
#include <sched.h>
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/platform.hpp"

extern char** environ;

namespace quindle::platform {

const bool kDrivePaths = false;

void InitProcess() {}

std::string FromNative(std::string path) {
  return path;
}

int RenameOver(const char* from, const char* to) {
  return ::rename(from, to);
}

// The kernel checks the name and moves in one step, so no other process can create `to` in
// between. A taken name gives -1 with errno EEXIST.
int RenameNoReplace(const char* from, const char* to) {
#ifdef __APPLE__
  return ::renamex_np(from, to, RENAME_EXCL);
#elif defined(RENAME_NOREPLACE)
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#else
  // musl declares no wrapper; the system call is the same.
  return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 1));
#endif
}

// Both entries must exist. They trade places in one step, so neither name is ever missing.
int SwapEntries(const char* a, const char* b) {
#ifdef __APPLE__
  return ::renamex_np(a, b, RENAME_SWAP);
#elif defined(RENAME_EXCHANGE)
  return ::renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE);
#else
  return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, a, AT_FDCWD, b, 2));
#endif
}

char* MakeTempDir(char* path_template) {
  return ::mkdtemp(path_template);
}

int HardLink(const char* from, const char* to) {
  return ::link(from, to);
}

bool IsLink(const std::string& path) {
  struct stat st {};
  // lstat looks at the entry itself, where stat would follow the link. A missing path gives false.
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  // Inode numbers are unique only within one device, so both must match.
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::optional<std::string> RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return std::nullopt;
  return std::string(resolved);
}

int MakeTempFile(char* path_template) {
  return ::mkostemp(path_template, O_CLOEXEC);
}

// The lock belongs to the open file, not to the process: a second open of the same path is refused
// even here, while a copy from DupFd shares the lock and keeps it alive.
bool TryLockFile(int fd) {
  return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

int DupFd(int fd) {
  return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

// Close-on-exec keeps both ends out of the programs RunProgram starts. The write end does not
// block, so a signal handler that writes to a full pipe gets an error instead of hanging.
int MakePipe(int fds[2]) {
  if (::pipe(fds) != 0) return -1;
  for (int i = 0; i < 2; ++i) ::fcntl(fds[i], F_SETFD, FD_CLOEXEC);
  ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  return 0;
}

namespace {

constexpr int kTerminationSignals[] = {SIGINT, SIGTERM, SIGHUP};
std::atomic<void (*)()> g_cleanup{nullptr};

extern "C" void CleanupAndStop(int sig) {
  // This runs inside a signal handler, so the cleanup may use async-signal-safe calls only.
  if (auto* cleanup = g_cleanup.load()) cleanup();
  // SA_RESETHAND restored the default action on entry, and the signal is blocked while the
  // handler runs: raised again, it ends the process the moment the handler returns, as if we
  // had never caught it.
  ::raise(sig);
}

sigset_t TerminationSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kTerminationSignals) sigaddset(&set, sig);
  return set;
}

int g_wake_fd = -1;
// What StopRequests puts back when it ends. There is one set for the process, so two of them must
// not be alive at once.
struct sigaction g_old_int {
}, g_old_term{}, g_old_pipe{};

extern "C" void WakeOnStop(int) {
  const char byte = 1;
  // Only async-signal-safe work here: wake the waiting loop.
  [[maybe_unused]] ssize_t n = ::write(g_wake_fd, &byte, 1);
}

}  // namespace

void OnTermination(void (*cleanup)()) {
  // Only the first call installs handlers; a later one just swaps the function they call. The
  // pointer is stored before a handler can look for it.
  if (g_cleanup.exchange(cleanup) != nullptr) return;
  struct sigaction action {};
  action.sa_handler = CleanupAndStop;
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  // All three signals are held off while the handler runs, so a second one cannot interrupt a
  // cleanup half done.
  action.sa_mask = TerminationSet();
  for (int sig : kTerminationSignals) {
    struct sigaction old {};
    // A signal the caller ignores or handles itself (the MCP server, a test harness) is left
    // to them.
    if (::sigaction(sig, nullptr, &old) != 0) continue;
    if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) continue;
    ::sigaction(sig, &action, nullptr);
  }
}

// Holds the signals off for the calling thread only, so the object must end on the thread that
// made it. The old mask is put back whole, so a nested block does not lift the outer one.
TerminationBlock::TerminationBlock() {
  static_assert(sizeof(sigset_t) <= sizeof saved_);
  sigset_t block = TerminationSet();
  ::pthread_sigmask(SIG_BLOCK, &block, reinterpret_cast<sigset_t*>(saved_));
}

TerminationBlock::~TerminationBlock() {
  ::pthread_sigmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(saved_), nullptr);
}

StopRequests::StopRequests(int wake_fd) {
  // Set before the handlers that write to it are installed; the destructor goes the other way
  // round.
  g_wake_fd = wake_fd;
  struct sigaction stop {};
  stop.sa_handler = WakeOnStop;
  sigemptyset(&stop.sa_mask);
  ::sigaction(SIGINT, &stop, &g_old_int);
  ::sigaction(SIGTERM, &stop, &g_old_term);
  // With SIGPIPE ignored, writing to a pipe whose reader is gone fails with EPIPE instead of
  // ending the process.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &g_old_pipe);
}

StopRequests::~StopRequests() {
  ::sigaction(SIGINT, &g_old_int, nullptr);
  ::sigaction(SIGTERM, &g_old_term, nullptr);
  ::sigaction(SIGPIPE, &g_old_pipe, nullptr);
  g_wake_fd = -1;
}

int WaitForInput(int fd, int cancel_fd, int timeout_millis) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {cancel_fd, POLLIN, 0}};
  const int rc = ::poll(fds, cancel_fd >= 0 ? 2 : 1, timeout_millis);
  if (rc < 0) return -1;
  if (rc == 0) return static_cast<int>(Ready::kTimeout);
  // Cancel is tested first, so it wins when both are ready. Whatever else woke poll counts as
  // input, a hang-up on fd included.
  if (cancel_fd >= 0 && (fds[1].revents & POLLIN) != 0) return static_cast<int>(Ready::kCancel);
  return static_cast<int>(Ready::kInput);
}

int RunProgram(const std::vector<std::string>& argv, const std::string& env,
               const std::string& out_path, const std::string& err_path, int& status,
               bool& started) {
  // Tells a program that never ran from one whose exit could not be collected: both return an
  // error number.
  started = false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The "=" is kept: for "PATH=/x" the name is "PATH=", which drops the old PATH but leaves
  // PATHEXT alone.
  const std::string name = env.substr(0, env.find('=') + 1);
  std::vector<std::string> env_store;
  for (char** e = environ; *e != nullptr; ++e) {
    if (!std::string_view(*e).starts_with(name)) env_store.emplace_back(*e);
  }
  env_store.push_back(env);
  std::vector<char*> envp;
  envp.reserve(env_store.size() + 1);
  // These pointers lead into env_store, which must not grow or go away before the spawn.
  for (std::string& s : env_store) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_store = argv;
  std::vector<char*> args;
  args.reserve(argv_store.size() + 1);
  for (std::string& s : argv_store) args.push_back(s.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp returns the error number itself, so errno is not consulted.
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return rc;
  started = true;
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) return errno;
  }
  // A program ended by a signal reports 128 plus its number, as shells do: SIGKILL, 9, gives 137.
  status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return 0;
}

bool IsTerminal(int fd) {
  return ::isatty(fd) == 1;
}

unsigned UsableCpus() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask counts only the CPUs this process may run on: pinned to 2 of 16, it gets 2.
  // If the call fails, the general count below serves, raised to 1 because it may be 0.
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&set));
  }
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

void NameThread(const char* name) {
#ifdef __APPLE__
  ::pthread_setname_np(name);
#else
  ::pthread_setname_np(::pthread_self(), name);
#endif
}

void* OpenLibrary(const char* const* names, std::string& error) {
  for (; *names != nullptr; ++names) {
    if (void* lib = ::dlopen(*names, RTLD_NOW | RTLD_LOCAL)) return lib;
    const char* why = ::dlerror();
    // The first failure is the one kept, so the message is about the preferred name. It can be
    // filled even when a later name loads: judge by the returned pointer.
    if (error.empty() && why != nullptr) error = why;
  }
  return nullptr;
}

void* LibrarySymbol(void* library, const char* name) {
  return ::dlsym(library, name);
}

const char* const* CurlLibraryNames() {
#ifdef __APPLE__
  static const char* const names[] = {"libcurl.4.dylib", "/usr/lib/libcurl.4.dylib", nullptr};
#else
  static const char* const names[] = {"libcurl.so.4", nullptr};
#endif
  return names;
}

const char* CurlInstallHint() {
#if defined(__linux__) && !defined(__GLIBC__)
  // The musl builds are static, and a static program loads no library.
  return "this static build cannot fetch; download the file and run 'quindle import' on it";
#else
  return "install libcurl 4 to fetch skills (Debian and Ubuntu: apt-get install libcurl4)";
#endif
}

}  // namespace quindle::platform
