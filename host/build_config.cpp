// Compiled once per executable: the shipped build and the test build differ only here
// (server URL, test automation) and in the automation file they link.
#include "build_config.h"

#ifndef KALEMBA_SERVER_URL
#error "KALEMBA_SERVER_URL must be set by the build"
#endif
#ifndef KALEMBA_SITE_HOST
#error "KALEMBA_SITE_HOST must be set by the build"
#endif

namespace kalemba {

BuildConfig build_config() {
  BuildConfig c;
  c.identity = {"Kalemba", "be.meltrova.kalemba", KALEMBA_VERSION};
  c.window.label = "main";
  c.window.title = "Kalemba";
  c.window.width = 1280;
  c.window.height = 820;
  c.window.min_width = 1000;
  c.window.min_height = 680;
  c.window.centred = true;
  c.window.start_path = "index.html";
  c.window.background = 0x020817;
  c.server_url = KALEMBA_SERVER_URL;
  c.site_host = KALEMBA_SITE_HOST;
  c.update_public_key = KALEMBA_UPDATE_PUBKEY;
  return c;
}

}  // namespace kalemba
