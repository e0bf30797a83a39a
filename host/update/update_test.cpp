#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "../resources/test_servers.h"
#include "release.h"
#include "signature.h"
#include "updater.h"

namespace kalemba {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string base64(const std::string& text) {
  static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < text.size(); i += 3) {
    unsigned v = (unsigned char)text[i] << 16 | (unsigned char)text[i + 1] << 8 | (unsigned char)text[i + 2];
    for (int k = 18; k >= 0; k -= 6) out += table[(v >> k) & 63];
  }
  if (i + 1 == text.size()) {
    unsigned v = (unsigned char)text[i] << 16;
    out += table[(v >> 18) & 63];
    out += table[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == text.size()) {
    unsigned v = (unsigned char)text[i] << 16 | (unsigned char)text[i + 1] << 8;
    out += table[(v >> 18) & 63];
    out += table[(v >> 12) & 63];
    out += table[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// A key pair made with minisign, as the maker makes theirs; signatures as release answers
// carry them (the signature file, Base64-encoded).
struct Keys {
  testing_support::TempDir dir;
  std::string name;
  std::string public_key_setting;

  explicit Keys(const std::string& key_name = "maker") : name(key_name) {
    auto pk = dir.path() / (name + ".pub"), sk = dir.path() / (name + ".key");
    std::string cmd = "minisign -G -W -p '" + pk.string() + "' -s '" + sk.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    public_key_setting = base64(slurp(pk));
  }
  std::string sign(const std::string& package, bool legacy = false) {
    auto file = dir.path() / "package.bin";
    testing_support::write_file(file, package);
    std::string cmd = "minisign -S " + std::string(legacy ? "-l " : "") + "-s '" + (dir.path() / (name + ".key")).string() +
                      "' -m '" + file.string() + "' -t 'kalemba 1.0.1' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return base64(slurp(dir.path() / "package.bin.minisig"));
  }
};

TEST(UpdateSignature, OnlyTheExactBytesSignedByTheBuildKeyVerify) {
  Keys maker;
  Keys other("other");
  const std::string package = "#!/bin/sh\necho kalemba 1.0.1\n" + std::string(5000, 'k');
  const std::string signature = maker.sign(package);

  EXPECT_TRUE(verify_signature(maker.public_key_setting, signature, package).ok());
  EXPECT_TRUE(verify_signature(maker.public_key_setting, maker.sign(package, /*legacy=*/true), package).ok());

  std::string tampered = package;
  tampered[100] ^= 1;
  struct Case {
    const char* what;
    std::string key, signature, data;
  };
  const Case refused[] = {
      {"tampered bytes", maker.public_key_setting, signature, tampered},
      {"truncated package", maker.public_key_setting, signature, package.substr(0, package.size() - 1)},
      {"another key", other.public_key_setting, signature, package},
      {"malformed signature", maker.public_key_setting, "not a signature", package},
      {"signature of other bytes", maker.public_key_setting, maker.sign("other bytes"), package},
      {"malformed key", "AAAA", signature, package},
  };
  for (const auto& c : refused) {
    auto r = verify_signature(c.key, c.signature, c.data);
    EXPECT_FALSE(r.ok()) << c.what;
    if (!r.ok()) {
      EXPECT_EQ(r.error().rfind("signature: ", 0), 0u) << c.what;
    }
  }
}

TEST(UpdateRelease, OffersOnlyANewerWellFormedPackage) {
  const std::string server = "https://kalemba.meltrova.be";
  auto offer = [&](const std::string& json) { return read_release(json, "1.0.0", "linux-x86_64", server); };
  auto ok = offer(R"({"version":"1.0.1","notes":"## Corrigé\n- Le son revient","pub_date":"2026-12-01",
                      "url":"https://kalemba.meltrova.be/k","signature":"c2ln"})");
  ASSERT_TRUE(ok.ok());
  ASSERT_TRUE(ok.value().has_value());
  EXPECT_EQ(ok.value()->version, "1.0.1");
  EXPECT_EQ(ok.value()->notes, "## Corrigé\n- Le son revient");

  auto nested = offer(R"({"version":"v1.2.0","platforms":{"linux-x86_64":{"url":"https://x/k","signature":"c2ln"}}})");
  ASSERT_TRUE(nested.ok() && nested.value().has_value());
  EXPECT_EQ(nested.value()->version, "1.2.0");

  for (const char* same_or_older : {R"({"version":"1.0.0"})", R"({"version":"0.9.9","url":"https://x","signature":"s"})",
                                    R"({"version":"1.0"})"}) {
    auto r = offer(same_or_older);
    ASSERT_TRUE(r.ok()) << same_or_older;
    EXPECT_FALSE(r.value().has_value()) << same_or_older;
  }
  for (const char* malformed : {"[]", "{", R"({"version":1})", R"({"version":"1.x"})",
                                R"({"version":"2.0.0","url":"https://x"})",
                                R"({"version":"2.0.0","url":"http://x/k","signature":"s"})",
                                R"({"version":"2.0.0","url":"file:///tmp/k","signature":"s"})",
                                R"({"version":"2.0.0","platforms":{"windows-x86_64":{"url":"https://x","signature":"s"}}})"}) {
    auto r = offer(malformed);
    EXPECT_FALSE(r.ok()) << malformed;
  }
  EXPECT_EQ(update_endpoint(server, "linux", "x86_64", "1.0.0"),
            "https://kalemba.meltrova.be/api/apps/kalemba/update/linux/x86_64/1.0.0");
}

TEST(Updater, InstallsASignedPackageAndRefusesAnythingElseLeavingTheExecutableUntouched) {
  Keys maker;
  Keys other("other");
  testing_support::TempDir home;
  const fs::path exe = home.path() / "kalemba";
  testing_support::write_file(exe, "old executable");

  const std::string good = "new executable 1.0.1";
  testing_support::Nginx server(R"(
    location /api/apps/kalemba/update/ { default_type application/json; }
    location = /truncated.bin { return 200 "new exec"; })");
  auto publish = [&](const std::string& version, const std::string& file, const std::string& signature) {
    server.put("api/apps/kalemba/update/linux/x86_64/1.0.0",
               R"({"version":")" + version + R"(","url":")" + server.url() + "/" + file + R"(","signature":")" +
                   signature + R"("})");
  };
  server.put("good.bin", good);
  std::string tampered = good;
  tampered[0] = 'N';
  server.put("tampered.bin", tampered);

  UpdaterConfig config;
  config.server_url = server.url();
  config.current_version = "1.0.0";
  config.public_key = maker.public_key_setting;
  struct Case {
    const char* file;
    std::string signature;
  };
  const Case refused[] = {
      {"tampered.bin", maker.sign(good)},
      {"good.bin", other.sign(good)},
      {"good.bin", "bm90IGEgc2lnbmF0dXJl"},
      {"truncated.bin", maker.sign(good)},
      {"missing.bin", maker.sign(good)},
  };
  for (const auto& c : refused) {
    publish("1.0.1", c.file, c.signature);
    Updater updater(config);
    auto found = updater.check();
    ASSERT_TRUE(found.ok()) << found.error();
    ASSERT_TRUE(found.value().has_value());
    EXPECT_FALSE(updater.download_and_install(exe).ok()) << c.file;
    EXPECT_EQ(testing_support::read_file(exe), "old executable") << c.file;
    EXPECT_EQ(std::distance(fs::directory_iterator(home.path()), {}), 1) << c.file;
  }

  publish("1.0.1", "good.bin", maker.sign(good));
  Updater updater(config);
  EXPECT_FALSE(updater.download_and_install(exe).ok());  // nothing offered yet
  auto found = updater.check();
  ASSERT_TRUE(found.ok() && found.value().has_value());
  ASSERT_TRUE(updater.download_and_install(exe).ok());
  EXPECT_EQ(testing_support::read_file(exe), good);
  EXPECT_EQ(fs::status(exe).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);

  publish("1.0.0", "good.bin", maker.sign(good));  // the same version is no update
  auto none = Updater(config).check();
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none.value().has_value());
}

}  // namespace
}  // namespace kalemba
