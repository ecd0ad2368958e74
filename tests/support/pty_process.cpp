/*
 * Gives the child a terminal as standard input by writing the typed text to a pseudo-terminal's
 * master side and passing the slave side to RunQuindle as stdin_fd. The text goes in before the
 * child starts, so it is already waiting at the first read. The pair stays open until the run
 * ends, because closing the master would hang up the terminal.
 */
#include "tests/support/pty_process.hpp"

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace quindle::testing {

namespace {

class PtyPair {
 public:
  PtyPair() {
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
      throw std::runtime_error("openpty failed");
    }
    // Only the child's standard input may refer to the terminal.
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  }
  ~PtyPair() {
    ::close(slave_);
    ::close(master_);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  int master() const { return master_; }
  int slave() const { return slave_; }

 private:
  int master_ = -1;
  int slave_ = -1;
};

}  // namespace

ProcessResult RunQuindleInTerminal(const std::vector<std::string>& args, const std::string& cwd,
                                   std::string_view typed, RunOptions opts) {
  PtyPair pty;
  // The terminal's line discipline holds typed input until the program reads it.
  while (!typed.empty()) {
    ssize_t n = ::write(pty.master(), typed.data(), typed.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("writing to the terminal failed");
    typed.remove_prefix(static_cast<size_t>(n));
  }
  // The child's duplicate on descriptor 0 does not inherit close-on-exec, so it survives into the
  // program.
  opts.stdin_fd = pty.slave();
  return RunQuindle(args, cwd, opts);
}

}  // namespace quindle::testing
