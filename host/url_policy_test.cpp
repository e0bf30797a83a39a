/*
 * Runs url_allowed over a table of addresses for one site host, then once with no site host. The
 * function keeps no state, so rows are independent and new ones can go anywhere in the table.
 */
#include "url_policy.h"

#include <gtest/gtest.h>

namespace kalemba {
namespace {

struct Case {
  const char* url;
  bool allowed;
};

TEST(UrlPolicy, OnlyHttpsPagesOfTheMakersSite) {
  // The accepted forms come first: sub-domains, capitals, a numeric port and a closing dot. The
  // refused rows vary the scheme, put the site's name somewhere other than the end of the host, or
  // break the form of the address.
  const Case cases[] = {
      {"https://meltrova.be", true},
      {"https://meltrova.be/", true},
      {"https://meltrova.be/kalemba?from=app#top", true},
      {"https://www.meltrova.be/apps", true},
      {"https://a.b.meltrova.be/x", true},
      {"HTTPS://MELTROVA.BE/", true},
      {"https://meltrova.be:443/", true},
      {"https://meltrova.be./", true},
      {"http://meltrova.be/", false},
      {"ftp://meltrova.be/", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"kalemba://localhost/index.html", false},
      {"mailto:hello@meltrova.be", false},
      {"https://evilmeltrova.be/", false},
      {"https://meltrova.be.evil.com/", false},
      {"https://meltrova.be@evil.com/", false},
      {"https://user:pw@meltrova.be/", false},
      {"https://evil.com/meltrova.be", false},
      {"https://evil.com?meltrova.be", false},
      {"https://evil.com#.meltrova.be", false},
      {"https://evil.com\\.meltrova.be/", false},
      {"https://127.0.0.1/", false},
      {"https://[::1]/", false},
      {"https://3232235777/", false},
      {"https://meltrova.be:notaport/", false},
      {"https://meltrova.be /", false},
      {"https://.meltrova.be/", false},
      {"https:///meltrova.be", false},
      {"https://", false},
      {"", false},
  };
  // EXPECT_EQ lets the remaining rows run after a mismatch, and the streamed address tells which
  // row failed.
  for (const auto& c : cases) EXPECT_EQ(url_allowed(c.url, "meltrova.be"), c.allowed) << c.url;
}

// Uses an address that the table above accepts, so the empty site host alone accounts for the
// refusal.
TEST(UrlPolicy, NoSiteConfiguredRefusesEverything) {
  EXPECT_FALSE(url_allowed("https://meltrova.be/", ""));
}

}  // namespace
}  // namespace kalemba
