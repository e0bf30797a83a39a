// What the updater's tests of both systems share (test code only): the maker's keys, an
// executable in a folder of its own and the update server.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../resources/test_servers.h"
#include "test_signing.h"
#include "updater.h"

namespace kalemba::testing_support {

inline const char* kComment = "kalemba 1.0.1 linux-x86_64";

// An executable in a folder of its own, and the update server.
struct UpdateFixture {
  Keys maker;
  TempDir home;
  fs::path exe = home.path() / "kalemba";
  Nginx server{R"(location /api/apps/kalemba/update/ { default_type application/json; }
                  location = /truncated.bin { return 200 "new exec"; })"};
  UpdaterConfig config;

  UpdateFixture() {
    write_file(exe, "old executable");
    config.server_url = server.url();
    config.current_version = "1.0.0";
    config.public_key = maker.public_key_setting;
  }
  void publish(const std::string& version, const std::string& url, const std::string& signature) {
    server.put("api/apps/kalemba/update/linux/x86_64/1.0.0",
               nlohmann::json{{"version", version}, {"url", url}, {"signature", base64(signature)}}.dump());
  }
  // The executable is byte-identical and nothing was left beside it.
  void expect_untouched(const std::string& what) {
    EXPECT_EQ(read_file(exe), "old executable") << what;
    EXPECT_EQ(std::distance(fs::directory_iterator(exe.parent_path()), {}), 1) << what;
  }
};

}  // namespace kalemba::testing_support
