// The host's settings, fixed when the executable is built (CMake cache variables).
#pragma once

#include <string>

#include "platform/platform.h"

namespace kalemba {

struct BuildConfig {
  platform::Identity identity;     // "Kalemba", "be.meltrova.kalemba", "1.0.0"
  platform::WindowSpec window;     // the window table
  std::string server_url;          // the maker's server: scheme and host, no trailing slash
  std::string site_host;           // the maker's web site host (the URL opener's allow-list)
  std::string update_public_key;   // two-line Ed25519 public-key text, Base64-encoded again
};

// The configuration of this build (values from the build settings).
BuildConfig build_config();

}  // namespace kalemba
