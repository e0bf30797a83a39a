// Learner data written through to the data folder: every change the page makes to its local
// storage under "kalemba." is also appended to a journal file and flushed to disk, because the
// web engine writes local storage to disk only some time after the change (up to about half a
// second), and a crash of the whole session in that window would lose the learner's last
// answers. At the next start the page lays the journal's values back over its local storage
// before anything reads it.
//
// Every change carries a sequence number that the page gives it and keeps beside the value in
// its own storage. The journal keeps, per key, the change with the highest number, and the
// page takes a journal value only when it is newer than the one it holds: a journal that
// missed a change (a failed write, a refused value) can never lay an older value over it.
//
// Keys and values travel and are kept as the JSON text of the page's string (what
// JSON.stringify gives), never decoded: a string holding half of a UTF-16 surrogate pair,
// which is no valid Unicode, is kept exactly as the page had it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "result.h"

namespace kalemba {

// The most bytes of JSON text one value may take (more than local storage holds), and the
// most the journal's values may take together.
inline constexpr std::size_t kMaxStorageValueBytes = 8u << 20;
inline constexpr std::size_t kMaxStorageJournalBytes = 32u << 20;

// One change: a key set to a value, or removed (no value). `key` and `value` are JSON string
// literals as the page wrote them ("\"kalemba.goal\"", "\"20\"").
struct StorageChange {
  std::string key;
  std::optional<std::string> value;
  std::uint64_t seq = 0;
  bool operator==(const StorageChange&) const = default;
};

// A change of a batch that is not kept, and why ("too_large: ...").
struct RefusedChange {
  std::string key;  // as the page sent it
  std::string reason;
  bool operator==(const RefusedChange&) const = default;
};

struct DecodedChanges {
  std::vector<StorageChange> changes;
  std::vector<RefusedChange> refused;
};

// Whether `text` is one JSON string literal (quotes included) and nothing else.
bool is_json_string_literal(std::string_view text);

// The changes of one batch sent by the page: a JSON array of {"k": key, "v": value or null,
// "s": sequence number}, key and value being JSON texts of strings. "invalid_args: ..." when
// it is not an array; a change that is malformed, names a key not beginning with "kalemba."
// or holds a value over the limit is refused alone, the others kept.
Result<DecodedChanges> decode_storage_changes(std::string_view json);

// The value of a key the journal holds, with its sequence number (0 for lines written before
// the numbers existed).
struct JournalValue {
  std::uint64_t seq = 0;
  std::optional<std::string> value;
  bool operator==(const JournalValue&) const = default;
};
using JournalValues = std::map<std::string, JournalValue>;

// What the journal file says: the newest value of each key (the highest number; among equal
// numbers the later line). A last line cut short by a crash is ignored; so is any line that
// does not decode.
JournalValues read_storage_journal(const std::filesystem::path& file);

class StorageJournal {
 public:
  // Called with the outcome of the write and the changes refused for room.
  using Done = std::function<void(Status, std::vector<RefusedChange>)>;

  // Reads what `file` holds now; writes go to it from a thread of the journal's own, in the
  // order they were recorded.
  explicit StorageJournal(std::filesystem::path file);
  ~StorageJournal();  // writes out everything recorded before returning
  StorageJournal(const StorageJournal&) = delete;
  StorageJournal& operator=(const StorageJournal&) = delete;

  // The values as they stood when the process started (what the page restores).
  const JournalValues& at_start() const { return at_start_; }

  // Queues the changes; `done` is called (on the writer thread) once they are on disk
  // (appended and fsync'ed) or failed to be. Changes that would take the journal past its
  // limit are refused at once, in the returned list, and never written.
  std::vector<RefusedChange> record(std::vector<StorageChange> changes, Done done = nullptr);

  // Returns once every change recorded so far is on disk (or failed to be written).
  void flush();

 private:
  struct Pending {
    std::vector<StorageChange> changes;
    Done done;
    std::vector<RefusedChange> refused;
  };
  void write_loop();
  Status append(const std::vector<StorageChange>& changes);
  Status compact();

  std::filesystem::path file_;
  JournalValues at_start_;
  JournalValues current_;          // the writer thread's only
  std::uintmax_t written_ = 0;     // bytes in the file now
  bool torn_ = false;              // the file may end inside a line: the next append starts a new one

  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<Pending> queue_;
  std::map<std::string, std::pair<std::uint64_t, std::size_t>> sizes_;  // key → newest seq, bytes
  std::size_t total_ = 0;
  bool busy_ = false, stopping_ = false;
  std::thread writer_;
};

class Bridge;
// The service "storage.journal" (argument `changes`: the JSON text of one batch), which the
// bridge script calls for every change the page makes to its learner data. It answers once the
// batch is on disk, with {"refused": [{"k", "error"}...]} for the changes it does not keep;
// a failed write is a "disk: ..." rejection, and the page sends the batch again.
void register_storage_journal(Bridge& services, StorageJournal& journal);

// The page script that lays over local storage each journal value newer than the page's own
// (by sequence number), key by key, and raises the page's counter past the journal's numbers.
std::string storage_restore_script(const JournalValues& values);

}  // namespace kalemba
