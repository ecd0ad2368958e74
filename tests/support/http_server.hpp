#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace quindle::testing {

struct HttpResponse {
  int status = 200;
  std::string reason = "OK";  // the status line's text after the code; empty: none at all
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

struct HttpRequest {
  std::string method;
  std::string target;                          // "/skills/a.md?ref=main"
  std::map<std::string, std::string> headers;  // names in lower case
};

// A tiny HTTP/1.1 server on 127.0.0.1 for end-to-end tests, so no test needs the internet.
// It listens on an ephemeral port and serves one connection at a time on its own thread,
// answering each request target with its canned response (404 for unknown targets) and
// recording every request.
class HttpServer {
 public:
  HttpServer();
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  void Serve(const std::string& target, HttpResponse response);
  // "http://127.0.0.1:<port>" followed by `target`.
  std::string Url(std::string_view target) const;
  int port() const { return port_; }
  std::vector<HttpRequest> Requests() const;

 private:
  void Loop();
  void Handle(int conn);

  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};  // written to by the destructor to end the loop
  int port_ = 0;
  mutable std::mutex mu_;
  std::map<std::string, HttpResponse> routes_;
  std::vector<HttpRequest> requests_;
  std::thread thread_;
};

}  // namespace quindle::testing
