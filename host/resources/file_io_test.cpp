/*
 * Runs the file calls of file_io.h against real folders: replacing a file through a temporary,
 * reading one whole, reading and writing at offsets, locking, creating and removing. Each test
 * works in a TempDir of its own and judges the outcome from outside the call under test, by the
 * bytes a second read finds and often by names_in, where a leftover temporary shows as an extra
 * name. Results are checked for success before their value is used. The lock tests depend on
 * scope: a lock lasts until its file is closed or its FolderLock is destroyed, so where the blocks
 * end is part of what is tested.
 */
#include "file_io.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "file_io_test.h"
#include "test_servers.h"

namespace kalemba {
namespace {

using testing_support::names_in;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;
namespace fs = std::filesystem;

// Searching backwards from position 0 can match only at the very start, so this is a prefix test.
// Success is ruled out before the error text is asked for.
bool is_disk_error(const Status& s) { return !s.ok() && s.error().rfind("disk: ", 0) == 0; }

// A folder named in other scripts than Latin, as a learner's user folder may be.
fs::path far_folder(const TempDir& dir) { return dir.path() / fs::path(u8"Zoë") / fs::path(u8"李"); }

TEST(AtomicFile, FailureLeavesTheTargetAsItWasAndNoTemporary) {
  TempDir dir;
  const fs::path target = dir.path() / "notes.csv";
  write_file(target, "old");

  // The rename fails: a folder with content stands at the target's name.
  const fs::path folder_target = dir.path() / "taken";
  write_file(folder_target / "inside", "kept");
  Status refused = replace_file(folder_target, "new");
  EXPECT_TRUE(is_disk_error(refused)) << (refused.ok() ? "(success)" : refused.error());
  EXPECT_EQ(read_file(folder_target / "inside"), "kept");
  // A temporary left by the failed replacement would be a third name here.
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"notes.csv", "taken"}));

  // A file that is never committed goes away with its temporary.
  {
    // Nothing commits this one: the end of the block destroys it, and that alone must remove the
    // temporary.
    auto abandoned = AtomicFile::create(target);
    ASSERT_TRUE(abandoned.ok()) << abandoned.error();
    ASSERT_TRUE(abandoned.value().write("half").ok());
    // Shows that the temporary did exist, so the listing after the block proves a removal.
    EXPECT_TRUE(fs::exists(abandoned.value().temporary()));
  }
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"notes.csv", "taken"}));
}

TEST(AtomicFile, WritesAndReadsBackInAFolderNamedInAnyScript) {
  TempDir dir;
  const fs::path folder = far_folder(dir);
  fs::create_directories(folder);
  const fs::path target = folder / fs::path(u8"leçon-课.json");
  // Large and arbitrary content, so that a cut or converted byte shows in the comparison.
  const std::string first = testing_support::pseudo_random_bytes(100000, 4);
  ASSERT_TRUE(replace_file(target, first).ok());
  EXPECT_EQ(read_whole_file(target), first);

  // What was written can be read back from the temporary before it replaces the target.
  auto next = AtomicFile::create(target);
  ASSERT_TRUE(next.ok()) << next.error();
  ASSERT_TRUE(next.value().write("new ").ok());
  ASSERT_TRUE(next.value().write("version").ok());
  char buffer[64];
  // The two writes follow each other: "new " fills offsets 0 to 3, so reading from 4 gives the 7
  // bytes of "version", fewer than the buffer could take.
  auto n = next.value().file().read_at(4, buffer);
  ASSERT_TRUE(n.ok()) << n.error();
  EXPECT_EQ(std::string(buffer, n.value()), "version");
  // Until commit() the target still holds the first content, though the new one is completely
  // written.
  EXPECT_EQ(read_whole_file(target), first);
  ASSERT_TRUE(next.value().commit().ok());
  EXPECT_EQ(read_whole_file(target), "new version");
  // names_in gives UTF-8 bytes in plain strings, while a u8 literal has char8_t elements, hence
  // the cast.
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{reinterpret_cast<const char*>(u8"leçon-课.json")}));

  // The same with the format's fixed temporary name.
  ASSERT_TRUE(replace_file(target, "fixed", std::nullopt, folder / fs::path(u8"leçon-课.json.tmp")).ok());
  EXPECT_EQ(read_whole_file(target), "fixed");
  EXPECT_EQ(names_in(folder).size(), 1u);
}

