#include "mcp/transport.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/fs.hpp"

namespace quindle::mcp {

namespace {

// Lines longer than this are refused with a parse error instead of growing without bound.
constexpr size_t kMaxLine = size_t{64} * 1024 * 1024;
// While no input comes, the registry is looked at this often for a refresh by another process.
constexpr int kIdleCheckMillis = 1000;

int g_signal_pipe_write = -1;

extern "C" void OnStopSignal(int) {
  const char byte = 1;
  // Only async-signal-safe work here: wake the poll loop.
  [[maybe_unused]] ssize_t n = ::write(g_signal_pipe_write, &byte, 1);
}

Result<void> WriteLine(int fd, const std::string& line) {
  return fs::WriteAll(fd, line + "\n", "standard output");
}

bool Blank(std::string_view s) {
  return s.find_first_not_of(" \t\r") == std::string_view::npos;
}

// Sends the notifications of a registry change, if there was one.
Result<void> Notify(Server& server, int out_fd) {
  for (const std::string& line : server.CheckForChanges()) {
    if (auto r = WriteLine(out_fd, line); !r) return r;
  }
  return {};
}

}  // namespace

Result<void> ServeFds(Server& server, int in_fd, int out_fd, int cancel_fd) {
  std::string buffer;
  bool overlong = false;  // discarding the rest of a line that was too long
  char chunk[65536];
  auto handle = [&](std::string_view line) -> Result<void> {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (Blank(line)) return {};
    // Every request is answered from the registry as it is now, and the client hears of a
    // change before the answer that reflects it.
    if (auto n = Notify(server, out_fd); !n) return n;
    for (const std::string& reply : server.HandleLine(line)) {
      if (auto r = WriteLine(out_fd, reply); !r) return r;
    }
    return {};
  };
  for (;;) {
    pollfd fds[2] = {{in_fd, POLLIN, 0}, {cancel_fd, POLLIN, 0}};
    int rc = ::poll(fds, cancel_fd >= 0 ? 2 : 1, kIdleCheckMillis);
    if (rc < 0) {
      if (errno == EINTR) continue;
      return Fail(std::string("waiting for input: ") + std::strerror(errno));
    }
    if (rc == 0) {
      if (auto n = Notify(server, out_fd); !n) return n;
      continue;
    }
    if (cancel_fd >= 0 && (fds[1].revents & POLLIN) != 0) return Fail("context canceled");
    ssize_t n = ::read(in_fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return Fail(std::string("reading input: ") + std::strerror(errno));
    }
    if (n == 0) break;
    // Only the new bytes can hold a line end; rescanning a long partial line on every chunk
    // would make a 10 MB request quadratic.
    size_t search_from = buffer.size();
    buffer.append(chunk, static_cast<size_t>(n));
    size_t start = 0;
    for (size_t nl; (nl = buffer.find('\n', search_from)) != std::string::npos;
         start = search_from = nl + 1) {
      if (overlong) {
        overlong = false;
        continue;
      }
      if (auto r = handle(std::string_view(buffer).substr(start, nl - start)); !r) return r;
    }
    buffer.erase(0, start);
    if (buffer.size() > kMaxLine) {
      buffer.clear();
      if (!overlong) {
        overlong = true;
        auto r = WriteLine(
            out_fd,
            R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error: request line too long"}})");
        if (!r) return r;
      }
    }
  }
  if (!overlong && !buffer.empty()) return handle(buffer);
  return {};
}

Result<void> Serve(ServerOptions options) {
  Server server(std::move(options));

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    return Fail(std::string("creating signal pipe: ") + std::strerror(errno));
  }
  g_signal_pipe_write = pipe_fds[1];
  struct sigaction stop {};
  stop.sa_handler = OnStopSignal;
  sigemptyset(&stop.sa_mask);
  struct sigaction old_int {
  }, old_term{}, old_pipe{};
  ::sigaction(SIGINT, &stop, &old_int);
  ::sigaction(SIGTERM, &stop, &old_term);
  // A client that goes away must end the loop with a write error, not kill the process.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &old_pipe);

  Result<void> r = ServeFds(server, STDIN_FILENO, STDOUT_FILENO, pipe_fds[0]);

  ::sigaction(SIGINT, &old_int, nullptr);
  ::sigaction(SIGTERM, &old_term, nullptr);
  ::sigaction(SIGPIPE, &old_pipe, nullptr);
  g_signal_pipe_write = -1;
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
  return r;
}

}  // namespace quindle::mcp
