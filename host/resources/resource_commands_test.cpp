/*
 * Drives the resource commands through a real Bridge, with a local web server for catalogues and
 * files and a temporary data folder. Commands::call hands a request to the bridge and then drains
 * the job queue on the test's own thread, so the reply is complete when it returns. Channel
 * messages are recorded in the loop, or refused with an exception when the page is marked as gone.
 * Catalogues are signed with one shared key pair, whose public half is set in every context.
 */
#include "resource_commands.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

#include "../update/test_signing.h"
#include "install_record.h"
#include "test_servers.h"

namespace kalemba {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// Runs the pool's and the main thread's jobs by hand, in order.
struct Loop {
  std::deque<std::function<void()>> jobs;
  std::vector<std::pair<std::int64_t, std::string>> delivered;
  bool page_gone = false;
  Dispatcher dispatcher() {
    // Three of the callbacks feed the same queue, so jobs run in the order they were posted,
    // whichever callback took them. The remaining one records a channel message, or throws in
    // place of a page that no longer exists. All of them capture `this`, so the Loop must stay
    // where it is while the bridge uses them.
    return {[this](auto job) { jobs.push_back(std::move(job)); },
            [this](auto job) { jobs.push_back(std::move(job)); },
            [this](std::int64_t id, const std::string& m) {
              if (page_gone) throw std::runtime_error("the page has gone away");
              delivered.emplace_back(id, m);
            },
            [this](auto job) { jobs.push_back(std::move(job)); }};
  }
  void drain() {
    while (!jobs.empty()) {
      // The job is taken off the queue before it runs, since it may post further jobs. The loop
      // ends only when those have run too.
      auto job = std::move(jobs.front());
      jobs.pop_front();
      job();
    }
  }
};

// The maker's key pair of these tests, made once.
Keys& maker() {
  static Keys keys;
  return keys;
}

struct Commands {
  TempDir data;
  // Must stay above `bridge`, which is built from its dispatcher and is destroyed before it.
  Loop loop;
  Bridge bridge{loop.dispatcher()};
  ActiveDownloads downloads;
  // Counts how often a command asks for the data folder; 0 shows that no command got that far.
  int data_dir_uses = 0;

  explicit Commands(const std::string& server_url) {
    auto context = std::make_shared<ResourceContext>();
    // This function and the `downloads` pointer both refer to this object, so a Commands must not
    // be copied or moved.
    context->data_dir = [this] {
      ++data_dir_uses;
      return Result<fs::path>(data.path());
    };
    context->server_url = server_url;
    context->public_key = maker().public_key_setting;
    context->downloads = &downloads;
    register_resource_commands(bridge, context);
  }

