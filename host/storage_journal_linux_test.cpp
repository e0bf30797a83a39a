// Journal tests that need Linux: the file's mode, and a write cut short by a file-size limit.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <future>

#include "resources/test_servers.h"
#include "storage_journal_test.h"

namespace kalemba {
namespace {

namespace fs = std::filesystem;
using testing_support::expect_whole_lines;
using testing_support::lit;
using testing_support::set;
using testing_support::value;

// The learner's data is readable by the learner only, in the file appended to and in the
// file that compaction writes in its place.
TEST(StorageJournal, TheFileIsPrivateWhenMadeAndWhenCompacted) {
  testing_support::TempDir dir;
  const fs::path file = dir.path() / "storage-journal";
  const auto private_mode = fs::perms::owner_read | fs::perms::owner_write;
  StorageJournal journal(file);
  journal.record({set("kalemba.xp", "10", 1)});
  journal.flush();
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, private_mode);
  const std::string big(100000, 'p');
  for (int i = 0; i < 40; ++i) journal.record({set("kalemba.progress", big + std::to_string(i), 2 + i)});
  journal.flush();
  EXPECT_LT(fs::file_size(file), 2u * 100100 + 256 * 1024 + 1000);  // compacted meanwhile
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, private_mode);
}

// Writes past `bytes` fail (EFBIG) for the life of the guard, as on a full disk.
struct FileSizeLimit {
  rlimit before{};
  explicit FileSizeLimit(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit limited{bytes, before.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &before); }
};

TEST(StorageJournal, AFailedWriteIsReportedAndLeavesNoCutLineBehind) {
  testing_support::TempDir dir;
  const fs::path file = dir.path() / "storage-journal";
  StorageJournal journal(file);
  journal.record({set("kalemba.goal", "20", 1)});
  journal.flush();
  const std::string big(4000, 'b');
  {
    FileSizeLimit full(fs::file_size(file) + 100);  // room for a part of the next line only
    std::promise<Status> written;
    journal.record({set("kalemba.progress", big, 2)}, [&](Status s, std::vector<RefusedChange>) { written.set_value(s); });
    Status status = written.get_future().get();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().rfind("disk: ", 0), 0u) << status.error();
  }
  // The page sends it again, with what came since.
  std::promise<Status> again;
  journal.record({set("kalemba.progress", big, 2), set("kalemba.xp", "5", 3)},
                 [&](Status s, std::vector<RefusedChange>) { again.set_value(s); });
  EXPECT_TRUE(again.get_future().get().ok());
  expect_whole_lines(file);
  EXPECT_EQ(read_storage_journal(file),
            (JournalValues{{lit("kalemba.goal"), value("20", 1)}, {lit("kalemba.progress"), value(big, 2)}, {lit("kalemba.xp"), value("5", 3)}}));
}

}  // namespace
}  // namespace kalemba
