/*
 * Checks the learner-data journal by what a later start would find: changes go in through
 * StorageJournal, its writer thread appends to or rewrites a real file, and read_storage_journal
 * reads that file back. Since record() only queues, a test has to flush, wait for the service's
 * answer or let the journal be destroyed before it reads the file. The batch decoder and the
 * restore script are tested on text alone. The numbers given to changes matter throughout, because
 * the highest one of a key decides which value is kept.
 */
#include "storage_journal.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <sstream>

#include "bridge.h"
#include "resources/file_io.h"
#include "resources/test_servers.h"
#include "storage_journal_test.h"

namespace kalemba {
namespace {

namespace fs = std::filesystem;

using testing_support::expect_whole_lines;
using testing_support::lit;
using testing_support::removed;
using testing_support::set;
using testing_support::value;

TEST(StorageJournal, ChangesAreOnDiskInOrderAndCompactedWhenTheFileGrows) {
  testing_support::TempDir dir;
  const fs::path file = dir.path() / "storage-journal";
  {
    StorageJournal journal(file);
    EXPECT_TRUE(journal.at_start().empty());
    journal.record({set("kalemba.xp", "10", 1), set("kalemba.streak", "1", 2)});
    journal.record({set("kalemba.xp", "20", 3)});
    journal.flush();
    // On disk as soon as flush returns: another reader (the next start) sees it.
    EXPECT_EQ(read_storage_journal(file), (JournalValues{{lit("kalemba.xp"), value("20", 3)}, {lit("kalemba.streak"), value("1", 2)}}));
    // A removal is kept as an entry without a value, not erased: the restore script needs its
    // number to remove an older value from the page's storage.
    journal.record({removed("kalemba.streak", 4)});
    // Many rewrites of one large value: the file stays about one value long.
    const std::string big(100000, 'p');
    // The numbers run from 5 to 44, so the value ending in "39" must win. The writer may take
    // these one by one or many in a batch; either way it updates its values before rewriting, so a
    // rewrite holds just the newest.
    for (int i = 0; i < 40; ++i) journal.record({set("kalemba.progress", big + std::to_string(i), 5 + i)});
  }  // the destructor writes out what was queued
  EXPECT_EQ(read_storage_journal(file),
            (JournalValues{{lit("kalemba.xp"), value("20", 3)},
                           {lit("kalemba.streak"), {4, std::nullopt}},
                           {lit("kalemba.progress"), value(std::string(100000, 'p') + "39", 44)}}));
  // The bound is the rewrite rule with some margin: twice about 100,100 bytes plus 256 KiB of
  // slack plus 1,000, or 463,344 bytes. Without rewrites the 40 values would take about 4 MB.
  EXPECT_LT(fs::file_size(file), 2u * 100100 + 256 * 1024 + 1000);

  StorageJournal again(file);
  EXPECT_EQ(again.at_start().at(lit("kalemba.xp")), value("20", 3));
}

TEST(StorageJournal, KeepsTheHighestNumberOfEachKeyWhateverTheOrderOfArrival) {
  testing_support::TempDir dir;
  const fs::path file = dir.path() / "storage-journal";
  {
    StorageJournal journal(file);
    journal.record({set("kalemba.goal", "30", 7)});
    // Number 5 is dropped because 7 is already known for the goal, while the xp change beside it
    // is kept: age is judged key by key, not for the batch.
    journal.record({set("kalemba.goal", "20", 5), set("kalemba.xp", "1", 6)});  // a late retry of older changes
    // An equal number is not older, so this is accepted and may be written again; its size
    // replaces the earlier one in the total instead of adding to it.
    journal.record({set("kalemba.xp", "1", 6)});                                // the same change sent twice
  }
  EXPECT_EQ(read_storage_journal(file), (JournalValues{{lit("kalemba.goal"), value("30", 7)}, {lit("kalemba.xp"), value("1", 6)}}));

  // Read back the same way from lines in any order; among equal numbers the later line.
  testing_support::write_file(file, "{\"k\":\"\\\"kalemba.a\\\"\",\"s\":9,\"v\":\"\\\"new\\\"\"}\n"
                                    "{\"k\":\"\\\"kalemba.a\\\"\",\"s\":4,\"v\":\"\\\"old\\\"\"}\n"
                                    "{\"k\":\"\\\"kalemba.b\\\"\",\"s\":2,\"v\":\"\\\"first\\\"\"}\n"
                                    "{\"k\":\"\\\"kalemba.b\\\"\",\"s\":2,\"v\":null}\n");
  EXPECT_EQ(read_storage_journal(file), (JournalValues{{lit("kalemba.a"), value("new", 9)}, {lit("kalemba.b"), {2, std::nullopt}}}));
}

TEST(StorageJournal, ReadsLinesWrittenBeforeTheNumbersAndIgnoresACutLine) {
  testing_support::TempDir dir;
  const fs::path file = dir.path() / "storage-journal";
  // Two lines count here, both unnumbered with plain strings, which are turned into JSON literals
  // and given number 0. The others fail in turn: no JSON, a key outside "kalemba.", a key with
  // text after its closing quote, a value without quotes. The last would replace xp 10 by 3, as
  // equal numbers favour the later line, but it has no line end.
  testing_support::write_file(file,
                              "{\"k\":\"kalemba.xp\",\"v\":\"10\"}\n"
                              "not json\n"
                              "{\"k\":\"other\",\"v\":\"1\"}\n"
                              "{\"k\":\"\\\"kalemba.x\\\" + alert(1)\",\"s\":3,\"v\":null}\n"
                              "{\"k\":\"\\\"kalemba.y\\\"\",\"s\":3,\"v\":\"]; alert(1); [\"}\n"
                              "{\"k\":\"kalemba.name\",\"v\":\"l'été\"}\n"
                              "{\"k\":\"kalemba.xp\",\"v\":\"3");  // the write the crash cut
  const JournalValues before{{lit("kalemba.xp"), value("10", 0)}, {lit("kalemba.name"), value("l'été", 0)}};
  EXPECT_EQ(read_storage_journal(file), before);
  {
    // The rewrite is made from the decoded values, so the undecodable lines disappear along with
    // the cut one.
    StorageJournal journal(file);  // rewrites the cut file before appending to it
    journal.record({set("kalemba.goal", "30", 1)});
  }
  JournalValues after = before;
  after[lit("kalemba.goal")] = value("30", 1);
  EXPECT_EQ(read_storage_journal(file), after);
  expect_whole_lines(file);
}

TEST(StorageJournal, KeepsEveryStringOfABatchAndRefusesOnlyTheChangesThatAreWrong) {
  // The backslashes are doubled, so the string holds the six-character escapes themselves and no
  // surrogate. Decoding them would give text that UTF-8 cannot represent.
  const std::string lone = "\"\\ud800 et \\udc00\"";  // half surrogate pairs, as JSON.stringify writes them
  // The first three changes are kept and the other nine refused, each for one fault. For
  // "kalemba.big" the two quotes count as well: 8,388,608 letters make 8,388,610 bytes, just over
  // the limit.
  Json batch = Json::array({
      {{"k", lit("kalemba.goal")}, {"v", lit("20")}, {"s", 1}},
      {{"k", lit("kalemba.note")}, {"v", lone}, {"s", 2}},
      {{"k", "\"kalemba.\\udbff\""}, {"v", nullptr}, {"s", 3}},
      {{"k", lit("other")}, {"v", lit("x")}, {"s", 4}},
      {{"k", lit("kalemba.a")}, {"v", 1}, {"s", 5}},
      {{"k", lit("kalemba.b")}, {"v", lit("x")}},
      {{"k", lit("kalemba.c")}, {"v", "\"a\" + 1"}, {"s", 6}},
      {{"k", lit("kalemba.d")}, {"v", "\"a\\q\""}, {"s", 7}},
      {{"k", "kalemba.e"}, {"v", lit("x")}, {"s", 8}},
      {{"k", lit("kalemba.f")}, {"v", lit("x")}, {"s", -1}},
      {{"k", lit("kalemba.big")}, {"v", lit(std::string(kMaxStorageValueBytes, 'x'))}, {"s", 9}},
      "not a change",
  });
  auto decoded = decode_storage_changes(batch.dump());
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded.value().changes, (std::vector<StorageChange>{
                                         {lit("kalemba.goal"), lit("20"), 1},
                                         {lit("kalemba.note"), lone, 2},
                                         {"\"kalemba.\\udbff\"", std::nullopt, 3},
                                     }));
  const auto& refused = decoded.value().refused;
  ASSERT_EQ(refused.size(), 9u);
  for (std::size_t i = 0; i < refused.size(); ++i) {
    const bool big = refused[i].key == lit("kalemba.big");
    EXPECT_EQ(refused[i].reason.rfind(big ? "too_large: " : "invalid_args: ", 0), 0u) << refused[i].reason;
  }
  // The last case is a JSON string that contains the text of an array, which is still not an
  // array.
  for (const char* bad : {"", "{}", "\"[]\""}) {
    auto r = decode_storage_changes(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error().rfind("invalid_args: ", 0), 0u) << bad;
  }
}

TEST(StorageJournal, ServiceAnswersOnceTheBatchIsOnDiskNamingWhatItRefused) {
  testing_support::TempDir dir;
  const fs::path file = dir.path() / "storage-journal";
  // Declared before the bridge so that it outlives it: the registered command keeps a reference to
  // the journal.
  StorageJournal journal(file);
  Bridge services({[](auto job) { job(); }, [](auto job) { job(); }, nullptr, nullptr});
  register_storage_journal(services, journal);
  auto call = [&](const Json& batch) {
    // The answer comes from the writer thread when the batch is accepted, so the call blocks on a
    // future. The promise is shared because it cannot be copied, while the lambda holding it can.
    auto answer = std::make_shared<std::promise<Reply>>();
    services.handle("storage.journal", Json{{"changes", batch.dump()}}.dump(), [answer](Reply r) { answer->set_value(std::move(r)); });
    return answer->get_future().get();
  };
  Reply r = call(Json::array({{{"k", lit("kalemba.note")}, {"v", "\"\\ud83d\""}, {"s", 1}},
                              {{"k", lit("other")}, {"v", lit("x")}, {"s", 2}}}));
  ASSERT_FALSE(r.rejected()) << r.body;
  Json answer = Json::parse(r.body);
  ASSERT_EQ(answer["refused"].size(), 1u);
  EXPECT_EQ(answer["refused"][0]["k"], lit("other"));
  // Already on disk when the answer comes.
  EXPECT_EQ(read_storage_journal(file), (JournalValues{{lit("kalemba.note"), {1, "\"\\ud83d\""}}}));

  // A batch that is no array rejects the whole call before anything is recorded, unlike a single
  // bad change, which is listed in a normal answer.
  EXPECT_TRUE(call(Json::object()).rejected());
}

TEST(StorageJournal, WhenTheFileCannotBeRewrittenLinesAreStillAppendedOnLinesOfTheirOwn) {
  testing_support::TempDir dir;
  const fs::path file = dir.path() / "storage-journal";
  testing_support::write_file(file, "{\"k\":\"kalemba.xp\",\"v\":\"10\"}\n{\"k\":\"kalemba.xp\",\"v\":\"3");
  fs::path obstacle = file;
  obstacle += ".tmp";
  fs::create_directory(obstacle);  // where the rewrite is made: every rewrite fails
  {
    StorageJournal journal(file);
    journal.record({set("kalemba.goal", "30", 1)});
    // Past the size that asks for a rewrite, which fails: the changes are appended instead.
    const std::string big(100000, 'p');
    // Eight values come to about 800 KB, past the threshold of roughly 462 KB, so a rewrite is
    // tried and fails before the lines are appended.
    for (int i = 0; i < 8; ++i) journal.record({set("kalemba.progress", big + std::to_string(i), 2 + i)});
  }
  // The cut line stays as it was, ended where the first append begins; every other line decodes.
  std::string text = read_whole_file(file).value_or("");
  EXPECT_NE(text.find("\"v\":\"3\n{\"k\":"), std::string::npos);
  std::istringstream lines(text);
  int undecodable = 0;
  for (std::string line; std::getline(lines, line);) undecodable += Json::parse(line, nullptr, false).is_discarded();
  // Exactly one also shows that the extra line end was added once: an empty line would not decode
  // either.
  EXPECT_EQ(undecodable, 1);
  auto values = read_storage_journal(file);
  EXPECT_EQ(values.at(lit("kalemba.goal")), value("30", 1));
  EXPECT_EQ(values.at(lit("kalemba.xp")), value("10", 0));
  EXPECT_EQ(values.at(lit("kalemba.progress")), value(std::string(100000, 'p') + "7", 9));
}

TEST(StorageJournal, RefusesWhatWouldTakeItPastItsLimit) {
  testing_support::TempDir dir;
  const fs::path file = dir.path() / "storage-journal";
  StorageJournal journal(file);
  const std::string seven(7u << 20, 's');
  std::uint64_t seq = 0;
  // Four values of 7 MiB make 28 MiB; a fifth would make 35, over the limit of 32. Room is counted
  // in record() itself, so the refusals are known without waiting for the writer.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(journal.record({set("kalemba.v" + std::to_string(i), seven, ++seq)}).empty());
  // The braces are evaluated left to right, so v4 takes number 5 and small takes 6. The refused
  // change leaves the total and the known numbers untouched, and the small one after it still
  // fits.
  auto refused = journal.record({set("kalemba.v4", seven, ++seq), set("kalemba.small", "1", ++seq)});
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].key, lit("kalemba.v4"));
  EXPECT_EQ(refused[0].reason.rfind("journal_full: ", 0), 0u);
  // A value that grows no larger, or frees room, is kept.
  EXPECT_TRUE(journal.record({set("kalemba.v0", seven, ++seq), removed("kalemba.v1", ++seq)}).empty());
  // The removal of v1 gave back its 7 MiB save for a few bytes, so v4 brings the total to about 28
  // MiB again and is now accepted, with number 9.
  EXPECT_TRUE(journal.record({set("kalemba.v4", seven, ++seq)}).empty());
  journal.flush();
  auto values = read_storage_journal(file);
  EXPECT_EQ(values.at(lit("kalemba.small")), value("1", 6));
  EXPECT_EQ(values.at(lit("kalemba.v4")).seq, seq);
}

TEST(StorageJournal, TheRestoreScriptCarriesEveryValueAsTheJsonTheJournalHolds) {
  // The last key is not a single JSON literal, so its entry must be left out of the script.
  std::string script = storage_restore_script({{lit("kalemba.name"), value("l'\"été\"</script>", 4)},
                                               {lit("kalemba.gone"), {2, std::nullopt}},
                                               {lit("kalemba.half"), {9, "\"\\ud800\""}},
                                               {"\"kalemba.x\"]; alert(1); [\"", {11, std::nullopt}}});
  EXPECT_NE(script.find(R"(["kalemba.gone",2,null])"), std::string::npos);
  EXPECT_NE(script.find(R"(["kalemba.name",4,"l'\"été\"</script>"])"), std::string::npos);
  EXPECT_NE(script.find(R"(["kalemba.half",9,"\ud800"])"), std::string::npos);
  EXPECT_EQ(script.find("alert"), std::string::npos);
  // The skipped entry's 11 does not count: the top number comes from the entries written into the
  // script, here 4, 2 and 9.
  EXPECT_NE(script.find("const top = 9;"), std::string::npos);
}

}  // namespace
}  // namespace kalemba
