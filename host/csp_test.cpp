#include "csp.h"

#include <gtest/gtest.h>

namespace kalemba {
namespace {

TEST(ContentSecurityPolicy, EveryDirectiveInOrder) {
  EXPECT_EQ(content_security_policy({"AAA=", "BBB="}, "https://kalemba.meltrova.be"),
            "default-src 'self'; script-src 'self' 'sha256-AAA=' 'sha256-BBB='; "
            "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; font-src 'self' data:; "
            "media-src 'self' blob:; connect-src 'self' https://kalemba.meltrova.be ipc: "
            "http://ipc.localhost; object-src 'none'; base-uri 'self'; form-action 'self'; "
            "frame-src 'none'");
}

TEST(ContentSecurityPolicy, NoInlineScriptLeavesSelfOnly) {
  auto csp = content_security_policy({}, "https://x.example");
  EXPECT_NE(csp.find("script-src 'self'; "), std::string::npos);
}

}  // namespace
}  // namespace kalemba
