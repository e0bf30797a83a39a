// The download tests' fixture, shared by the tests of both systems (test code only): a data
// folder, nginx serving the resources, and the context the resource commands use.
#pragma once

#include <gtest/gtest.h>

#include "download.h"
#include "install_record.h"
#include "test_servers.h"

namespace kalemba::testing_support {

namespace fs = std::filesystem;

// Files under /api/resources/ are served with real byte ranges; the other folders inject faults.
inline const char* kLocations = R"(
    location /api/resources/norange/ { max_ranges 0; }
    location /api/resources/fail/ { return 500; }
    location /api/resources/slow/ { limit_rate 512k; }
    location /api/resources/upstream/ { proxy_pass http://127.0.0.1:@UPSTREAM@; proxy_buffering off; }
)";

inline CatalogEntry entry_for(const std::string& url, const std::string& bytes, std::uint32_t version = 1) {
  return CatalogEntry{version, bytes.size(), sha256_of(bytes), url, std::nullopt};
}

class Download : public ::testing::Test {
 protected:
  Download() : nginx(kLocations) {
    context.data_dir = [this] { return Result<fs::path>(data_dir); };
    context.server_url = nginx.url();
    context.downloads = &downloads;
    context.http.read_timeout = std::chrono::seconds(2);
    context.model_installed = [this] { ++model_notices; };
  }

  struct Outcome {
    Status status;
    std::vector<std::uint64_t> progress;  // `downloaded` of each message
  };

  Outcome run(const std::string& key, const CatalogEntry& entry) {
    Outcome out{ok_status(), {}};
    out.status = download_resource(context, key, entry, [&](std::uint64_t downloaded, std::uint64_t total) {
      EXPECT_EQ(total, entry.size);
      out.progress.push_back(downloaded);
    });
    if (out.status.ok() || out.status.error() != "download_active") {
      auto active = downloads.with([&](std::set<std::string>& keys) { return keys.count(key); });
      EXPECT_TRUE(active.ok() && active.value() == 0) << key << " stayed registered";
    }
    return out;
  }

  fs::path root() const { return data_dir / "resources"; }
  fs::path file(const std::string& key) const { return root() / key; }
  fs::path partial(const std::string& key) const { return root() / (key + ".part"); }
  InstallRecord record() const { return load_install_record(root()); }

  TempDir temp;
  fs::path data_dir = temp.path();
  Nginx nginx;
  ActiveDownloads downloads;
  ResourceContext context;
  int model_notices = 0;
};

inline std::string error_of(const Status& s) { return s.ok() ? "(success)" : s.error(); }

}  // namespace kalemba::testing_support
