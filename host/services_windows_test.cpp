#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "services.h"

namespace kalemba {
namespace {

// Run through tools/wine/with-pulse.sh, which says in KALEMBA_TEST_CAPTURE_SOURCE whether a
// sound server runs ("sine": its null sink is a playback device) or none at all ("none").
TEST(SoundOutput, TheDefaultPlaybackDeviceOrNone) {
  const char* server = std::getenv("KALEMBA_TEST_CAPTURE_SOURCE");
  if (!server) GTEST_SKIP() << "run through tools/wine/with-pulse.sh [--no-source]";
  EXPECT_EQ(sound_output_here(), std::string(server) == "none" ? "none" : "present") << server;
}

}  // namespace
}  // namespace kalemba
