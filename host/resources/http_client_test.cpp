/*
 * Runs the client end to end against an nginx configured per test, plus one table test of redirect
 * resolution that needs no server. A server test passes its location blocks to Nginx, stores files
 * or scripts a raw upstream answer, then fetches and checks the result. Fetches go through
 * http_get_all where the outcome is enough, and through get_recorded where the sink's statuses and
 * pieces matter, even after a failed transfer.
 */
#include "http_client.h"

#include <gtest/gtest.h>

#include "test_servers.h"

namespace kalemba {
namespace {

using testing_support::Nginx;

// Searching from position 0 matches only at the start. Tests compare just this prefix where the
// rest is the library's or the system's own wording.
bool is_network_error(const std::string& text) { return text.rfind("network: ", 0) == 0; }

// A GET with default settings whose sink keeps every status and body piece it is handed.
struct Recorded {
  Result<Transfer> got;
  // A list rather than one value, so that a status delivered twice shows up.
  std::vector<long> statuses;
  std::string body;
};
Recorded get_recorded(const std::string& url) {
  auto client = HttpClient::create(HttpSettings{});
  if (!client.ok()) {
    // The fatal ASSERT macros return void, so they cannot be used in a function that returns a
    // value; the failure is recorded and the caller goes on with an error.
    ADD_FAILURE() << "the client cannot be made: " << client.error();
    return {error("no client"), {}, {}};
  }
  std::vector<long> statuses;
  std::string body;
  // get() blocks until the transfer ends, so the sink may hold references to these locals.
  auto got = client.value().get(url, {},
                                {[&](long status) {
                                   statuses.push_back(status);
                                   return true;
                                 },
                                 [&](std::string_view chunk) {
                                   body.append(chunk);
                                   return true;
                                 }});
  return {std::move(got), std::move(statuses), std::move(body)};
}

TEST(HttpClient, FollowsRedirectsButNeverFromHttpsToPlainHttp) {
  Nginx nginx(R"(
    location /moved/ { rewrite ^/moved/(.*)$ /$1 redirect; }
    location /relative/ { absolute_redirect off; rewrite ^/relative/(.*)$ /$1 redirect; }
    location /to-tls/ { rewrite ^/to-tls/(.*)$ @HTTPS@/$1 redirect; }
    location /to-plain/ { rewrite ^/to-plain/(.*)$ @HTTP@/$1 redirect; }
    location /loop { return 302 /loop; }
  )",
              /*tls=*/true);
  nginx.put("file.txt", "hello");
  // Requested only as the target of the refused redirect, so its name in the log would prove that
  // the redirect was followed.
  nginx.put("plain-only.txt", "hello");
  HttpSettings http;
  // Without this the https cases would fail on the certificate, and the refused redirect would
  // fail for the wrong reason.
  http.ca_file = nginx.ca_file();

