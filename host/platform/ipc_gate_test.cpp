/*
 * Runs ipc_gate over one table of method, Origin value and page flag, and compares each outcome
 * with the expected one. The gate is a pure function, so the rows share no state and their order
 * does not matter.
 */
#include "platform/ipc_gate.h"

#include <gtest/gtest.h>

namespace kalemba::platform {
namespace {

TEST(IpcGate, OnlyThePageOfTheWindowMayCall) {
  struct Case {
    const char* method;
    const char* origin;
    bool from_our_page;
    IpcGate expected;
  };
  // The origin must match whole and case for case, so a trailing slash, a longer host or capitals
  // are refused. The two OPTIONS rows with the page's origin differ only in the flag: preflight is
  // decided before the flag is read.
  const Case cases[] = {
      {"POST", "kalemba://localhost", true, IpcGate::Call},
      {"GET", "kalemba://localhost", true, IpcGate::Call},  // the handler answers 405 itself
      {"OPTIONS", "kalemba://localhost", true, IpcGate::Preflight},
      {"OPTIONS", "kalemba://localhost", false, IpcGate::Preflight},
      {"POST", "kalemba://localhost", false, IpcGate::Refuse},
      {"POST", nullptr, true, IpcGate::Refuse},
      {"POST", "null", true, IpcGate::Refuse},  // sandboxed frame, data: or blob: document
      {"OPTIONS", "null", true, IpcGate::Refuse},
      {"POST", "", true, IpcGate::Refuse},
      {"POST", "kalemba://localhost/", true, IpcGate::Refuse},
      {"POST", "kalemba://localhost.evil", true, IpcGate::Refuse},
      {"POST", "KALEMBA://LOCALHOST", true, IpcGate::Refuse},
      {"POST", "kalemba://other", true, IpcGate::Refuse},
      {"POST", "http://127.0.0.1:18765", true, IpcGate::Refuse},
      {"OPTIONS", "https://example.com", false, IpcGate::Refuse},
  };
  // EXPECT_EQ lets the remaining rows run after a failure; the streamed values tell which row
  // failed, with "(none)" because a null pointer must not be printed as a string.
  for (const auto& c : cases)
    EXPECT_EQ(ipc_gate(c.method, c.origin, c.from_our_page), c.expected)
        << c.method << " " << (c.origin ? c.origin : "(none)") << " " << c.from_our_page;
}

}  // namespace
}  // namespace kalemba::platform
