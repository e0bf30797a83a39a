#include "http_client.h"

#include <gtest/gtest.h>

#include "test_servers.h"

namespace kalemba {
namespace {

using testing_support::Nginx;

bool is_network_error(const std::string& text) { return text.rfind("network: ", 0) == 0; }

TEST(HttpClient, FollowsRedirectsButNeverFromHttpsToPlainHttp) {
  Nginx nginx(R"(
    location /moved/ { rewrite ^/moved/(.*)$ /$1 redirect; }
    location /to-tls/ { rewrite ^/to-tls/(.*)$ @HTTPS@/$1 redirect; }
    location /to-plain/ { rewrite ^/to-plain/(.*)$ @HTTP@/$1 redirect; }
    location /loop { return 302 /loop; }
  )",
              /*tls=*/true);
  nginx.put("file.txt", "hello");
  nginx.put("plain-only.txt", "hello");
  HttpSettings http;
  http.ca_file = nginx.ca_file();

  struct Case {
    std::string url;
    bool arrives;
  };
  const Case cases[] = {
      {nginx.url() + "/file.txt", true},
      {nginx.url() + "/moved/file.txt", true},
      {nginx.url() + "/to-tls/file.txt", true},
      {nginx.tls_url() + "/file.txt", true},
      {nginx.tls_url() + "/moved/file.txt", true},
      {nginx.tls_url() + "/to-plain/plain-only.txt", false},
      {nginx.url() + "/loop", false},  // more than 10 redirects
  };
  for (const auto& c : cases) {
    auto got = http_get_all(http, c.url);
    if (c.arrives) {
      ASSERT_TRUE(got.ok()) << c.url << ": " << got.error();
      EXPECT_EQ(got.value().status, 200) << c.url;
      EXPECT_EQ(got.value().body, "hello") << c.url;
    } else {
      ASSERT_FALSE(got.ok()) << c.url << " answered " << got.value().status;
      EXPECT_TRUE(is_network_error(got.error())) << got.error();
    }
  }
  // The refused redirect never reached the plain server.
  const auto log = nginx.requests(8);
  ASSERT_GE(log.size(), 8u);
  for (const auto& line : log) EXPECT_NE(line.rfind("/plain-only.txt", 0), 0u) << line;
}

TEST(HttpClient, UntrustedCertificateIsANetworkError) {
  Nginx nginx("", /*tls=*/true);
  nginx.put("file.txt", "hello");
  auto got = http_get_all(HttpSettings{}, nginx.tls_url() + "/file.txt");
  ASSERT_FALSE(got.ok());
  EXPECT_TRUE(is_network_error(got.error())) << got.error();
}

TEST(HttpClient, ReadTimeOutCoversHeadersAndBody) {
  Nginx nginx(R"(
    location /upstream/ { proxy_pass http://127.0.0.1:@UPSTREAM@; proxy_buffering off; }
  )");
  HttpSettings http;
  http.read_timeout = std::chrono::seconds(1);
  const std::string stalls[] = {
      "",  // nothing at all, not even the headers
      "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(1000, 'x'),  // body stops
  };
  for (const auto& script : stalls) {
    nginx.upstream().script(script, /*hold=*/true);
    const auto start = std::chrono::steady_clock::now();
    auto got = http_get_all(http, nginx.url() + "/upstream/file");
    const auto waited = std::chrono::steady_clock::now() - start;
    nginx.upstream().release();
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), "network: no data received for 1 s");
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::milliseconds(2500));
  }
}

TEST(HttpClient, WholeAnswersAreCappedAtTheirLimit) {
  Nginx nginx("");
  nginx.put("exact", std::string(1000, 'a'));
  nginx.put("over", std::string(1001, 'a'));
  nginx.put("large", std::string(kMaxAnswerBytes + 1, 'a'));
  nginx.put("limit", std::string(kMaxAnswerBytes, 'a'));
  struct Case {
    std::string path;
    std::size_t max_body;
    std::string refusal;  // empty when the body arrives whole
  };
  const Case cases[] = {
      {"/exact", 1000, ""},
      {"/over", 1000, "network: the answer is larger than 1000 bytes"},
      {"/limit", kMaxAnswerBytes, ""},
      {"/large", kMaxAnswerBytes, "network: the answer is larger than 4 MiB"},
  };
  for (const auto& c : cases) {
    auto got = http_get_all(HttpSettings{}, nginx.url() + c.path, c.max_body);
    if (c.refusal.empty()) {
      ASSERT_TRUE(got.ok()) << c.path << ": " << got.error();
      EXPECT_EQ(got.value().body.size(), c.max_body) << c.path;
    } else {
      ASSERT_FALSE(got.ok()) << c.path;
      EXPECT_EQ(got.error(), c.refusal) << c.path;
    }
  }
}

}  // namespace
}  // namespace kalemba
