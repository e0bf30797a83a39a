/*
 * Compares the policy built by content_security_policy with the expected text, once with two
 * script hashes and once with none.
 */
#include "csp.h"

#include <gtest/gtest.h>

namespace kalemba {
namespace {

TEST(ContentSecurityPolicy, EveryDirectiveInOrder) {
  EXPECT_EQ(content_security_policy({"AAA=", "BBB="}, "ipc://localhost"),
            "default-src 'self'; script-src 'self' 'sha256-AAA=' 'sha256-BBB='; "
            "style-src 'self'; img-src 'self'; font-src 'self'; media-src blob:; "
            "connect-src 'self' ipc://localhost; object-src 'none'; base-uri 'self'; form-action 'self'; "
            "frame-src 'none'");
}

TEST(ContentSecurityPolicy, NoInlineScriptLeavesSelfOnly) {
  auto csp = content_security_policy({}, "https://ipc.localhost");
  // The semicolon right after 'self' in the searched text shows that no hash was added.
  EXPECT_NE(csp.find("script-src 'self'; "), std::string::npos);
  EXPECT_NE(csp.find("connect-src 'self' https://ipc.localhost; "), std::string::npos);
}

}  // namespace
}  // namespace kalemba
