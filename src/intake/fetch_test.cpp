/*
 * Tests the parts of fetching that need no network: how a status line becomes text, and which
 * addresses are refused before a transfer starts.
 */
#include "intake/fetch.hpp"

#include <gtest/gtest.h>

namespace quindle::intake {
namespace {

TEST(FetchTest, StatusTextComesFromTheStatusLine) {
  struct Case {
    std::string_view line;
    long code;
    std::string_view want;
  };
  // "HTTP/1.1 503 " trims to a bare code, so the phrase comes from the table; 599 is not in the
  // table and stays alone. The empty line shows that the code argument is used when the line has
  // none.
  const Case cases[] = {
      {"HTTP/1.1 404 Not Found", 404, "404 Not Found"},
      {"HTTP/1.1 404 Nope, Gone", 404, "404 Nope, Gone"},
      {"HTTP/2 404", 404, "404 Not Found"},
      {"HTTP/1.1 503 ", 503, "503 Service Unavailable"},
      {"HTTP/1.1 599", 599, "599"},
      {"", 500, "500 Internal Server Error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(StatusText(c.line, c.code), c.want);
  }
}

TEST(FetchTest, OnlyWebAddressesAreFetched) {
  struct Case {
    std::string_view url, want;
  };
  const Case cases[] = {
      {"file:///etc/passwd",
       "unsupported protocol scheme \"file\"; only http and https addresses can be fetched"},
      {"example.com/a.md",
       "unsupported protocol scheme \"\"; only http and https addresses can be fetched"},
      {"https://", "No host part in the URL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto r = FetchURL(std::string(c.url), "quindle/test");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, c.want);
  }
}

}  // namespace
}  // namespace quindle::intake