TEST(ReadWholeFile, TheWholeFileOrNothing) {
  TempDir dir;
  // The length 4 is needed because the text starts with a zero byte, which would otherwise end it
  // at once. The line break would reveal a read in text mode.
  const std::string binary = std::string("\0\xff\r\n", 4) + testing_support::pseudo_random_bytes(200000, 2);
  write_file(dir.path() / "binary", binary);
  write_file(dir.path() / "empty", "");
  fs::create_directories(dir.path() / "folder");
  EXPECT_EQ(read_whole_file(dir.path() / "binary"), binary);  // more than one read's worth
  // An empty file is a success with no bytes, distinct from the nullopt that a missing file or a
  // folder gives.
  EXPECT_EQ(read_whole_file(dir.path() / "empty"), "");
  EXPECT_EQ(read_whole_file(dir.path() / "missing"), std::nullopt);
  EXPECT_EQ(read_whole_file(dir.path() / "folder"), std::nullopt);
}

TEST(NativeFile, ReadsWritesAppendsAndTruncatesAtTheirOffsets) {
  TempDir dir;
  const fs::path path = far_folder(dir) / "data.bin";
  fs::create_directories(path.parent_path());
  auto opened = open_or_create(path);
  ASSERT_TRUE(opened.ok()) << opened.error();
  NativeFile& file = opened.value();
  ASSERT_TRUE(file.write_at(0, "hello").ok());
  ASSERT_TRUE(file.write_at(8, "end").ok());  // past the end: the gap reads as zeros
  ASSERT_TRUE(file.write_at(1, "E").ok());
  // "end" starts at 8 and takes 3 bytes, so the size is 11. Offsets 5 to 7 were never written, and
  // the "E" at 1 changes one byte without moving the others.
  EXPECT_EQ(file.size().value(), 11u);
  char buffer[32];
  auto all = file.read_at(0, buffer);
  ASSERT_TRUE(all.ok()) << all.error();
  EXPECT_EQ(std::string(buffer, all.value()), std::string("hEllo\0\0\0end", 11));
  // Reading at the end or beyond it succeeds with a count of 0; it is no error.
  EXPECT_EQ(file.read_at(11, buffer).value(), 0u);
  EXPECT_EQ(file.read_at(1000, buffer).value(), 0u);
  ASSERT_TRUE(file.truncate(3).ok());
  EXPECT_EQ(file.size().value(), 3u);
  ASSERT_TRUE(file.sync().ok());
  ASSERT_TRUE(file.close().ok());
  EXPECT_FALSE(file.is_open());
  EXPECT_EQ(read_file(path), "hEl");

  // Appends land after whatever the file holds, and are counted.
  for (const char* part : {"+one", "+two"}) {
    // The file is opened afresh for each part, so the second append has to find the end by itself:
    // 3 bytes grow to 7, then to 11.
    auto appending = open_for_append(path);
    ASSERT_TRUE(appending.ok()) << appending.error();
    std::size_t appended = 0;
    ASSERT_TRUE(appending.value().append(part, &appended).ok());
    EXPECT_EQ(appended, 4u);
    ASSERT_TRUE(appending.value().sync_data().ok());
  }
  EXPECT_EQ(read_file(path), "hEl+one+two");

  auto missing = open_for_reading(dir.path() / "missing");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().rfind("disk: ", 0), 0u) << missing.error();
  // The prefix alone is 6 characters, so a longer text means that a description follows it.
  EXPECT_GT(missing.error().size(), 6u);
  EXPECT_NE(missing.error().back(), '\n');
}

TEST(NativeFile, ALockKeepsOutOtherLockersOnlyAndEndsWithItsFile) {
  TempDir dir;
  const fs::path path = dir.path() / "voices.part";
  auto first = open_or_create(path);
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(first.value().write_at(0, "partial").ok());
  ASSERT_EQ(first.value().lock_exclusive_nowait().value(), true);

  // A second opening of the same path, not a copy of the first: the two compete for the lock
  // although one process holds both.
  auto second = open_or_create(path);
  ASSERT_TRUE(second.ok()) << second.error();
  // A lock held elsewhere is an ordinary answer of false, not an error.
  EXPECT_EQ(second.value().lock_exclusive_nowait().value(), false);
  // The lock is among lockers only: the bytes can still be read and written by anyone.
  char buffer[16];
  auto n = second.value().read_at(0, buffer);
  ASSERT_TRUE(n.ok()) << n.error();
  EXPECT_EQ(std::string(buffer, n.value()), "partial");
  // Offset 7 is just past the 7 bytes of "partial".
  EXPECT_TRUE(second.value().write_at(7, "+").ok());

  first = open_or_create(dir.path() / "other");  // the first file is closed, its lock released
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(second.value().lock_exclusive_nowait().value(), true);
}

