/*
 * Runs download_resource, and at the end read_resource, against real files and the fixture's web
 * server, and checks the status text, the files on disk, the install record and the reported
 * progress. Most cases prepare the server's content and perhaps a partial file, call `run` with an
 * entry built from the expected bytes, then look at what was left behind. Keys under test share
 * one resources root, so a later step in a test often continues from the file or partial file of
 * an earlier one. Threaded cases hold a transfer open and must join their thread before reading
 * its result.
 */
#include "download.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "download_test.h"
#include "file_io.h"

namespace kalemba {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

TEST_F(Download, InstallsRecordsAndReportsProgressEvery512KiB) {
  // 3 * 524288 + 123 = 1572987 bytes: three full progress steps and a short tail, so the periodic
  // reports and the closing one can both be seen.
  const std::string v1 = pseudo_random_bytes(3 * 524288 + 123, 1);
  nginx.put("api/resources/voices/fr.bin", v1);
  auto first = run("voices/fr.bin", entry_for("/api/resources/voices/fr.bin", v1, 1));
  ASSERT_TRUE(first.status.ok()) << error_of(first.status);
  EXPECT_EQ(read_file(file("voices/fr.bin")), v1);
  EXPECT_FALSE(fs::exists(partial("voices/fr.bin")));
  // The braces hold the entry's version and digest, which download_resource records after the
  // rename.
  EXPECT_EQ(record(), (InstallRecord{{"voices/fr.bin", {1, sha256_of(v1)}}}));
  // The log line reads path, Range header, status and user agent. Without a partial file the
  // offset is 0 and transfer sends no Range, shown here as "-".
  EXPECT_EQ(nginx.requests(1).at(0), "/api/resources/voices/fr.bin|-|200|Kalemba/1.0.0");

  const auto& p = first.progress;
  // At least four reports: 0 when the status arrives, one past 524288, one past 1048576, and one
  // at the last byte. A third periodic report may fall together with the last, because chunks
  // overshoot the step and each report counts from the previous one.
  ASSERT_GE(p.size(), 4u);
  EXPECT_EQ(p.front(), 0u);
  EXPECT_EQ(p.back(), v1.size());
  // The final gap is left out of the loop: the report at offset == size is made however few bytes
  // follow the one before it.
  for (std::size_t i = 1; i + 1 < p.size(); ++i) {
    EXPECT_GE(p[i] - p[i - 1], kProgressStep) << i;       // never more often than every 512 KiB
    EXPECT_LT(p[i] - p[i - 1], kProgressStep + 65536) << i;  // and at the first chunk past it
  }
  // Strictly greater, since the step and the last byte are tested in one condition: a chunk that
  // meets both is reported once.
  EXPECT_GT(p.back(), p[p.size() - 2]);

  // A newer version replaces the file and its record entry; the model hook stays quiet.
  const std::string v2 = pseudo_random_bytes(5000, 2);
  // A new url with the same key: the key alone decides the place on disk, the url where the bytes
  // come from.
  nginx.put("api/resources/voices/fr-2.bin", v2);
  auto second = run("voices/fr.bin", entry_for("/api/resources/voices/fr-2.bin", v2, 2));
  ASSERT_TRUE(second.status.ok()) << error_of(second.status);
  EXPECT_EQ(read_file(file("voices/fr.bin")), v2);
  // 5000 bytes stay below the 524288 step, which leaves the report at the start and the one at the
  // last byte.
  EXPECT_EQ(second.progress, (std::vector<std::uint64_t>{0, 5000}));
  EXPECT_EQ(record(), (InstallRecord{{"voices/fr.bin", {2, sha256_of(v2)}}}));
  EXPECT_EQ(model_notices, 0);
}

// The 100 bytes on disk are hashed first, which sets both the digest and the offset. The 206
// answer leaves them alone, so the remaining 900 bytes are written at 100 and hashed after the
// earlier ones.
TEST_F(Download, ResumesAPartialFileWithARangeRequest) {
  const std::string bytes = pseudo_random_bytes(1000);
  nginx.put("api/resources/voices/en.json", bytes);
  write_file(partial("voices/en.json"), bytes.substr(0, 100));
  auto out = run("voices/en.json", entry_for("/api/resources/voices/en.json", bytes));
  ASSERT_TRUE(out.status.ok()) << error_of(out.status);
  EXPECT_EQ(read_file(file("voices/en.json")), bytes);
  EXPECT_EQ(nginx.requests(1).at(0), "/api/resources/voices/en.json|bytes=100-|206|Kalemba/1.0.0");
  // The first report carries the resumed offset, not 0, so a progress display continues where it
  // stopped.
  EXPECT_EQ(out.progress, (std::vector<std::uint64_t>{100, 1000}));
}

TEST_F(Download, ServerIgnoringRangeStartsOverInsteadOfAppending) {
  const std::string bytes = pseudo_random_bytes(1000);
  nginx.put("api/resources/norange/voices/en.json", bytes);
  write_file(partial("voices/en.json"), std::string(100, 'x'));  // appended, this would spoil the file
  // The request still asks for bytes from 100. On the 200 answer the sink sets the offset to 0,
  // renews the digest and empties the file; without the new digest the 100 'x' bytes would still
  // count in the hash and the download would end as corrupt.
  auto out = run("voices/en.json", entry_for("/api/resources/norange/voices/en.json", bytes));
  ASSERT_TRUE(out.status.ok()) << error_of(out.status);
  EXPECT_EQ(read_file(file("voices/en.json")), bytes);
  EXPECT_EQ(nginx.requests(1).at(0), "/api/resources/norange/voices/en.json|bytes=100-|200|Kalemba/1.0.0");
  // Starts at 0 because the sink reports after it has reset the offset.
  EXPECT_EQ(out.progress, (std::vector<std::uint64_t>{0, 1000}));
}

// The checks run in a fixed order: url prefix, key, then the data folder. Each refusal must come
// before fetch_verify_install, which is where folders are made and the partial file is opened.
TEST_F(Download, RefusesBadArgumentsBeforeAnyFileOrNetworkWork) {
  const std::string bytes = "data";
  nginx.put("api/resources/voices/fr.json", bytes);
  struct Case {
    std::string key;
    std::string url;
    std::string rejection;
  };
  // "/api/resources" has 14 characters and the prefix has 15 with its closing slash, so the length
  // test refuses it. The prefix must stand at the very start, which also rules out a full address
  // with a host.
  const Case cases[] = {
      {"voices/fr.json", "/api/resources", "invalid_url"},
      {"voices/fr.json", "/api/files/voices/fr.json", "invalid_url"},
      {"voices/fr.json", "", "invalid_url"},
      {"voices/fr.json", "api/resources/voices/fr.json", "invalid_url"},
      {"voices/fr.json", "http://elsewhere/api/resources/voices/fr.json", "invalid_url"},
      {"../fr.json", "/api/resources", "invalid_url"},  // the url is judged first
      {"", "/api/resources/voices/fr.json", "invalid_key"},
      {"..", "/api/resources/voices/fr.json", "invalid_key"},
      {"voices/../../escape", "/api/resources/voices/fr.json", "invalid_key"},
      {"/tmp/escape", "/api/resources/voices/fr.json", "invalid_key"},
      {"voices\\fr.json", "/api/resources/voices/fr.json", "invalid_key"},
      {"voices//fr.json", "/api/resources/voices/fr.json", "invalid_key"},
      {"voices/", "/api/resources/voices/fr.json", "invalid_key"},
      {"voices/.fr.json", "/api/resources/voices/fr.json", "invalid_key"},
      {"Voices/fr.json", "/api/resources/voices/fr.json", "invalid_key"},
      // The host's own files and folders in the resources root.
      {"installed.json", "/api/resources/voices/fr.json", "invalid_key"},
      {"installed.json.tmp", "/api/resources/voices/fr.json", "invalid_key"},
      {"whisper/ggml-small.bin.part", "/api/resources/voices/fr.json", "invalid_key"},
      {"whisper", "/api/resources/voices/fr.json", "invalid_key"},
  };
  for (const auto& c : cases) {
    auto out = run(c.key, entry_for(c.url, bytes));
    EXPECT_EQ(error_of(out.status), c.rejection) << c.key << " " << c.url;
    EXPECT_TRUE(out.progress.empty());
  }
  // Not even the resources root exists after all these refusals.
  EXPECT_FALSE(fs::exists(root()));
  EXPECT_TRUE(nginx.requests(0).empty());

  // With a good url and key the data folder is asked for next, and its error reaches the caller
  // unchanged.
  context.data_dir = [] { return Result<fs::path>(error("disk", "no per-user data folder")); };
  EXPECT_EQ(error_of(run("voices/fr.json", entry_for("/api/resources/voices/fr.json", bytes)).status),
            "disk: no per-user data folder");
}

// Any status but 200 and 206 stops the transfer before the first report and before a write, so
// progress is empty and the partial file unchanged. The error set by the sink is returned ahead of
// whatever the client reports for the stopped request.
TEST_F(Download, HttpErrorsKeepThePartialFileForTheNextAttempt) {
  const std::string bytes = pseudo_random_bytes(1000);
  // Only 50 bytes are served while the partial file has 100, so the request for bytes from 100 on
  // lies past the end and is answered with 416.
  nginx.put("api/resources/short/voices/de.json", bytes.substr(0, 50));  // shorter than the partial file
  struct Case {
    std::string url;
    std::string rejection;
  };
  const Case cases[] = {
      {"/api/resources/missing/voices/de.json", "network: HTTP 404"},
      {"/api/resources/fail/voices/de.json", "network: HTTP 500"},
      {"/api/resources/short/voices/de.json", "network: HTTP 416"},
  };
  for (const auto& c : cases) {
    // Written anew in each round so that every status meets the same 100 bytes.
    write_file(partial("voices/de.json"), bytes.substr(0, 100));
    auto out = run("voices/de.json", entry_for(c.url, bytes));
    EXPECT_EQ(error_of(out.status), c.rejection) << c.url;
    EXPECT_TRUE(out.progress.empty()) << c.url;
    EXPECT_EQ(read_file(partial("voices/de.json")), bytes.substr(0, 100)) << c.url;
    EXPECT_FALSE(fs::exists(file("voices/de.json"))) << c.url;
    EXPECT_TRUE(record().empty()) << c.url;
  }
}

// The server's file is itself short, so the HTTP exchange succeeds. The shortfall shows only when
// the offset, 600000, is compared with the entry's size, 1000000.
TEST_F(Download, ShortBodyIsIncompleteAndTheNextCallResumesIt) {
  const std::string whole = pseudo_random_bytes(1000000);
  nginx.put("api/resources/voices/it.bin", whole.substr(0, 600000));
  const CatalogEntry entry = entry_for("/api/resources/voices/it.bin", whole);

  auto cut = run("voices/it.bin", entry);
  EXPECT_EQ(error_of(cut.status), "network: incomplete");
  // One report at 0 and one at the first chunk past 524288. At 600000 neither another full step
  // nor the entry's last byte has been reached.
  ASSERT_EQ(cut.progress.size(), 2u);
  EXPECT_EQ(cut.progress[0], 0u);
  EXPECT_GE(cut.progress[1], kProgressStep);
  EXPECT_LT(cut.progress[1], kProgressStep + 65536);
  EXPECT_EQ(read_file(partial("voices/it.bin")), whole.substr(0, 600000));
  EXPECT_FALSE(fs::exists(file("voices/it.bin")));

  nginx.put("api/resources/voices/it.bin", whole);
  auto resumed = run("voices/it.bin", entry);
  ASSERT_TRUE(resumed.status.ok()) << error_of(resumed.status);
  EXPECT_EQ(read_file(file("voices/it.bin")), whole);
  // The second request starts at the length found on disk, 600000, and the digest of those bytes
  // is computed again from the file.
  EXPECT_EQ(nginx.requests(2).at(1), "/api/resources/voices/it.bin|bytes=600000-|206|Kalemba/1.0.0");
  EXPECT_EQ(resumed.progress.front(), 600000u);
  EXPECT_EQ(resumed.progress.back(), 1000000u);
}

// Here the headers promise 1000000 bytes and at most 300000 arrive, so the failure comes from the
// transfer itself and not from the size comparison.
TEST_F(Download, ConnectionCutMidBodyKeepsWhatArrived) {
  const std::string whole = pseudo_random_bytes(1000000);
  nginx.upstream().script("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" + whole.substr(0, 300000), false);
  auto cut = run("voices/es.bin", entry_for("/api/resources/upstream/voices/es.bin", whole));
  ASSERT_FALSE(cut.status.ok());
  EXPECT_EQ(cut.status.error().rfind("network: ", 0), 0u) << cut.status.error();
  const std::string kept = read_file(partial("voices/es.bin"));
  // How many of the 300000 bytes get written is left open. What counts is that the file holds a
  // correct, non-empty beginning, since the next call hashes and continues it.
  EXPECT_GT(kept.size(), 0u);
  EXPECT_EQ(kept, whole.substr(0, kept.size()));
  EXPECT_FALSE(fs::exists(file("voices/es.bin")));

  nginx.put("api/resources/voices/es.bin", whole);
  // Another url but the same key, hence the same partial file: the download goes on from what the
  // cut one left.
  auto resumed = run("voices/es.bin", entry_for("/api/resources/voices/es.bin", whole));
  ASSERT_TRUE(resumed.status.ok()) << error_of(resumed.status);
  EXPECT_EQ(read_file(file("voices/es.bin")), whole);
}

TEST_F(Download, StalledBodyTimesOutAndKeepsThePartialFile) {
  const std::string whole = pseudo_random_bytes(100000);
  // Shortened so that the silence after the first 4000 bytes ends the transfer after about a
  // second.
  context.http.read_timeout = std::chrono::seconds(1);
  nginx.upstream().script("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + whole.substr(0, 4000), true);
  const auto start = std::chrono::steady_clock::now();
  auto stalled = run("voices/es.json", entry_for("/api/resources/upstream/voices/es.json", whole));
  const auto waited = std::chrono::steady_clock::now() - start;
  // Released before the assertions, because a failing ASSERT leaves the test at once and would
  // skip it.
  nginx.upstream().release();
  // 2.5 s leaves slack above the 1 s timeout, yet is short enough to show that this setting ended
  // the wait.
  EXPECT_LT(waited, std::chrono::milliseconds(2500));
  ASSERT_FALSE(stalled.status.ok());
  EXPECT_EQ(stalled.status.error().rfind("network: ", 0), 0u) << stalled.status.error();
  EXPECT_EQ(read_file(partial("voices/es.json")), whole.substr(0, 4000));
}

// Three ways to fail the final check. It runs before the rename, so the installed file and its
// record must survive each of them, and the partial file is removed because resuming it could not
// give the right content.
TEST_F(Download, WrongContentIsCorruptAndLeavesNothingBehind) {
  const std::string old_bytes = "installed before";
  write_file(file("voices/fr.json"), old_bytes);
  ASSERT_TRUE(save_install_record(root(), {{"voices/fr.json", {1, sha256_of(old_bytes)}}}).ok());
  const InstallRecord before = record();

  const std::string bytes = pseudo_random_bytes(1000);
  nginx.put("api/resources/voices/fr.json", bytes);
  nginx.put("api/resources/long/voices/fr.json", bytes + "more bytes than announced");
  CatalogEntry wrong_digest = entry_for("/api/resources/voices/fr.json", bytes);
  wrong_digest.sha256 = sha256_of("something else");
  // The digest is compared as text with digest.hex(), so the right value in upper case does not
  // match.
  CatalogEntry upper_case = entry_for("/api/resources/voices/fr.json", bytes);
  for (auto& c : upper_case.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The entry announces 1000 bytes and 1025 are served. The sink stops once the offset passes 1000
  // without setting an error, so the refusal comes from the final comparison of offset and size.
  const CatalogEntry too_long = entry_for("/api/resources/long/voices/fr.json", bytes);

  for (const auto& entry : {wrong_digest, upper_case, too_long}) {
    auto out = run("voices/fr.json", entry);
    EXPECT_EQ(error_of(out.status), "resource_corrupt") << entry.url << " " << entry.sha256;
    EXPECT_FALSE(fs::exists(partial("voices/fr.json")));
    EXPECT_EQ(read_file(file("voices/fr.json")), old_bytes);
    EXPECT_EQ(record(), before);
  }
}

// With the partial file as long as the entry, the offset equals the size after hashing. Both the
// free space check and the transfer are skipped, and the digest of the bytes on disk alone
// decides.
TEST_F(Download, CompletePartialFileIsVerifiedWithoutAnyRequest) {
  context.server_url = "http://127.0.0.1:" + std::to_string(free_port());  // any request would fail
  const std::string bytes = pseudo_random_bytes(3000);
  write_file(partial("voices/de.bin"), bytes);
  auto good = run("voices/de.bin", entry_for("/api/resources/voices/de.bin", bytes));
  ASSERT_TRUE(good.status.ok()) << error_of(good.status);
  EXPECT_EQ(read_file(file("voices/de.bin")), bytes);
  // Reports come from transfer, which did not run.
  EXPECT_TRUE(good.progress.empty());

  write_file(partial("voices/de.json"), bytes);
  CatalogEntry other = entry_for("/api/resources/voices/de.json", bytes);
  // Right length, wrong digest: the partial file must go, or each later attempt would hash the
  // same bytes and fail again.
  other.sha256 = sha256_of("other bytes");
  auto bad = run("voices/de.json", other);
  EXPECT_EQ(error_of(bad.status), "resource_corrupt");
  EXPECT_FALSE(fs::exists(partial("voices/de.json")));
  EXPECT_FALSE(fs::exists(file("voices/de.json")));

  // An empty resource has nothing to fetch and is still installed as an empty file.
  auto empty = run("voices/empty.json", entry_for("/api/resources/voices/empty.json", ""));
  // Opening the partial file creates it with length 0, which already equals the entry's size. The
  // digest of no bytes matches and the empty file is renamed into place.
  ASSERT_TRUE(empty.status.ok()) << error_of(empty.status);
  EXPECT_TRUE(fs::is_regular_file(file("voices/empty.json")));
  EXPECT_EQ(fs::file_size(file("voices/empty.json")), 0u);
}

// 2000 bytes on disk exceed the announced 1000, so the file is emptied without being hashed and
// the offset stays 0. The request therefore has no Range.
TEST_F(Download, PartialFileLongerThanTheEntryIsDiscarded) {
  const std::string bytes = pseudo_random_bytes(1000);
  nginx.put("api/resources/voices/en.bin", bytes);
  write_file(partial("voices/en.bin"), pseudo_random_bytes(2000, 9));
  auto out = run("voices/en.bin", entry_for("/api/resources/voices/en.bin", bytes));
  ASSERT_TRUE(out.status.ok()) << error_of(out.status);
  EXPECT_EQ(read_file(file("voices/en.bin")), bytes);
  EXPECT_EQ(nginx.requests(1).at(0), "/api/resources/voices/en.bin|-|200|Kalemba/1.0.0");
}

TEST_F(Download, SecondDownloadOfTheSameKeyIsRefusedWhileTheFirstRuns) {
  const std::string whole = pseudo_random_bytes(20000);
  nginx.put("api/resources/voices/fr.json", whole);
  nginx.put("api/resources/voices/en.json", whole);
  // The upstream sends 1000 of 20000 bytes and then holds the connection, which keeps the first
  // download inside its transfer with its key registered.
  nginx.upstream().script("HTTP/1.1 200 OK\r\nContent-Length: 20000\r\n\r\n" + whole.substr(0, 1000), true);

  Status first = ok_status();
  std::thread running([&] {
    // The null sink becomes an empty std::function, which transfer tests before each report.
    first = download_resource(context, "voices/fr.json", entry_for("/api/resources/upstream/x", whole), nullptr);
  });
  // Waits up to 500 * 5 ms = 2.5 s for the first download to register its key. Without this the
  // second call could register first and the refusal would hit the wrong one.
  for (int i = 0; i < 500; ++i) {
    auto registered = downloads.with([](std::set<std::string>& keys) { return keys.count("voices/fr.json"); });
    if (registered.ok() && registered.value() == 1) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Refused by the set of active keys, before the partial file is opened.
  EXPECT_EQ(error_of(run("voices/fr.json", entry_for("/api/resources/voices/fr.json", whole)).status), "download_active");
  EXPECT_TRUE(run("voices/en.json", entry_for("/api/resources/voices/en.json", whole)).status.ok());  // other keys go on

  nginx.upstream().release();
  // `first` is written by the other thread and may be read only after the join.
  running.join();
  EXPECT_EQ(error_of(first).rfind("network: ", 0), 0u) << error_of(first);
  // The failed download has taken its key out of the set, so the same key is accepted again.
  auto again = run("voices/fr.json", entry_for("/api/resources/voices/fr.json", whole));
  EXPECT_TRUE(again.status.ok()) << error_of(again.status);
  EXPECT_EQ(read_file(file("voices/fr.json")), whole);
}

// An exception thrown inside with() makes later calls on the set fail. download_resource meets
// that error when it adds its key, before any folder or partial file is made.
TEST_F(Download, PoisonedActiveDownloadsIsStateLocked) {
  (void)downloads.with([](std::set<std::string>&) { throw std::runtime_error("holder failed"); });
  const std::string bytes = "data";
  auto out = download_resource(context, "voices/fr.json", entry_for("/api/resources/voices/fr.json", bytes), nullptr);
  EXPECT_EQ(error_of(out), "state_locked");
}

TEST_F(Download, SizeBeyondTheFreeSpaceIsRefusedCountingThePartialFile) {
  const std::string bytes = pseudo_random_bytes(1000);
  nginx.put("api/resources/voices/fr.json", bytes);
  struct Case {
    std::size_t present;  // bytes already in the partial file
    std::uint64_t free;
    bool accepted;
  };
  // Needed is the entry's size less what is on disk: with 600 present, 400 bytes fit into 400 free
  // but not into 399. With all 1000 present nothing is needed, and the check is not even called.
  const Case cases[] = {
      {0, 999, false}, {0, 1000, true}, {600, 399, false}, {600, 400, true}, {1000, 0, true},
  };
  std::vector<fs::path> asked;
  for (const auto& c : cases) {
    // Removed so that the content check below cannot be met by the file of an earlier round.
    fs::remove(file("voices/fr.json"));
    if (c.present > 0) write_file(partial("voices/fr.json"), bytes.substr(0, c.present));
    context.free_space = [&](const fs::path& folder) {
      asked.push_back(folder);
      return Result<std::uint64_t>(c.free);
    };
    auto out = run("voices/fr.json", entry_for("/api/resources/voices/fr.json", bytes));
    const std::string label = std::to_string(c.present) + " present, " + std::to_string(c.free) + " free";
    if (c.accepted) {
      EXPECT_TRUE(out.status.ok()) << label << ": " << error_of(out.status);
      EXPECT_EQ(read_file(file("voices/fr.json")), bytes) << label;
    } else {
      EXPECT_EQ(error_of(out.status), "disk: not enough free space: " + std::to_string(1000 - c.present) +
                                          " bytes needed, " + std::to_string(c.free) + " available")
          << label;
      EXPECT_TRUE(out.progress.empty()) << label;
      // With nothing present, the empty file made by opening it is removed again; 600 bytes are
      // worth keeping.
      EXPECT_EQ(fs::exists(partial("voices/fr.json")), c.present > 0) << label;  // kept to resume later
      fs::remove(partial("voices/fr.json"));
    }
  }
  ASSERT_FALSE(asked.empty());
  // Space is asked for in the folder that will hold the file, not in the root.
  EXPECT_EQ(asked.front(), root() / "voices");
  // Only the two accepted downloads that had bytes to fetch asked the server.
  EXPECT_EQ(nginx.requests(2).size(), 2u);
}

TEST_F(Download, PartialFileLockedByAnotherDownloadIsActive) {
  const std::string bytes = pseudo_random_bytes(5000);
  nginx.put("api/resources/voices/fr.json", bytes);
  write_file(partial("voices/fr.json"), bytes.substr(0, 100));
  {
    // Another process of the program holds the partial file (the lock conflicts between two
    // opens of the file just as between two processes).
    auto other = open_or_create(partial("voices/fr.json"));
    ASSERT_TRUE(other.ok()) << other.error();
    // The lock is taken directly on the file and no key is registered, so the refusal below can
    // come only from the failed lock.
    ASSERT_EQ(other.value().lock_exclusive_nowait().value(), true);
    auto refused = run("voices/fr.json", entry_for("/api/resources/voices/fr.json", bytes));
    // Assigning an empty NativeFile closes the handle and so releases the lock before the file is
    // read and downloaded again.
    other = NativeFile();
    EXPECT_EQ(error_of(refused.status), "download_active");
    // The lock is tried before anything is hashed, truncated or written, so the holder's bytes are
    // untouched.
    EXPECT_EQ(read_file(partial("voices/fr.json")), bytes.substr(0, 100));
    EXPECT_TRUE(nginx.requests(0).empty());
  }
  auto out = run("voices/fr.json", entry_for("/api/resources/voices/fr.json", bytes));
  ASSERT_TRUE(out.status.ok()) << error_of(out.status);
  EXPECT_EQ(read_file(file("voices/fr.json")), bytes);
}

TEST_F(Download, FileChangedBehindTheDownloadIsNotInstalled) {
  const std::string bytes = pseudo_random_bytes(3000);
  nginx.put("api/resources/voices/fr.json", bytes);
  // Something that ignores the lock appends to the partial file while the download runs: the
  // running digest still matches the entry, but the file does not.
  auto out = download_resource(context, "voices/fr.json", entry_for("/api/resources/voices/fr.json", bytes),
                               [&](std::uint64_t downloaded, std::uint64_t) {
                                 // True in the report for the last byte, which is made after that
                                 // byte is written and before the final length check.
                                 if (downloaded == bytes.size()) {
                                   // The stream closes at the end of this block, so its 26 bytes
                                   // are in the file before the check compares a length of 3026
                                   // with the offset 3000.
                                   std::ofstream append(partial("voices/fr.json"), std::ios::binary | std::ios::app);
                                   append << "appended by another writer";
                                 }
                               });
  EXPECT_EQ(error_of(out), "resource_corrupt");
  EXPECT_FALSE(fs::exists(file("voices/fr.json")));
  EXPECT_FALSE(fs::exists(partial("voices/fr.json")));
  EXPECT_TRUE(record().empty());
}

TEST_F(Download, CancelledTransferKeepsThePartialFileToResume) {
  const std::string whole = pseudo_random_bytes(2 * 1048576, 3);
  nginx.put("api/resources/slow/voices/de.bin", whole);
  nginx.put("api/resources/voices/de.bin", whole);
  const CatalogEntry slow = entry_for("/api/resources/slow/voices/de.bin", whole);

  // Atomic because the download thread stores it while this thread polls it.
  std::atomic<std::uint64_t> seen{0};
  Status cancelled = ok_status();
  std::thread running([&] {
    cancelled = download_resource(context, "voices/de.bin", slow,
                                  [&](std::uint64_t downloaded, std::uint64_t) { seen = downloaded; });
  });
  // Waits up to 1000 * 10 ms = 10 s for the first full step, so that the cancellation finds bytes
  // worth resuming.
  for (int i = 0; i < 1000 && seen < kProgressStep; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  cancel_transfers();
  running.join();
  EXPECT_EQ(error_of(cancelled), "network: cancelled");
  // Later transfers are refused too, before any request.
  EXPECT_EQ(error_of(run("voices/fr.bin", entry_for("/api/resources/voices/de.bin", whole)).status),
            "network: cancelled");
  // Cancelling affects every transfer until this call; without it the resumed download below would
  // be refused too.
  resume_transfers();

  const std::string kept = read_file(partial("voices/de.bin"));
  // A report follows the write it counts, so at least the reported step is on disk. The slow url
  // is what keeps the download from finishing before it is cancelled.
  ASSERT_GE(kept.size(), kProgressStep);
  ASSERT_LT(kept.size(), whole.size());
  EXPECT_EQ(kept, whole.substr(0, kept.size()));
  EXPECT_FALSE(fs::exists(file("voices/de.bin")));
  // This refused download had only created an empty partial file, which is removed since it holds
  // nothing to resume.
  EXPECT_FALSE(fs::exists(partial("voices/fr.bin")));

  auto resumed = run("voices/de.bin", entry_for("/api/resources/voices/de.bin", whole));
  ASSERT_TRUE(resumed.status.ok()) << error_of(resumed.status);
  EXPECT_EQ(read_file(file("voices/de.bin")), whole);
  EXPECT_EQ(nginx.requests(2).at(1),
            "/api/resources/voices/de.bin|bytes=" + std::to_string(kept.size()) + "-|206|Kalemba/1.0.0");
}

// create_directories fails on the regular file, before a partial file is opened. The rest of the
// message is the system's own text, so the test compares the prefix alone.
TEST_F(Download, FolderThatCannotBeMadeIsADiskError) {
  write_file(root() / "voices", "a file where the folder should be");
  const std::string bytes = "data";
  nginx.put("api/resources/voices/fr.json", bytes);
  auto out = run("voices/fr.json", entry_for("/api/resources/voices/fr.json", bytes));
  ASSERT_FALSE(out.status.ok());
  EXPECT_EQ(out.status.error().rfind("disk: ", 0), 0u) << out.status.error();
  EXPECT_TRUE(record().empty());
}

TEST_F(Download, KeyNamingAFolderOfResourcesIsRefusedAndTheFolderKept) {
  // "packs/fr" is well formed as a key; it is refused because a folder already stands at that
  // path.
  write_file(root() / "packs/fr/a.bin", "installed");
  const std::string bytes = "data";
  nginx.put("api/resources/voices/fr.json", bytes);
  EXPECT_EQ(error_of(run("packs/fr", entry_for("/api/resources/voices/fr.json", bytes)).status), "invalid_key");
  EXPECT_TRUE(fs::is_regular_file(root() / "packs/fr/a.bin"));
  EXPECT_TRUE(nginx.requests(0).empty());
}

TEST_F(Download, RecordThatCannotBeSavedIsADiskErrorAfterTheFileIsInPlace) {
  const std::string bytes = "data";
  nginx.put("api/resources/voices/fr.json", bytes);
  // A folder at the record's temporary name makes saving the record fail.
  fs::create_directories(root() / "installed.json.tmp");
  auto out = run("voices/fr.json", entry_for("/api/resources/voices/fr.json", bytes));
  ASSERT_FALSE(out.status.ok());
  EXPECT_EQ(out.status.error().rfind("disk: ", 0), 0u) << out.status.error();
  // The record is updated after the rename, and a failure there does not undo the installation.
  EXPECT_EQ(read_file(file("voices/fr.json")), bytes);
  EXPECT_TRUE(record().empty());
}

// The copy is placed as the partial file and then takes the normal path: hashed, compared with the
// entry, renamed, recorded. It saves the request, not the verification.
TEST_F(Download, SpeechModelIsSeededFromTheApplicationsCopyAndAnnounced) {
  const std::string model = pseudo_random_bytes(70000, 5);
  TempDir app;
  write_file(app.path() / "resources/whisper/ggml-small.bin", model);
  context.bundled_dir = app.path();
  const std::string server_url = context.server_url;

  // The copy has the expected length: no request at all (the server is unreachable).
  context.server_url = "http://127.0.0.1:" + std::to_string(free_port());
  auto seeded = run(kSpeechModelKey, entry_for("/api/resources/whisper/ggml-small.bin", model));
  ASSERT_TRUE(seeded.status.ok()) << error_of(seeded.status);
  EXPECT_EQ(read_file(file(kSpeechModelKey)), model);
  EXPECT_EQ(record().at(kSpeechModelKey).sha256, sha256_of(model));
  // The hook runs last, after the record is saved, once for each successful install of this key.
  EXPECT_EQ(model_notices, 1);

  // A copy of another length is ignored and the model comes from the server.
  const std::string newer = pseudo_random_bytes(80000, 6);
  nginx.put("api/resources/whisper/ggml-small.bin", newer);
  context.server_url = server_url;
  // The copy has 70000 bytes and the entry 80000, so the partial file stays empty and the whole
  // file is requested.
  auto downloaded = run(kSpeechModelKey, entry_for("/api/resources/whisper/ggml-small.bin", newer, 2));
  ASSERT_TRUE(downloaded.status.ok()) << error_of(downloaded.status);
  EXPECT_EQ(read_file(file(kSpeechModelKey)), newer);
  EXPECT_EQ(model_notices, 2);

  // A copy with the right length but other bytes is caught by the digest.
  write_file(app.path() / "resources/whisper/ggml-small.bin", pseudo_random_bytes(80000, 7));
  context.server_url = "http://127.0.0.1:" + std::to_string(free_port());
  // The seeded 80000 bytes fill the partial file, so there is no request that could replace them.
  // The digest fails, the earlier model stays in place and the hook is not run.
  auto spoiled = run(kSpeechModelKey, entry_for("/api/resources/whisper/ggml-small.bin", newer, 3));
  EXPECT_EQ(error_of(spoiled.status), "resource_corrupt");
  EXPECT_EQ(read_file(file(kSpeechModelKey)), newer);
  EXPECT_EQ(model_notices, 2);
}

TEST_F(Download, DownloadsFinishingTogetherAreAllRecorded) {
  constexpr int kKeys = 8;
  std::vector<std::string> contents;
  for (int i = 0; i < kKeys; ++i) {
    // Length and seed both vary with the index, so each key has content of its own.
    contents.push_back(pseudo_random_bytes(2000 + i, 20 + i));
    nginx.put("api/resources/many/" + std::to_string(i), contents.back());
  }
  std::vector<std::thread> threads;
  // Sized in advance: each thread assigns its own element and the vector does not move while they
  // run.
  std::vector<Status> results(kKeys, ok_status());
  for (int i = 0; i < kKeys; ++i)
    threads.emplace_back([&, i] {
      // `i` is captured by value, as the loop goes on changing it while the threads run.
      results[i] = download_resource(context, "many/k" + std::to_string(i),
                                     entry_for("/api/resources/many/" + std::to_string(i), contents[i]), nullptr);
    });
  for (auto& t : threads) t.join();
  // Each download reads, changes and saves the one shared record. If two updates overlapped, the
  // later save would drop the other's key and a count below would be 0.
  const InstallRecord installed = record();
  for (int i = 0; i < kKeys; ++i) {
    EXPECT_TRUE(results[i].ok()) << i << ": " << error_of(results[i]);
    EXPECT_EQ(installed.count("many/k" + std::to_string(i)), 1u) << i;
  }
}

TEST(ReadResource, ReadsAnyFileAValidKeyNames) {
  TempDir data;
  ResourceContext context;
  context.data_dir = [&] { return Result<fs::path>(data.path()); };
  // The length is given because the first byte is zero and would end a plain C string. The literal
  // is split so that the 'b' of "binary" is not read as another hex digit of \x10.
  const std::string bytes("\x00\xff\x10" "binary", 9);
  write_file(data.path() / "resources/voices/fr.bin", bytes);
  fs::create_directories(data.path() / "resources/voices/en.bin");
  // These files exist on disk, so "invalid_key" for them below shows that the key itself is
  // refused, not that a file is absent.
  write_file(data.path() / "resources/installed.json", "{}");
  write_file(data.path() / "resources/installed.json.tmp", "{}");
  write_file(data.path() / "resources/whisper/ggml-small.bin.part", "partial");

  struct Case {
    std::string key;
    std::string answer;
  };
  const Case cases[] = {
      {"voices/fr.bin", bytes},
      {"voices/de.bin", "not_installed"},  // in no folder
      {"voices/en.bin", "not_installed"},  // a folder of that name
      {"Voices/fr.bin", "invalid_key"},
      {"voices/../voices/fr.bin", "invalid_key"},
      {"/etc/passwd", "invalid_key"},
      {"installed.json", "invalid_key"},
      {"installed.json.tmp", "invalid_key"},
      {"whisper/ggml-small.bin.part", "invalid_key"},
  };
  for (const auto& c : cases) {
    auto got = read_resource(context, c.key);
    // `answer` is the file's content on success and the error text otherwise.
    EXPECT_EQ(got.ok() ? got.value() : got.error(), c.answer) << c.key;
  }
}

}  // namespace
}  // namespace kalemba
