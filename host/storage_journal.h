// Learner data written through to the data folder: every change the page makes to its local
// storage under "kalemba." is also appended to a journal file and flushed to disk, because the
// web engine writes local storage to disk only some time after the change (up to about half a
// second), and a crash of the whole session in that window would lose the learner's last
// answers. At the next start the page lays the journal's values back over its local storage
// before anything reads it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "result.h"

namespace kalemba {

// One change: a key set to a value, or removed (no value).
struct StorageChange {
  std::string key;
  std::optional<std::string> value;
  bool operator==(const StorageChange&) const = default;
};

// The changes of one batch sent by the page: a JSON array of {"k": key, "v": text or null};
// "invalid_args: ..." when it is anything else or a key does not begin with "kalemba.".
Result<std::vector<StorageChange>> decode_storage_changes(std::string_view json);

// What the journal file says: the last value of each key (removed keys have no value). A
// last line cut short by a crash is ignored; so is any line that does not decode.
std::map<std::string, std::optional<std::string>> read_storage_journal(const std::filesystem::path& file);

class StorageJournal {
 public:
  // Reads what `file` holds now; writes go to it from a thread of the journal's own, in the
  // order they were recorded.
  explicit StorageJournal(std::filesystem::path file);
  ~StorageJournal();  // writes out everything recorded before returning
  StorageJournal(const StorageJournal&) = delete;
  StorageJournal& operator=(const StorageJournal&) = delete;

  // The values as they stood when the process started (what the page restores).
  const std::map<std::string, std::optional<std::string>>& at_start() const { return at_start_; }

  // Queues the changes; they are on disk (appended and fsync'ed) a moment later.
  void record(std::vector<StorageChange> changes);

  // Returns once every change recorded so far is on disk (or failed to be written).
  void flush();

 private:
  void write_loop();
  Status append(const std::vector<StorageChange>& changes);
  Status compact();

  std::filesystem::path file_;
  std::map<std::string, std::optional<std::string>> at_start_;
  std::map<std::string, std::optional<std::string>> current_;  // the writer thread's only
  std::uintmax_t written_ = 0;                                   // bytes in the file now

  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<std::vector<StorageChange>> queue_;
  bool busy_ = false, stopping_ = false;
  std::thread writer_;
};

class Bridge;
// The service "storage.journal" (argument `changes`: the JSON text of one batch), which the
// bridge script calls for every change the page makes to its learner data.
void register_storage_journal(Bridge& services, StorageJournal& journal);

// The page script that lays `values` over local storage once per run of the process (a reload
// of the page in the same run keeps what the page has written since).
std::string storage_restore_script(const std::map<std::string, std::optional<std::string>>& values);

}  // namespace kalemba