  struct Case {
    std::string url;
    bool arrives;
  };
  // The loop case makes 11 requests: the first one and 10 followed redirects, whose last answer is
  // a redirect too many.
  const Case cases[] = {
      {nginx.url() + "/file.txt", true},
      {nginx.url() + "/moved/file.txt", true},
      {nginx.url() + "/relative/file.txt", true},  // "Location: /file.txt"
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
  // The minimum keeps the loop below from passing on an empty log.
  ASSERT_GE(log.size(), 8u);
  // Only a line that begins with the path counts: "/to-plain/plain-only.txt" was asked for over
  // https and is allowed.
  for (const auto& line : log) EXPECT_NE(line.rfind("/plain-only.txt", 0), 0u) << line;
}

// The Windows client resolves each hop with this function, while on Linux libcurl follows
// redirects itself.
TEST(HttpClient, RedirectTargetsResolveAgainstTheAnsweringUrl) {
  struct Case {
    const char* base;
    const char* location;
    const char* target;
  };
  // For "../d/./e" against "/a/b/c": "c" is dropped, ".." removes "b", "." vanishes, which leaves
  // "/a/d/e". Surplus ".." steps stop at the root.
  const Case cases[] = {
      {"http://h:1/a/b/c?q", "https://x/y", "https://x/y"},
      {"https://h/a/b", "//other:8/p", "https://other:8/p"},
      {"http://h:1/a/b/c?q", "/d/e?f", "http://h:1/d/e?f"},
      {"http://h/a/b/c", "d", "http://h/a/b/d"},
      {"http://h/a/b/c", "../d/./e", "http://h/a/d/e"},
      {"http://h/a/b/c", "../../../../d", "http://h/d"},
      {"http://h/a/b/c?q", "?r", "http://h/a/b/c?r"},
      {"http://h", "d", "http://h/d"},
      {"http://h/a#frag", "b#other", "http://h/b"},
      {"http://h/a/b", "/c/..", "http://h/"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(http_rules::resolve_location(c.base, c.location), c.target) << c.base << " + " << c.location;
}

// Default settings name no ca_file, so the system's authorities decide.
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
    // Released before the assertions, since a failed ASSERT leaves the test at once.
    nginx.upstream().release();
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), "network: no data received for 1 s");
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    // The Linux client checks the time-out about once a second, so a 1 s limit may be noticed only
    // near 2 s.
    EXPECT_LT(waited, std::chrono::milliseconds(2500));
  }
}

TEST(HttpClient, BodyCutShortIsANetworkErrorAfterWhatArrived) {
  Nginx nginx(R"(
    location /upstream/ { proxy_pass http://127.0.0.1:@UPSTREAM@; proxy_buffering off; }
  )");
  nginx.upstream().script("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(1000, 'x'),
                          /*hold=*/false);
  // http_get_all would give only the error here; the recording sink also shows the 1000 bytes that
  // came before it.
  auto [got, statuses, body] = get_recorded(nginx.url() + "/upstream/file");
  ASSERT_FALSE(got.ok());
  EXPECT_TRUE(is_network_error(got.error())) << got.error();
  EXPECT_EQ(statuses, std::vector<long>{200});
  EXPECT_EQ(body, std::string(1000, 'x'));
}

TEST(HttpClient, FinalStatusReachesTheSinkOnce) {
  Nginx nginx(R"(
    location /upstream/ { proxy_pass http://127.0.0.1:@UPSTREAM@; proxy_buffering off; }
    location /moved/ { rewrite ^/moved/(.*)$ /$1 redirect; }
  )");
  nginx.put("file.txt", "hello");
  struct Case {
    std::string path;
    std::string upstream;  // the scripted answer, for paths under /upstream/
    long status;
    std::string body;
  };
  // The redirected file must report 200 alone, without its 302. A 302 that names no target is
  // itself the final answer, so its status and body both go to the sink.
  const Case cases[] = {
      {"/moved/file.txt", "", 200, "hello"},
      {"/missing", "", 404, ""},
      {"/upstream/no-target", "HTTP/1.1 302 Found\r\nContent-Length: 4\r\n\r\nhere", 302, "here"},
  };
  for (const auto& c : cases) {
    nginx.upstream().script(c.upstream, /*hold=*/false);
    auto [got, statuses, body] = get_recorded(nginx.url() + c.path);
    ASSERT_TRUE(got.ok()) << c.path << ": " << got.error();
    EXPECT_EQ(got.value(), Transfer::Complete) << c.path;
    EXPECT_EQ(statuses, std::vector<long>{c.status}) << c.path;
    if (c.status != 404) {  // nginx's own page otherwise
      EXPECT_EQ(body, c.body) << c.path;
    }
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
  // The limit is inclusive: 1000 bytes pass and 1001 are refused, just as 4194304 pass and 4194305
  // are refused.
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
      // Each accepted file is exactly as long as its limit, so this also shows that nothing was
      // cut off.
      EXPECT_EQ(got.value().body.size(), c.max_body) << c.path;
    } else {
      ASSERT_FALSE(got.ok()) << c.path;
      EXPECT_EQ(got.error(), c.refusal) << c.path;
    }
  }
}

}  // namespace
}  // namespace kalemba
