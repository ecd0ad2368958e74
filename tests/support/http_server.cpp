/*
 * Runs a small HTTP/1.1 server on a loopback port inside the test process. A background thread
 * accepts connections and answers them one at a time: it reads the request head, logs it and sends
 * the registered response, or 404 if the target has none. The test thread shares the routes and
 * the request log with it, under mu_. The socket listens before the constructor returns, so a
 * client may connect at once, but a response must be registered before it is asked for.
 */
#include "tests/support/http_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace quindle::testing {

namespace {

// Tested before each read, so a head can exceed it by less than one 4096-byte buffer.
constexpr size_t kMaxRequestHead = 64 * 1024;

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::string Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return std::string(s);
}

// For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is two characters from position
// 4. Without a second space, substr clamps the length and the target runs to the end of the line.
HttpRequest ParseHead(std::string_view head) {
  HttpRequest req;
  size_t eol = head.find("\r\n");
  std::string_view line = head.substr(0, eol);
  size_t sp1 = line.find(' ');
  size_t sp2 = line.find(' ', sp1 + 1);
  if (sp1 != std::string_view::npos) {
    req.method = std::string(line.substr(0, sp1));
    req.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
  }
  while (eol != std::string_view::npos) {
    size_t start = eol + 2;
    eol = head.find("\r\n", start);
    std::string_view h = head.substr(start, eol == std::string_view::npos ? eol : eol - start);
    size_t colon = h.find(':');
    // This also passes over the empty line that ends the head.
    if (colon == std::string_view::npos) continue;
    req.headers[Lower(std::string(h.substr(0, colon)))] = Trim(h.substr(colon + 1));
  }
  return req;
}

// Sends everything or gives up quietly: a client may hang up early on purpose, as one that
// cuts a long body does.
void SendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

HttpServer::HttpServer() {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, which getsockname then reads back, so parallel tests
  // do not collide.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 16) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(listen_fd_);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  port_ = ntohs(addr.sin_port);
  if (::pipe2(wake_, O_CLOEXEC) != 0) {
    ::close(listen_fd_);
    throw std::runtime_error("pipe failed");
  }
  // Started last, when both descriptors Loop polls exist; a throw further up therefore leaves no
  // running thread behind.
  thread_ = std::thread([this] { Loop(); });
}

HttpServer::~HttpServer() {
  char c = 'x';
  (void)!::write(wake_[1], &c, 1);
  // The descriptors may be closed only after the join, because the thread still polls them until
  // it sees the byte.
  thread_.join();
  ::close(listen_fd_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

void HttpServer::Serve(const std::string& target, HttpResponse response) {
  std::lock_guard<std::mutex> lock(mu_);
  routes_[target] = std::move(response);
}

std::string HttpServer::Url(std::string_view target) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(target);
}

std::vector<HttpRequest> HttpServer::Requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_;
}

void HttpServer::Loop() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Checked before the listening socket, so shutdown wins over waiting connections.
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    int conn = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) continue;
    Handle(conn);
    ::close(conn);
  }
}

void HttpServer::Handle(int conn) {
  // A client that never finishes its request must not stall the tests for ever.
  timeval timeout{10, 0};
  ::setsockopt(conn, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string head;
  char buf[4096];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxRequestHead) {
    ssize_t n = ::recv(conn, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    head.append(buf, static_cast<size_t>(n));
  }
  HttpRequest req = ParseHead(head);
  HttpResponse resp{404, "Not Found", {}, "not found\n"};
  {
    // Logged before the reply goes out, so a client that has its answer finds its request in the
    // log. The response is copied, which lets the lock go before the sending, however slow.
    std::lock_guard<std::mutex> lock(mu_);
    requests_.push_back(req);
    if (auto it = routes_.find(req.target); it != routes_.end()) resp = it->second;
  }
  std::string out = "HTTP/1.1 " + std::to_string(resp.status);
  if (!resp.reason.empty()) out += " " + resp.reason;
  out += "\r\n";
  for (const auto& [name, value] : resp.headers) out += name + ": " + value + "\r\n";
  // The length is that of the full body even if the client hangs up early.
  out += "Content-Length: " + std::to_string(resp.body.size()) + "\r\nConnection: close\r\n\r\n";
  SendAll(conn, out);
  SendAll(conn, resp.body);
  ::shutdown(conn, SHUT_WR);
}

}  // namespace quindle::testing
