/*
 * Checks the update path from the outside in: signature verification on whole buffers and on
 * streams, the reading of a release answer, an Updater run against a local server, and the records
 * that tell the next start how an install ended. The Updater cases follow one order: put the
 * package on the server, publish an answer that points to it, call check(), then
 * download_and_install(). They rely on the offer check() leaves in that Updater object, and after
 * a refusal they confirm that the executable and the data folder are as before. Signatures come
 * from real minisign runs through the Keys helper.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <thread>

#include "../resources/test_servers.h"
#include "test_signing.h"
#include "release.h"
#include "signature.h"
#include "update_outcome.h"
#include "update_test.h"
#include "updater.h"

namespace kalemba {
namespace {

namespace fs = std::filesystem;

using Json = nlohmann::json;
using testing_support::base64;
using testing_support::kComment;
using testing_support::Keys;
using testing_support::UpdateFixture;

TEST(UpdateSignature, OnlyTheExactBytesSignedByTheBuildKeyVerify) {
  Keys maker;
  Keys other("other");
  const std::string package = "#!/bin/sh\necho kalemba 1.0.1\n" + std::string(5000, 'k');
  const std::string signature = maker.sign(package, kComment);

  // The signature file as it is, or Base64-encoded as release answers carry it; prehashed
  // (the default) or signing the whole message (legacy).
  for (const std::string& form : {signature, base64(signature), maker.sign(package, kComment, /*legacy=*/true)}) {
    // On success the result carries the trusted comment, not just a yes, so a caller can compare
    // the version and platform that were signed.
    auto verified = verify_signature(maker.public_key_setting, form, package);
    ASSERT_TRUE(verified.ok()) << verified.error();
    EXPECT_EQ(verified.value(), kComment);
  }

  std::string tampered = package;
  // Flipping one bit keeps the length, so only the content can give the change away.
  tampered[100] ^= 1;
  std::string forged_comment = signature;
  // The package and its own signature still match here. What no longer fits is minisign's second
  // signature, which covers the first signature together with the trusted comment.
  forged_comment.replace(forged_comment.find("1.0.1"), 5, "9.9.9");
  struct Case {
    const char* what;
    std::string key, signature, data;
  };
  // Each row spoils one input and keeps the others valid, so a refusal can be traced to that
  // input.
  const Case refused[] = {
      {"tampered bytes", maker.public_key_setting, signature, tampered},
      {"truncated package", maker.public_key_setting, signature, package.substr(0, package.size() - 1)},
      {"another key", other.public_key_setting, signature, package},
      {"malformed signature", maker.public_key_setting, "not a signature", package},
      {"signature of other bytes", maker.public_key_setting, maker.sign("other bytes", kComment), package},
      {"trusted comment rewritten", maker.public_key_setting, forged_comment, package},
      {"malformed key", "AAAA", signature, package},
  };
  for (const auto& c : refused) {
    auto r = verify_signature(c.key, c.signature, c.data);
    EXPECT_FALSE(r.ok()) << c.what;
    if (!r.ok()) {
      // The prefix is checked because messages from several stages share one error channel, and it
      // names the stage that refused.
      EXPECT_EQ(r.error().rfind("signature: ", 0), 0u) << c.what;
    }
  }
}

