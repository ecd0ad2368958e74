#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace quindle::intake {

// The most of a response body that FetchURL keeps; a longer body is cut here.
inline constexpr size_t kMaxFetchBytes = size_t{10} * 1024 * 1024;

// One GET of `url` with the given User-Agent ("quindle/0.8.0"), following at most 10 redirects and
// taking proxy settings from the environment, all within 30 seconds. Only http and https
// addresses are fetched, redirects included. Returns the body of a 200 response, cut at
// kMaxFetchBytes without notice; fails with the transport's error, or with
// "HTTP 404: 404 Not Found" for any other status.
Result<std::string> FetchURL(const std::string& url, std::string_view user_agent);

// The status text of a response: "404 Not Found" from the status line
// "HTTP/1.1 404 Not Found\r\n"; the standard reason phrase when the line has none, as in
// HTTP/2's "HTTP/2 404".
std::string StatusText(std::string_view status_line, long code);

}  // namespace quindle::intake