  Reply call(std::string_view name, const std::string& body) {
    // Status 0 matches no expected status, so a reply that never comes fails the checks. The
    // callback writes to this local variable, which is why the queue is drained before returning.
    Reply out{0, "", ""};
    bridge.handle(name, body, [&out](Reply r) { out = std::move(r); });
    loop.drain();
    return out;
  }
};

TEST(ResourceCommands, EntryThatDoesNotDecodeExactlyIsRefusedByTheBridge) {
  // No request in this test is meant to reach the network, so nothing has to answer at this
  // address.
  Commands c("http://127.0.0.1:1");
  // The fields come without braces so that one case can add a field to them and the later request
  // can use them as they are.
  const std::string good = R"("version":1,"size":4,"sha256":"x","url":"/api/resources/voices/fr.json")";
  // Each entry is wrong in one place: a field is missing, has the wrong type or is out of range.
  // 4294967296 is one too many for 32 bits and 18446744073709551616 one too many for 64. In the
  // last entry, minAppVersion is a number instead of a string.
  const std::string entries[] = {
      R"({"size":4,"sha256":"x","url":"/api/resources/voices/fr.json"})",
      R"({"version":"1","size":4,"sha256":"x","url":"/api/resources/voices/fr.json"})",
      R"({"version":-1,"size":4,"sha256":"x","url":"/api/resources/voices/fr.json"})",
      R"({"version":4294967296,"size":4,"sha256":"x","url":"/api/resources/voices/fr.json"})",
      R"({"version":1,"size":4.5,"sha256":"x","url":"/api/resources/voices/fr.json"})",
      R"({"version":1,"size":18446744073709551616,"sha256":"x","url":"/api/resources/voices/fr.json"})",
      R"({"version":1,"size":4,"sha256":null,"url":"/api/resources/voices/fr.json"})",
      R"({"version":1,"size":4,"sha256":"x"})",
      "{" + good + R"(,"minAppVersion":100})",
  };
  for (const auto& entry : entries) {
    Reply r = c.call("download_resource", R"({"key":"voices/fr.json","entry":)" + entry + R"(,"onProgress":{"__channel__":1}})");
    EXPECT_EQ(r.status, 400) << entry;
    // The body is itself a JSON string, so the expected prefix starts with a quotation mark. What
    // follows the prefix is the decoder's reason, which is not fixed here.
    EXPECT_EQ(r.body.rfind("\"invalid_args: `entry`: ", 0), 0u) << entry << " -> " << r.body;
  }
  EXPECT_EQ(c.data_dir_uses, 0);  // no command code ran
  EXPECT_FALSE(fs::exists(c.data.path() / "resources"));

  // An entry that decodes reaches the command, which judges the key.
  Reply bad_key = c.call("download_resource",
                         R"({"key":"Voices/fr.json","entry":{)" + good + R"(},"onProgress":{"__channel__":1}})");
  EXPECT_EQ(bad_key.body, "\"invalid_key\"");
  Reply missing_key = c.call("read_resource", "{}");
  EXPECT_EQ(missing_key.body, "\"invalid_args: missing argument `key`\"");
}

TEST(ResourceCommands, DownloadWithProgressThenInstalledAndReadBack) {
  Nginx nginx("");
  const std::string bytes = pseudo_random_bytes(600000);
  nginx.put("api/resources/voices/fr.bin", bytes);
  // `note` is a field the catalogue reader does not know. It must not cause a refusal, and it must
  // be gone from the listing, whereas minAppVersion is kept.
  const std::string catalogue = R"({"resources":{"voices/fr.bin":{"version":4,"size":600000,"sha256":")" +
                                sha256_of(bytes) +
                                R"(","url":"/api/resources/voices/fr.bin","minAppVersion":"1.0.0","note":"x"}}})";
  nginx.put("api/apps/kalemba/resources", catalogue);
  // The signature covers the exact bytes served, so the same string is both stored and signed.
  nginx.put("api/apps/kalemba/resources.minisig", maker().sign(catalogue, "kalemba catalogue"));
  Commands c(nginx.url());

  Reply catalog = c.call("resources_catalog", "{}");
  ASSERT_EQ(catalog.status, 200) << catalog.body;
  const Json listed = Json::parse(catalog.body);
  EXPECT_EQ(listed["voices/fr.bin"],
            (Json{{"version", 4}, {"size", 600000}, {"sha256", sha256_of(bytes)},
                  {"url", "/api/resources/voices/fr.bin"}, {"minAppVersion", "1.0.0"}}));

  EXPECT_EQ(c.call("resources_installed", "{}").body, "{}");
  // The listed entry is passed back unchanged, which also shows that what resources_catalog
  // returns is accepted as the `entry` argument.
  Reply done = c.call("download_resource", R"({"key":"voices/fr.bin","entry":)" + listed["voices/fr.bin"].dump() +
                                               R"(,"onProgress":{"__channel__":42}})");
  EXPECT_EQ(done.status, 200) << done.body;
  EXPECT_EQ(done.body, "null");
  // The first message reports 0 bytes and the last all 600000. The amount in the middle one is not
  // checked.
  ASSERT_EQ(c.loop.delivered.size(), 3u);
  EXPECT_EQ(c.loop.delivered[0], (std::pair<std::int64_t, std::string>{42, R"({"downloaded":0,"total":600000})"}));
  EXPECT_EQ(c.loop.delivered[2], (std::pair<std::int64_t, std::string>{42, R"({"downloaded":600000,"total":600000})"}));

  EXPECT_EQ(Json::parse(c.call("resources_installed", "{}").body),
            (Json{{"voices/fr.bin", {{"version", 4}, {"sha256", sha256_of(bytes)}}}}));
  Reply read = c.call("read_resource", R"({"key":"voices/fr.bin"})");
  EXPECT_EQ(read.content_type, "application/octet-stream");
  // Compared inside EXPECT_TRUE so that a failure does not print 600000 bytes.
  EXPECT_TRUE(read.body == bytes);
  // A valid key without an installed file and an invalid key get different answers.
  EXPECT_EQ(c.call("read_resource", R"({"key":"voices/en.bin"})").body, "\"not_installed\"");
  EXPECT_EQ(c.call("read_resource", R"({"key":"Voices/fr.json"})").body, "\"invalid_key\"");
}

