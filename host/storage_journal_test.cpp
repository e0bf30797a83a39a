#include "storage_journal.h"

#include <gtest/gtest.h>

#include <fstream>

#include "resources/file_io.h"
#include "resources/test_servers.h"

namespace kalemba {
namespace {

namespace fs = std::filesystem;
using Values = std::map<std::string, std::optional<std::string>>;

TEST(StorageJournal, ChangesAreOnDiskInOrderAndCompactedWhenTheFileGrows) {
  testing_support::TempDir dir;
  const fs::path file = dir.path() / "storage-journal";
  {
    StorageJournal journal(file);
    EXPECT_TRUE(journal.at_start().empty());
    journal.record({{"kalemba.xp", "10"}, {"kalemba.streak", "1"}});
    journal.record({{"kalemba.xp", "20"}});
    journal.flush();
    // On disk as soon as flush returns: another reader (the next start) sees it.
    EXPECT_EQ(read_storage_journal(file), (Values{{"kalemba.xp", "20"}, {"kalemba.streak", "1"}}));
    journal.record({{"kalemba.streak", std::nullopt}});
    // Many rewrites of one large value: the file stays about one value long.
    const std::string big(100000, 'p');
    for (int i = 0; i < 40; ++i) journal.record({{"kalemba.progress", big + std::to_string(i)}});
  }  // the destructor writes out what was queued
  EXPECT_EQ(read_storage_journal(file),
            (Values{{"kalemba.xp", "20"}, {"kalemba.streak", std::nullopt}, {"kalemba.progress", std::string(100000, 'p') + "39"}}));
  EXPECT_LT(fs::file_size(file), 2u * 100100 + 256 * 1024 + 1000);

  StorageJournal again(file);
  EXPECT_EQ(again.at_start().at("kalemba.xp"), "20");
  EXPECT_EQ(again.at_start().at("kalemba.streak"), std::nullopt);
}

TEST(StorageJournal, ALineCutShortByACrashIsIgnoredAndTheRestKept) {
  testing_support::TempDir dir;
  const fs::path file = dir.path() / "storage-journal";
  testing_support::write_file(file,
                              "{\"k\":\"kalemba.xp\",\"v\":\"10\"}\n"
                              "not json\n"
                              "{\"k\":\"other\",\"v\":\"1\"}\n"
                              "{\"k\":\"kalemba.xp\",\"v\":\"3");  // the write the crash cut
  EXPECT_EQ(read_storage_journal(file), (Values{{"kalemba.xp", "10"}}));
  {
    StorageJournal journal(file);  // rewrites the cut file before appending to it
    journal.record({{"kalemba.goal", "30"}});
  }
  EXPECT_EQ(read_storage_journal(file), (Values{{"kalemba.goal", "30"}, {"kalemba.xp", "10"}}));
}

TEST(StorageJournal, DecodesOnlyBatchesOfKalembaKeys) {
  auto ok = decode_storage_changes(R"([{"k":"kalemba.a","v":"1"},{"k":"kalemba.b","v":null}])");
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.value(), (std::vector<StorageChange>{{"kalemba.a", "1"}, {"kalemba.b", std::nullopt}}));
  for (const char* bad : {"", "{}", "[1]", R"([{"k":"other","v":"1"}])", R"([{"k":"kalemba.a","v":1}])",
                          R"([{"k":"kalemba.a"}])"}) {
    auto r = decode_storage_changes(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error().rfind("invalid_args: ", 0), 0u) << bad;
  }
}

TEST(StorageJournal, TheRestoreScriptCarriesEveryValueAsJson) {
  std::string script = storage_restore_script({{"kalemba.name", "l'\"été\"</script>"}, {"kalemba.gone", std::nullopt}});
  EXPECT_NE(script.find(R"(["kalemba.gone",null])"), std::string::npos);
  EXPECT_NE(script.find(R"(["kalemba.name","l'\"été\"</script>"])"), std::string::npos);
  // Invalid UTF-8 in a stored value cannot break the script.
  EXPECT_NO_THROW(storage_restore_script({{"kalemba.x", std::string("\xff\xfe")}}));
}

}  // namespace
}  // namespace kalemba