TEST(NativeFile, IsNamedUntilItsNameGoesElsewhere) {
  TempDir dir;
  const fs::path path = dir.path() / "model.part";
  const fs::path target = dir.path() / "model.bin";
  auto opened = open_or_create(path);
  ASSERT_TRUE(opened.ok()) << opened.error();
  NativeFile& file = opened.value();
  EXPECT_TRUE(file.is_named(path));
  EXPECT_FALSE(file.is_named(target));

  // Renamed while open (a finished download): the name it had no longer names it.
  ASSERT_TRUE(file.write_at(0, "model").ok());
  // The target exists beforehand, so the rename has to replace a file and not merely move one.
  write_file(target, "older model");
  Status renamed = rename_over(path, target);
  ASSERT_TRUE(renamed.ok()) << renamed.error();
  EXPECT_FALSE(file.is_named(path));
  EXPECT_EQ(read_file(target), "model");
  // Now a different file stands at the old name. It is the identity of the open file that counts,
  // not whether something exists at the path.
  write_file(path, "a new partial file");
  EXPECT_FALSE(file.is_named(path));
}

TEST(CreateNewFile, RefusesANameThatIsTaken) {
  TempDir dir;
  const fs::path fresh = dir.path() / "fresh";
  // Starts as true so that the check below proves the call cleared it.
  bool taken = true;
  auto created = create_new_file(fresh, true, &taken);
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_FALSE(taken);
  ASSERT_TRUE(created.value().write_at(0, "mine").ok());

  auto again = create_new_file(fresh, true, &taken);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().rfind("disk: ", 0), 0u) << again.error();
  EXPECT_TRUE(taken);
  EXPECT_FALSE(create_new_file(dir.path(), false).ok());  // a folder stands there
  // Assigning an empty NativeFile closes the created one, so the reading and removal below meet a
  // file that this test no longer holds open.
  created = NativeFile();
  EXPECT_EQ(read_file(fresh), "mine");

  // remove_file removes a file and nothing else.
  EXPECT_TRUE(remove_file(fresh));
  EXPECT_FALSE(fs::exists(fresh));
  // Nothing is left to remove, which also counts as false.
  EXPECT_FALSE(remove_file(fresh));
  fs::create_directories(dir.path() / "folder");
  EXPECT_FALSE(remove_file(dir.path() / "folder"));
  EXPECT_TRUE(fs::is_directory(dir.path() / "folder"));
}

TEST(Folders, FreeSpaceAndWhetherFilesMayBeCreated) {
  TempDir dir;
  const fs::path folder = far_folder(dir);
  fs::create_directories(folder);
  auto free = free_space_of(folder);
  ASSERT_TRUE(free.ok()) << free.error();
  EXPECT_GT(free.value(), 0u);
  auto none = free_space_of(dir.path() / "missing");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().rfind("disk: ", 0), 0u) << none.error();

  // nullopt means that files may be created; otherwise the answer is the reason why not, as for
  // the missing folder below.
  EXPECT_EQ(cannot_create_in(folder), std::nullopt);
  EXPECT_EQ(names_in(folder), std::vector<std::string>{});  // nothing left behind
  auto missing = cannot_create_in(dir.path() / "missing");
  ASSERT_TRUE(missing.has_value());
  EXPECT_FALSE(missing->empty());
}

// A second holder waits until the first lets go, be it in this process or another.
TEST(FolderLock, ASecondHolderWaitsForTheFirst) {
  TempDir dir;
  const fs::path folder = far_folder(dir);
  fs::create_directories(folder);
  std::atomic<bool> second_held{false};
  // Declared outside the block so that it can be joined after the first lock is gone. Joining
  // inside would hang: the thread waits for a lock that only the end of the block releases.
  std::thread second;
  {
    FolderLock first(folder);
    second = std::thread([&] {
      FolderLock lock(folder);
      second_held = true;
    });
    // Gives the thread time to reach the lock. If it starts late the check below still passes, so
    // a slow machine causes no false failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(second_held);
  }
  second.join();
  EXPECT_TRUE(second_held);
  FolderLock missing(dir.path() / "missing");  // best effort: nothing to hold, nothing to wait for
}

}  // namespace
}  // namespace kalemba