TEST(ResourceCommands, ProgressToAPageThatHasGoneDoesNotStopTheDownload) {
  Nginx nginx("");
  const std::string bytes = pseudo_random_bytes(2000);
  nginx.put("api/resources/voices/en.json", bytes);
  Commands c(nginx.url());
  // From here on every delivery throws, yet the command must answer null and leave the complete
  // file in place.
  c.loop.page_gone = true;
  const Json entry = {{"version", 1}, {"size", 2000}, {"sha256", sha256_of(bytes)}, {"url", "/api/resources/voices/en.json"}};
  Reply done = c.call("download_resource",
                      R"({"key":"voices/en.json","entry":)" + entry.dump() + R"(,"onProgress":{"__channel__":3}})");
  EXPECT_EQ(done.body, "null");
  EXPECT_EQ(read_file(c.data.path() / "resources/voices/en.json"), bytes);
}

TEST(ResourceCommands, CatalogueFailuresAreRejections) {
  // Everything below /down/ answers 503, which tests a server that is reached but refuses. The
  // free port further down has no listener, so there the connection itself fails.
  Nginx nginx(R"(location /down/ { return 503; })");
  Commands c(nginx.url() + "/down");
  EXPECT_EQ(c.call("resources_catalog", "{}").body, "\"network: HTTP 503\"");
  Commands unreachable("http://127.0.0.1:" + std::to_string(free_port()));
  EXPECT_EQ(unreachable.call("resources_catalog", "{}").body.rfind("\"network: ", 0), 0u);
}

TEST(ResourceCommands, ACatalogueTheMakerDidNotSignIsAnsweredAsUnreachable) {
  Nginx nginx("");
  Keys other("other");
  const std::string catalogue =
      R"({"resources":{"voices/fr.json":{"version":1,"size":2,"sha256":"x","url":"/api/resources/voices/fr.json"}}})";
  // The second signature is sound but made with a different key. The third is made with the right
  // key over a text that is one space longer than the one served.
  const std::pair<const char*, std::optional<std::string>> signatures[] = {
      {"missing", std::nullopt},
      {"another key", other.sign(catalogue, "kalemba catalogue")},
      {"other bytes", maker().sign(catalogue + " ", "kalemba catalogue")},
  };
  int n = 0;
  for (const auto& [what, signature] : signatures) {
    // Each case gets its own path, so a signature stored for one case is never found by another.
    const std::string prefix = "case" + std::to_string(++n);
    nginx.put(prefix + "/api/apps/kalemba/resources", catalogue);
    if (signature) nginx.put(prefix + "/api/apps/kalemba/resources.minisig", *signature);
    Commands c(nginx.url() + "/" + prefix);
    Reply r = c.call("resources_catalog", "{}");
    EXPECT_EQ(r.status, 400) << what;
    EXPECT_EQ(r.body.rfind("\"network: catalogue signature: ", 0), 0u) << what << ": " << r.body;
    EXPECT_EQ(c.call("resources_installed", "{}").body, "{}") << what;
    EXPECT_FALSE(fs::exists(c.data.path() / "resources")) << what;
  }
}

