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

// An executable in a folder of its own, the learner's data folder, and the update server.
struct UpdateFixture {
  Keys maker;
  TempDir home;
  fs::path exe = home.path() / "app" / "kalemba";
  fs::path data = home.path() / "data";
  Nginx server{R"(location /api/apps/kalemba/update/ { default_type application/json; }
                  location = /truncated.bin { return 200 "new exec"; })"};
  UpdaterConfig config;

  UpdateFixture() {
    fs::create_directories(exe.parent_path());
    fs::create_directories(data);
    write_file(exe, "old executable");
    config.server_url = server.url();
    config.current_version = "1.0.0";
    config.public_key = maker.public_key_setting;
  }
  void publish(const std::string& version, const std::string& url, const std::string& signature) {
    server.put("api/apps/kalemba/update/" + config.target + "/" + config.arch + "/1.0.0",
               nlohmann::json{{"version", version}, {"url", url}, {"signature", base64(signature)}}.dump());
  }
  InstallPlace place() const { return InstallPlace{exe, data}; }
  // Where this system keeps the package while it downloads.
  fs::path package_folder() const {
    Release offered;
    offered.version = "1.0.1";
    return package_destination(place(), offered, "linux-x86_64").parent_path();
  }
  // The executable is byte-identical, nothing was left beside it, and no package and no record
  // of an install were left in the data folder.
  void expect_untouched(const std::string& what) {
    EXPECT_EQ(read_file(exe), "old executable") << what;
    EXPECT_EQ(std::distance(fs::directory_iterator(exe.parent_path()), {}), 1) << what;
    std::error_code code;
    for (const auto& entry : fs::recursive_directory_iterator(data, code))
      EXPECT_TRUE(entry.is_directory()) << what << ": " << entry.path().string() << " was left";
  }
};

}  // namespace kalemba::testing_support
