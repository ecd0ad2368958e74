#include "intake/fetch.hpp"

#include <curl/curl.h>

#include <memory>
#include <type_traits>

#include "base/platform.hpp"
#include "base/text.hpp"

namespace quindle::intake {

namespace {

constexpr long kTimeoutSeconds = 30;
constexpr long kMaxRedirects = 10;

struct Reason {
  long code;
  std::string_view text;
};

// The standard reason phrases, for status lines that carry none.
constexpr Reason kReasons[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Request Entity Too Large"},
    {414, "Request URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Requested Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {511, "Network Authentication Required"},
};

std::string_view ReasonPhrase(long code) {
  for (const Reason& r : kReasons) {
    if (r.code == code) return r.text;
  }
  return "";
}

// libcurl is loaded on the first fetch instead of being linked: it brings some thirty shared
// libraries (TLS, Kerberos, LDAP, ...) whose loading would otherwise add about ten
// milliseconds to the start of every command, the quick queries of agents included.
struct CurlApi {
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_url) url = nullptr;
  decltype(&curl_url_cleanup) url_cleanup = nullptr;
  decltype(&curl_url_set) url_set = nullptr;
  decltype(&curl_url_strerror) url_strerror = nullptr;
};

Result<CurlApi> OpenCurl() {
  std::string why;
  void* lib = platform::OpenLibrary(platform::CurlLibraryNames(), why);
  if (lib == nullptr) {
    // Released binaries run on systems where libcurl may not be installed: only fetching
    // needs it, so this is the place to say what to install.
    return Fail("loading libcurl: " + why + " — " + platform::CurlInstallHint());
  }
  CurlApi api;
  const char* missing = nullptr;
  auto bind = [&](const char* name, auto& fn) {
    fn =
        reinterpret_cast<std::remove_reference_t<decltype(fn)>>(platform::LibrarySymbol(lib, name));
    if (fn == nullptr && missing == nullptr) missing = name;
  };
  bind("curl_global_init", api.global_init);
  bind("curl_easy_init", api.easy_init);
  bind("curl_easy_setopt", api.easy_setopt);
  bind("curl_easy_perform", api.easy_perform);
  bind("curl_easy_getinfo", api.easy_getinfo);
  bind("curl_easy_cleanup", api.easy_cleanup);
  bind("curl_easy_strerror", api.easy_strerror);
  bind("curl_url", api.url);
  bind("curl_url_cleanup", api.url_cleanup);
  bind("curl_url_set", api.url_set);
  bind("curl_url_strerror", api.url_strerror);
  if (missing != nullptr) return Fail(std::string("loading libcurl: no symbol ") + missing);
  // Once per process, before any handle exists, as curl requires.
  if (CURLcode rc = api.global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
    return Fail(api.easy_strerror(rc));
  }
  return api;
}

// The loaded library, or why it could not be loaded; the library stays loaded.
const Result<CurlApi>& Curl() {
  static const Result<CurlApi> api = OpenCurl();
  return api;
}

struct CurlDeleter {
  void operator()(CURL* c) const { Curl()->easy_cleanup(c); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

// What the callbacks collect during one transfer.
struct Exchange {
  CURL* curl = nullptr;
  std::string body;
  std::string status_line;  // of the latest response: redirects and proxy CONNECTs come first
  bool unwanted = false;    // the final status is not 200, so its body is not read
  bool full = false;        // the body reached kMaxFetchBytes; the rest is left unread
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) ex->status_line = std::string(text::TrimSpace(line));
  return size * count;
}

// Returning fewer bytes than offered makes curl stop the transfer with CURLE_WRITE_ERROR,
// which FetchURL then recognises by the flags set here.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  const size_t len = size * count;
  long code = 0;
  Curl()->easy_getinfo(ex->curl, CURLINFO_RESPONSE_CODE, &code);
  if (code != 200) {
    ex->unwanted = true;
    return 0;
  }
  const size_t room = kMaxFetchBytes - ex->body.size();
  if (len > room) {
    ex->body.append(data, room);
    ex->full = true;
    return 0;
  }
  ex->body.append(data, len);
  return len;
}

// curl also speaks file:, ftp:, smb: and more; a skill address may only be a web address.
Result<void> CheckScheme(std::string_view url) {
  const std::string lower = text::ToLower(url.substr(0, 8));
  if (lower.starts_with("http://") || lower.starts_with("https://")) return {};
  const size_t colon = url.find(':');
  std::string_view scheme = colon == std::string_view::npos ? "" : url.substr(0, colon);
  if (scheme.find('/') != std::string_view::npos) scheme = "";
  return Fail("unsupported protocol scheme " + text::Quote(scheme) +
              "; only http and https addresses can be fetched");
}

Result<void> CheckParses(const CurlApi& api, const std::string& url) {
  std::unique_ptr<CURLU, decltype(api.url_cleanup)> u(api.url(), api.url_cleanup);
  if (!u) return Fail("out of memory");
  if (CURLUcode rc = api.url_set(u.get(), CURLUPART_URL, url.c_str(), 0); rc != CURLUE_OK) {
    return Fail(api.url_strerror(rc));
  }
  return {};
}

}  // namespace

std::string StatusText(std::string_view status_line, long code) {
  std::string_view rest;
  if (size_t sp = status_line.find(' '); sp != std::string_view::npos) {
    rest = text::TrimSpace(status_line.substr(sp + 1));
  }
  if (rest.find(' ') != std::string_view::npos) return std::string(rest);
  // No reason phrase on the line: HTTP/2 never sends one, and some servers leave it out.
  std::string out = std::to_string(code);
  if (std::string_view reason = ReasonPhrase(code); !reason.empty())
    out += " " + std::string(reason);
  return out;
}

Result<std::string> FetchURL(const std::string& url, std::string_view user_agent) {
  if (auto s = CheckScheme(url); !s) return Forward(s);
  const Result<CurlApi>& loaded = Curl();
  if (!loaded) return Forward(loaded);
  const CurlApi& api = *loaded;
  if (auto p = CheckParses(api, url); !p) return Forward(p);
  CurlHandle curl(api.easy_init());
  if (!curl) return Fail("cannot start the HTTP client");

  Exchange ex;
  ex.curl = curl.get();
  char errbuf[CURL_ERROR_SIZE] = {};
  const std::string agent(user_agent);
  CURL* c = curl.get();
  api.easy_setopt(c, CURLOPT_URL, url.c_str());
  api.easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
  api.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  api.easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  api.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  api.easy_setopt(c, CURLOPT_MAXREDIRS, kMaxRedirects);
  api.easy_setopt(c, CURLOPT_TIMEOUT, kTimeoutSeconds);
  api.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  api.easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  api.easy_setopt(c, CURLOPT_HEADERFUNCTION, &OnHeader);
  api.easy_setopt(c, CURLOPT_HEADERDATA, &ex);
  api.easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnBody);
  api.easy_setopt(c, CURLOPT_WRITEDATA, &ex);

  const CURLcode rc = api.easy_perform(c);
  const bool stopped_by_us = rc == CURLE_WRITE_ERROR && (ex.full || ex.unwanted);
  if (rc != CURLE_OK && !stopped_by_us) {
    return Fail(errbuf[0] != '\0' ? std::string(text::TrimSpace(errbuf)) : api.easy_strerror(rc));
  }
  long code = 0;
  api.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
  if (code != 200)
    return Fail("HTTP " + std::to_string(code) + ": " + StatusText(ex.status_line, code));
  return std::move(ex.body);
}

}  // namespace quindle::intake