// A signed catalogue served again after a newer one (to hold resources at an older version)
// is refused; the newest serial accepted is kept in the data folder, across runs.
TEST(ResourceCommands, AnOlderSignedCatalogueIsRefusedOnceANewerWasAccepted) {
  Nginx nginx("");
  // Replaces the catalogue and its signature together, as either one alone would not match the
  // other. The serial is the number at the end of the signed comment.
  auto serve = [&](std::uint32_t version, const std::string& comment) {
    const std::string catalogue = R"({"resources":{"whisper/ggml-small.bin":{"version":)" + std::to_string(version) +
                                  R"(,"size":5,"sha256":"cd","url":"/api/resources/whisper/ggml-small.bin"}}})";
    nginx.put("api/apps/kalemba/resources", catalogue);
    nginx.put("api/apps/kalemba/resources.minisig", maker().sign(catalogue, comment));
  };
  auto version_listed = [](const Reply& r) -> Json {
    // A refusal is returned as its text, so a failed comparison shows the error instead of a parse
    // exception.
    if (r.status != 200) return Json(r.body);
    return Json::parse(r.body)["whisper/ggml-small.bin"]["version"];
  };
  Commands c(nginx.url());
  const fs::path remembered = c.data.path() / "catalogue-serial";

  // Before any catalogue with a serial, one signed without it (an older server) is accepted.
  serve(1, "kalemba catalogue");
  EXPECT_EQ(version_listed(c.call("resources_catalog", "{}")), Json(1));
  serve(3, "kalemba catalogue 20261217100000");
  EXPECT_EQ(version_listed(c.call("resources_catalog", "{}")), Json(3));
  EXPECT_EQ(read_file(remembered), "20261217100000\n");
  // Where files have modes, the remembered serial must be readable and writable by its owner and
  // by nobody else.
  if constexpr (kFilesHaveModes)  // on Windows the data folder's access list keeps it private
    EXPECT_EQ(fs::status(remembered).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  struct Case {
    std::uint32_t version;
    std::string comment;
    std::string answer;
  };
  // The order matters, since each answer depends on the newest serial accepted so far. With
  // 20261217100000 remembered, a serial from the day before is refused, and so is a missing one,
  // which counts as 0. The same serial again is accepted. 20261218000000 then becomes the newest,
  // so the catalogue accepted just before it is now refused.
  const Case cases[] = {
      {2, "kalemba catalogue 20261216235959", "\"network: catalogue signature: older than the catalogue already accepted (serial 20261216235959, newest accepted 20261217100000)\""},
      {1, "kalemba catalogue", "\"network: catalogue signature: older than the catalogue already accepted (serial 0, newest accepted 20261217100000)\""},
      {3, "kalemba catalogue 20261217100000", "3"},  // the same one again
      {4, "kalemba catalogue 20261218000000", "4"},
      {3, "kalemba catalogue 20261217100000", "\"network: catalogue signature: older than the catalogue already accepted (serial 20261217100000, newest accepted 20261218000000)\""},
  };
  for (const auto& k : cases) {
    serve(k.version, k.comment);
    Reply r = c.call("resources_catalog", "{}");
    // One column serves both outcomes: the version number as text on success, the error body
    // otherwise.
    EXPECT_EQ(r.status == 200 ? version_listed(r).dump() : r.body, k.answer) << k.comment;
  }
  // The last case was refused, so it must not have put its lower serial in the file.
  EXPECT_EQ(read_file(remembered), "20261218000000\n");

  // A remembered serial that cannot be read counts as none.
  write_file(remembered, "garbage");
  // Serial 5 is far below the last one accepted, so it passes only because the unreadable file no
  // longer sets a limit. It is then remembered in place of the garbage.
  serve(1, "kalemba catalogue 5");
  EXPECT_EQ(version_listed(c.call("resources_catalog", "{}")), Json(1));
  EXPECT_EQ(read_file(remembered), "5\n");
}

}  // namespace
}  // namespace kalemba