TEST(UpdateSignature, AFileFedInPiecesVerifiesLikeTheWholeBytes) {
  Keys maker;
  const std::string package = testing_support::pseudo_random_bytes(300000);
  // Feeds the data in pieces of 65537 bytes, one more than 64 KiB, so that piece edges drift off
  // round block boundaries. 300000 bytes make four full pieces and a last one of 37852, which
  // substr shortens by itself. A refusal by create() and one by finish() come back as the same
  // kind of result.
  auto feed = [&](const std::string& signature, const std::string& data) -> Result<std::string> {
    auto v = StreamVerifier::create(maker.public_key_setting, signature);
    if (!v) return std::move(v).take_error();
    for (std::size_t at = 0; at < data.size(); at += 65537) v.value().update(std::string_view(data).substr(at, 65537));
    return v.value().finish();
  };
  auto good = feed(maker.sign(package, kComment), package);
  ASSERT_TRUE(good.ok()) << good.error();
  EXPECT_EQ(good.value(), kComment);
  // The comment can be read before any data is fed.
  EXPECT_EQ(StreamVerifier::create(maker.public_key_setting, maker.sign(package, kComment)).value().comment().value(),
            kComment);
  std::string tampered = package;
  // The last byte lies in the short fifth piece, so this fails to be noticed if the tail is left
  // out of the hash.
  tampered.back() ^= 1;
  EXPECT_FALSE(feed(maker.sign(package, kComment), tampered).ok());
  // A legacy signature covers the whole message at once, which a stream cannot give.
  EXPECT_EQ(feed(maker.sign(package, kComment, true), package).error().rfind("signature: ", 0), 0u);
}

TEST(UpdateRelease, OffersOnlyANewerWellFormedPackage) {
  const std::string server = "https://kalemba.meltrova.be";
  // The running version is fixed at 1.0.0, so each answer below is judged as newer or not against
  // that.
  auto offer = [&](const std::string& json) { return read_release(json, "1.0.0", "linux-x86_64", server); };
  auto ok = offer(R"({"version":"1.0.1","notes":"## Corrigé\n- Le son revient","pub_date":"2026-12-01",
                      "url":"https://kalemba.meltrova.be/k","signature":"c2ln"})");
  ASSERT_TRUE(ok.ok());
  ASSERT_TRUE(ok.value().has_value());
  EXPECT_EQ(ok.value()->version, "1.0.1");
  EXPECT_EQ(ok.value()->notes, "## Corrigé\n- Le son revient");

  // The package may also be listed per platform, and a leading "v" is dropped from the version.
  auto nested = offer(R"({"version":"v1.2.0","platforms":{"linux-x86_64":{"url":"https://x/k","signature":"c2ln"}}})");
  ASSERT_TRUE(nested.ok() && nested.value().has_value());
  EXPECT_EQ(nested.value()->version, "1.2.0");

  // Not newer is a successful answer with no value, not an error. Two of these lack a url and a
  // signature, so the version has to be compared before those are required. "1.0" counts as equal
  // to 1.0.0.
  for (const char* same_or_older : {R"({"version":"1.0.0"})", R"({"version":"0.9.9","url":"https://x","signature":"s"})",
                                    R"({"version":"1.0"})"}) {
    auto r = offer(same_or_older);
    ASSERT_TRUE(r.ok()) << same_or_older;
    EXPECT_FALSE(r.value().has_value()) << same_or_older;
  }
  // The entries with version 2.0.0 are newer than 1.0.0, so they get past the version comparison
  // and are refused for a missing signature, a url scheme, or a platform list without
  // linux-x86_64.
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

TEST(Updater, InstallsOnlyAPackageSignedForThisVersionAndPlatform) {
  UpdateFixture f;
  Keys other("other");
  const std::string good = "new executable 1.0.1";
  f.server.put("good.bin", good);
  std::string tampered = good;
  tampered[0] = 'N';
  f.server.put("tampered.bin", tampered);
  const std::string url = f.server.url() + "/";

  struct Case {
    const char* what;
    std::string offered, file, signature;
    const char* says;
  };
  // The last field is the expected start of the error, not all of it. truncated.bin is a complete
  // HTTP answer holding 8 of the 20 signed bytes, so the signature has to catch it, not the
  // network layer. In the rows with a foreign comment the bytes verify, and only the comparison
  // with the offered version and platform refuses them.
  const Case refused[] = {
      {"tampered package", "1.0.1", "tampered.bin", f.maker.sign(good, kComment), "signature: "},
      {"another key", "1.0.1", "good.bin", other.sign(good, kComment), "signature: signed with another key"},
      {"not a signature", "1.0.1", "good.bin", "not a signature", "signature: "},
      {"cut short", "1.0.1", "truncated.bin", f.maker.sign(good, kComment), "signature: "},
      {"missing package", "1.0.1", "missing.bin", f.maker.sign(good, kComment), "network: HTTP 404"},
      {"an old package offered as newer", "9.9.9", "good.bin", f.maker.sign(good, "kalemba 1.0.0 linux-x86_64"),
       "update: the package is signed as \"kalemba 1.0.0 linux-x86_64\", not as \"kalemba 9.9.9 linux-x86_64\""},
      {"another platform", "1.0.1", "good.bin", f.maker.sign(good, "kalemba 1.0.1 windows-x86_64"), "update: "},
      {"no version in the comment", "1.0.1", "good.bin", f.maker.sign(good, "kalemba linux-x86_64"), "update: "},
      {"the catalogue's comment", "1.0.1", "good.bin", f.maker.sign(good, "kalemba catalogue"), "update: "},
      {"legacy signature", "1.0.1", "good.bin", f.maker.sign(good, kComment, /*legacy=*/true), "signature: "},
  };
  for (const auto& c : refused) {
    f.publish(c.offered, url + c.file, c.signature);
    // A new Updater per row keeps an offer from an earlier row out of this one.
    Updater updater(f.config);
    auto found = updater.check();
    // check() succeeds even for a bad signature, which is judged only during the install.
    ASSERT_TRUE(found.ok()) << found.error();
    ASSERT_TRUE(found.value().has_value());
    auto installed = updater.download_and_install(f.place());
    ASSERT_FALSE(installed.ok()) << c.what;
    EXPECT_EQ(installed.error().rfind(c.says, 0), 0u) << c.what << ": " << installed.error();
    f.expect_untouched(c.what);
  }

  // What a good package becomes is each system's own (update_linux_test.cpp, update_windows_test.cpp).
  f.publish("1.0.1", url + "good.bin", f.maker.sign(good, kComment));
  Updater updater(f.config);
  // A valid release is published, but this Updater has not called check(), so it has no offer to
  // install.
  EXPECT_EQ(updater.download_and_install(f.place()).error(), "update: no update has been offered");
  f.expect_untouched("nothing offered");

  f.publish("1.0.0", url + "good.bin", f.maker.sign(good, "kalemba 1.0.0 linux-x86_64"));  // no update
  auto none = Updater(f.config).check();
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none.value().has_value());
}

