/*
 * Checks the routing decisions as tables of literal inputs and expected results, with no window or
 * web view. The tables are written with the Linux addresses; on() rewrites them to the origins
 * under test just before the call, and the suite is instantiated once for each platform's pair.
 * One test covers the gate alone, one the whole router including its headers, and one the
 * navigations.
 */
#include "platform/web_routes.h"

#include <gtest/gtest.h>

namespace kalemba::platform {
namespace {

// Each case is written for the Linux origins; the same table runs with the Windows origins,
// the prefixes swapped, so both windows' routing is tested on both builds.
std::string on(const WebOrigins& o, std::string text) {
  for (auto [from, to] : {std::pair{kLinuxOrigins.page, o.page}, std::pair{kLinuxOrigins.ipc, o.ipc}}) {
    if (text.compare(0, from.size(), from) == 0) return std::string(to) + text.substr(from.size());
  }
  return text;
}

// The parameter is the pair of origins, so a failure names the platform whose addresses were
// wrong.
class Routing : public testing::TestWithParam<WebOrigins> {};

// Most refused rows differ from an accepted one in a single point: a trailing slash, upper case, a
// missing origin, or the flag. That pins the comparison as exact, with no normalising.
TEST_P(Routing, OnlyThePageOfTheWindowMayCallTheBridge) {
  const WebOrigins& o = GetParam();
  struct Case {
    const char* method;
    std::optional<std::string> origin;
    bool from_our_page;
    IpcGate expected;
  };
  const Case cases[] = {
      {"POST", "kalemba://localhost", true, IpcGate::Call},
      {"GET", "kalemba://localhost", true, IpcGate::Call},  // answered 405 by the router
      {"OPTIONS", "kalemba://localhost", true, IpcGate::Preflight},
      {"OPTIONS", "kalemba://localhost", false, IpcGate::Preflight},
      {"POST", "kalemba://localhost", false, IpcGate::Refuse},
      {"POST", std::nullopt, true, IpcGate::Refuse},
      {"POST", "null", true, IpcGate::Refuse},  // sandboxed frame, data: or blob: document
      {"OPTIONS", "null", true, IpcGate::Refuse},
      {"POST", "", true, IpcGate::Refuse},
      {"POST", "kalemba://localhost/", true, IpcGate::Refuse},
      {"POST", "kalemba://localhost.evil", true, IpcGate::Refuse},
      {"POST", "KALEMBA://LOCALHOST", true, IpcGate::Refuse},
      {"POST", "kalemba://other", true, IpcGate::Refuse},
      {"POST", "ipc://localhost", true, IpcGate::Refuse},  // the bridge is no page
      {"POST", "http://127.0.0.1:18765", true, IpcGate::Refuse},
      {"OPTIONS", "https://example.com", false, IpcGate::Refuse},
  };
  for (const auto& c : cases) {
    // A missing header must stay nullopt here; the empty string is a separate row.
    std::optional<std::string> origin = c.origin ? std::optional(on(o, *c.origin)) : std::nullopt;
    EXPECT_EQ(ipc_gate(o, c.method, origin, c.from_our_page), c.expected)
        << c.method << " " << origin.value_or("(none)") << " " << c.from_our_page;
  }
}

TEST_P(Routing, EveryRequestGoesToAFileTheBridgeOrAnAnswer) {
  const WebOrigins& o = GetParam();
  using K = Routed::Kind;
  // `target` counts for files and calls, `status` for answers; the other one is filled with "" or
  // 0 and not compared.
  struct Case {
    const char* method;
    const char* url;
    std::optional<std::string> origin;
    K kind;
    std::string target;  // the file's path or the call's name
    int status;          // for an answer
  };
  // Kept in its Linux form because the loop passes it through on() like the other origins.
  const std::string page(kLinuxOrigins.page);
  const Case cases[] = {
      {"GET", "kalemba://localhost/index.html", std::nullopt, K::Asset, "/index.html", 0},
      {"GET", "kalemba://localhost", std::nullopt, K::Asset, "/", 0},
      {"GET", "kalemba://localhost/assets/app-1.js?v=2#top", std::nullopt, K::Asset, "/assets/app-1.js", 0},
      {"GET", "kalemba://localhost/fonts/a%20b.woff2", std::nullopt, K::Asset, "/fonts/a%20b.woff2", 0},
      {"POST", "ipc://localhost/read_resource", page, K::Call, "read_resource", 0},
      {"POST", "ipc://localhost/service/updater.check", page, K::Call, "service/updater.check", 0},
      {"POST", "ipc://localhost/service%2Fopener.open_url", page, K::Call, "service/opener.open_url", 0},
      {"POST", "ipc://localhost/bad%zzname%4", page, K::Call, "bad%zzname%4", 0},
      {"OPTIONS", "ipc://localhost/start_recording", page, K::Answer, "", 204},
      {"GET", "ipc://localhost/start_recording", page, K::Answer, "", 405},
      {"POST", "ipc://localhost/start_recording", "null", K::Answer, "", 403},
      {"POST", "ipc://localhost/start_recording", std::nullopt, K::Answer, "", 403},
      {"POST", "ipc://localhost/start_recording", "https://example.com", K::Answer, "", 403},
      {"GET", "kalemba://other/index.html", std::nullopt, K::Answer, "", 404},
      {"GET", "kalemba://localhost.evil/index.html", std::nullopt, K::Answer, "", 404},
      {"POST", "ipc://other/start_recording", page, K::Answer, "", 404},
      {"GET", "https://example.com/index.html", std::nullopt, K::Answer, "", 404},
      {"GET", "index.html", std::nullopt, K::Answer, "", 404},
  };
  for (const auto& c : cases) {
    // The request holds views, so the rewritten address and origin need named strings that live
    // until the router has returned.
    const std::string url = on(o, c.url);
    std::optional<std::string> origin = c.origin ? std::optional(on(o, *c.origin)) : std::nullopt;
    // The flag is true throughout; the gate's own table covers false.
    WebRequest request{c.method, url, origin, true};
    Routed r = route_request(o, request);
    SCOPED_TRACE(std::string(c.method) + " " + url);
    // A wrong kind ends the test, since the target or status compared below would then have no
    // meaning.
    ASSERT_EQ(r.kind, c.kind);
    if (c.kind != K::Answer) {
      EXPECT_EQ(r.target, c.target);
      continue;
    }
    EXPECT_EQ(r.answer.status, c.status);
    // Only the page's own preflight and calls get CORS permissions; a refusal gets none.
    bool cors = false;
    for (const auto& [name, value] : r.answer.headers)
      if (name == "Access-Control-Allow-Origin") cors = value == o.page;
    // 204 and 405 come after the gate has accepted the page, so they must carry its origin; 403
    // and 404 must not. A header with another value, such as "*", counts as missing.
    EXPECT_EQ(cors, c.status == 204 || c.status == 405);
  }
}

TEST_P(Routing, NavigationStaysOnThePageOrOpensTheMakersSiteOutside) {
  const WebOrigins& o = GetParam();
  struct Case {
    const char* url;
    Navigation expected;
  };
  const Case cases[] = {
      {"kalemba://localhost/index.html", Navigation::Stay},
      {"kalemba://localhost/index.html#/cartes", Navigation::Stay},
      {"https://meltrova.be/aide", Navigation::OpenOutside},
      {"https://www.meltrova.be/", Navigation::OpenOutside},
      {"http://meltrova.be/", Navigation::Refuse},
      {"https://meltrova.be.evil.com/", Navigation::Refuse},
      {"ipc://localhost/start_recording", Navigation::Refuse},
      {"kalemba://other/index.html", Navigation::Refuse},
      {"file:///C:/Windows/win.ini", Navigation::Refuse},
      {"javascript:alert(1)", Navigation::Refuse},
      {"about:blank", Navigation::Refuse},
  };
  for (const auto& c : cases) EXPECT_EQ(navigation_decision(o, on(o, c.url), "meltrova.be"), c.expected) << c.url;
}

INSTANTIATE_TEST_SUITE_P(BothWindows, Routing, testing::Values(kLinuxOrigins, kWindowsOrigins),
                         [](const testing::TestParamInfo<WebOrigins>& info) {
                           // The two pages differ, so comparing them is enough to give the
                           // instances distinct names, as the test framework requires.
                           return info.param.page == kLinuxOrigins.page ? std::string("Linux") : std::string("Windows");
                         });

}  // namespace
}  // namespace kalemba::platform