TEST(Updater, APackageOverTheSizeCapIsRefused) {
  UpdateFixture f;
  const std::string big = testing_support::pseudo_random_bytes(3 * 1024 * 1024);
  f.server.put("big.bin", big);
  // The signature is valid for all 3 MiB, which leaves the 2 MiB cap as the only reason to refuse.
  f.publish("1.0.1", f.server.url() + "/big.bin", f.maker.sign(big, kComment));
  f.config.max_package_bytes = 2 * 1024 * 1024;
  Updater updater(f.config);
  ASSERT_TRUE(updater.check().ok());
  EXPECT_EQ(updater.download_and_install(f.place()).error(), "update: the package is larger than 2 MiB");
  f.expect_untouched("too large");
}

// While one install is downloading, a second is refused by the updater itself.
TEST(Updater, OneInstallAtATime) {
  UpdateFixture f;
  const std::string good = "new executable 1.0.1";
  auto& upstream = f.server.upstream();
  // Announces 20 bytes but sends 4 and holds the connection, so the first install stays in its
  // download until release() is called.
  upstream.script("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(good.size()) + "\r\n\r\nnew ", /*hold=*/true);
  f.publish("1.0.1", "http://127.0.0.1:" + std::to_string(upstream.port()) + "/slow.bin", f.maker.sign(good, kComment));
  Updater updater(f.config);
  ASSERT_TRUE(updater.check().ok());

  // Written by the thread and read only after join(), so it needs no lock.
  std::optional<Result<AfterInstall>> first;
  std::thread running([&] { first = updater.download_and_install(f.place()); });
  // The package's temporary appears once the first install holds the updater.
  const fs::path folder = f.package_folder();
  // The folder may not exist yet, which counts as no files.
  auto files = [&]() -> std::ptrdiff_t {
    std::error_code code;
    return fs::exists(folder, code) ? std::distance(fs::directory_iterator(folder), {}) : 0;
  };
  const std::ptrdiff_t before = files();
  // The limit keeps the test from hanging if the first install ends without creating a file.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (files() <= before && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(updater.download_and_install(f.place()).error(), "update: an update is already being installed");
  // Must come before join(), which would otherwise wait on a download that is still held open.
  upstream.release();  // the body ends short of its length
  running.join();
  ASSERT_TRUE(first.has_value());
  // A body of 4 bytes out of 20 is reported as a network error, before any verdict on the
  // signature.
  EXPECT_EQ(first->error().rfind("network: ", 0), 0u) << first->error();
  f.expect_untouched("cut off");
}

// The record written before an installer starts tells the next start whether the update took;
// a failure is kept for the next check, and forgotten once a later attempt or version settles it.
TEST(UpdateOutcome, TheNextStartTellsWhetherTheInstallerTook) {
  testing_support::TempDir home;
  const fs::path data = home.path() / "data";
  const fs::path installer = updates_folder(data) / "kalemba-1.0.1-windows-x86_64-setup.exe";
  // The data folder does not exist yet, as on a first start, and that must settle as none.
  EXPECT_EQ(settle_pending_update(data, "1.0.0"), UpdateOutcome::none);

  struct Case {
    const char* running;
    UpdateOutcome outcome;
  };
  // A version above the offered one, 1.2 against 1.0.1, also counts as taken. The failed case
  // stays last because the checks after the loop start from the failure it leaves.
  for (const Case& c : {Case{"1.0.1", UpdateOutcome::took}, Case{"1.2", UpdateOutcome::took},
                        Case{"1.0.0", UpdateOutcome::failed}}) {
    ASSERT_TRUE(record_pending_update(data, "1.0.1", "1.0.0").ok());
    testing_support::write_file(installer, "installer");
    EXPECT_EQ(settle_pending_update(data, c.running), c.outcome) << c.running;
    // Removal does not depend on the outcome: whatever in the folder is not a .json file goes at
    // each settling.
    EXPECT_FALSE(fs::exists(installer)) << c.running;
    // Settled once: the next start has nothing to settle.
    EXPECT_EQ(settle_pending_update(data, c.running), UpdateOutcome::none) << c.running;
    // Reads failed.json, which the second settling above leaves in place because it found no
    // pending record.
    auto failure = update_failure(data);
    EXPECT_EQ(failure.has_value(), c.outcome == UpdateOutcome::failed) << c.running;
    if (failure) {
      EXPECT_EQ(failure->version, "1.0.1");
      EXPECT_EQ(failure->detail, "update: version 1.0.1 was not installed; version 1.0.0 still runs");
    }
  }

  // A new attempt decides anew, and its success clears the failure.
  ASSERT_TRUE(update_failure(data).has_value());
  ASSERT_TRUE(record_pending_update(data, "1.0.1", "1.0.0").ok());
  // Recording the attempt already deletes failed.json, before its outcome is known.
  EXPECT_FALSE(update_failure(data).has_value());
  EXPECT_EQ(settle_pending_update(data, "1.0.1"), UpdateOutcome::took);
  EXPECT_FALSE(update_failure(data).has_value());

  // A record that cannot be read is dropped.
  testing_support::write_file(updates_folder(data) / "pending.json", "{\"version\":");
  // The cut-off JSON parses to nothing, so no outcome is decided, yet the file is still deleted
  // and later starts do not meet it again.
  EXPECT_EQ(settle_pending_update(data, "1.0.0"), UpdateOutcome::none);
  EXPECT_FALSE(fs::exists(updates_folder(data) / "pending.json"));
  EXPECT_FALSE(update_failure(data).has_value());
}

}  // namespace
}  // namespace kalemba
