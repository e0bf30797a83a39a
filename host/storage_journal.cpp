#include "storage_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <nlohmann/json.hpp>

#include "bridge.h"
#include "resources/file_io.h"

namespace kalemba {

namespace {

using Json = nlohmann::json;

constexpr std::string_view kPrefix = "kalemba.";
// The journal is rewritten as one line per key when it has grown past twice what that would
// take, plus this much, so that appending stays cheap and the file stays small.
constexpr std::uintmax_t kCompactSlack = 256 * 1024;

std::string line_of(const StorageChange& change) {
  Json line{{"k", change.key}, {"v", change.value ? Json(*change.value) : Json(nullptr)}};
  return line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::optional<StorageChange> change_of(const Json& item) {
  if (!item.is_object()) return std::nullopt;
  auto k = item.find("k");
  auto v = item.find("v");
  if (k == item.end() || !k->is_string() || v == item.end() || !(v->is_string() || v->is_null()))
    return std::nullopt;
  StorageChange change{k->get<std::string>(), std::nullopt};
  if (change.key.compare(0, kPrefix.size(), kPrefix) != 0) return std::nullopt;
  if (v->is_string()) change.value = v->get<std::string>();
  return change;
}

std::string_view text_of(const std::optional<std::string>& v) { return v ? std::string_view(*v) : "null"; }

}  // namespace

Result<std::vector<StorageChange>> decode_storage_changes(std::string_view json) {
  Json doc = Json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_array()) return error("invalid_args", "the changes are not a JSON array");
  std::vector<StorageChange> out;
  for (const auto& item : doc) {
    auto change = change_of(item);
    if (!change) return error("invalid_args", "a change is not {\"k\": \"kalemba.…\", \"v\": text or null}");
    out.push_back(std::move(*change));
  }
  return out;
}

std::map<std::string, std::optional<std::string>> read_storage_journal(const std::filesystem::path& file) {
  std::map<std::string, std::optional<std::string>> values;
  auto text = read_whole_file(file);
  if (!text) return values;
  std::string_view rest = *text;
  while (!rest.empty()) {
    auto nl = rest.find('\n');
    if (nl == std::string_view::npos) break;  // a last line without its end was cut short
    Json line = Json::parse(rest.substr(0, nl), nullptr, /*allow_exceptions=*/false);
    rest.remove_prefix(nl + 1);
    if (auto change = change_of(line)) values[change->key] = std::move(change->value);
  }
  return values;
}

StorageJournal::StorageJournal(std::filesystem::path file) : file_(std::move(file)) {
  at_start_ = read_storage_journal(file_);
  current_ = at_start_;
  std::error_code ec;
  written_ = std::filesystem::file_size(file_, ec);
  if (ec) written_ = 0;
  // A journal that ends in a cut line is rewritten whole before anything is appended to it.
  if (written_ > 0) (void)compact();
  writer_ = std::thread([this] { write_loop(); });
}

StorageJournal::~StorageJournal() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  writer_.join();
}

void StorageJournal::record(std::vector<StorageChange> changes) {
  if (changes.empty()) return;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(changes));
  }
  wake_.notify_one();
}

void StorageJournal::flush() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void StorageJournal::write_loop() {
  for (;;) {
    std::vector<StorageChange> batch;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and everything is written
      // Everything queued goes out in one append and one flush.
      while (!queue_.empty()) {
        for (auto& change : queue_.front()) batch.push_back(std::move(change));
        queue_.pop_front();
      }
      busy_ = true;
    }
    (void)append(batch);  // a failed write leaves local storage as the only copy, as before
    {
      std::lock_guard lock(mutex_);
      busy_ = false;
    }
    idle_.notify_all();
  }
}

Status StorageJournal::append(const std::vector<StorageChange>& changes) {
  std::string lines;
  for (const auto& change : changes) {
    lines += line_of(change);
    current_[change.key] = change.value;
  }
  std::uintmax_t whole = 0;
  for (const auto& [key, value] : current_) whole += key.size() + text_of(value).size() + 16;
  if (written_ + lines.size() > 2 * whole + kCompactSlack) return compact();

  int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return disk_error_from_errno(errno);
  std::string_view rest = lines;
  while (!rest.empty()) {
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Error e = disk_error_from_errno(errno);
      ::close(fd);
      return e;
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  const bool new_file = written_ == 0;
  written_ += lines.size();
  int synced = ::fdatasync(fd);
  int code = errno;
  ::close(fd);
  if (synced != 0) return disk_error_from_errno(code);
  if (new_file) return sync_folder(file_.parent_path());
  return ok_status();
}

Status StorageJournal::compact() {
  std::string lines;
  for (const auto& [key, value] : current_) lines += line_of(StorageChange{key, value});
  auto replaced = replace_file(file_, lines, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  if (replaced) written_ = lines.size();
  return replaced;
}

void register_storage_journal(Bridge& services, StorageJournal& journal) {
  services.add({"storage.journal", Mode::Sync, {{"changes", ParamKind::String}},
                [&journal](const Args& a) -> Result<Output> {
                  auto changes = decode_storage_changes(a.string("changes"));
                  if (!changes) return std::move(changes).take_error();
                  journal.record(std::move(changes).value());
                  return Json(nullptr);
                }});
}

std::string storage_restore_script(const std::map<std::string, std::optional<std::string>>& values) {
  Json entries = Json::array();
  for (const auto& [key, value] : values) entries.push_back(Json::array({key, value ? Json(*value) : Json(nullptr)}));
  // Runs before the page's own scripts. sessionStorage lives as long as the window, so a reload
  // in the same run does not lay old values over newer ones.
  return "(() => { try {\n"
         "  if (sessionStorage.getItem('kalemba-journal-restored') === '1') return;\n"
         "  const entries = " + entries.dump(-1, ' ', false, Json::error_handler_t::replace) + ";\n"
         "  for (const [key, value] of entries) {\n"
         "    if (value === null) { if (localStorage.getItem(key) !== null) Storage.prototype.removeItem.call(localStorage, key); }\n"
         "    else if (localStorage.getItem(key) !== value) Storage.prototype.setItem.call(localStorage, key, value);\n"
         "  }\n"
         "  sessionStorage.setItem('kalemba-journal-restored', '1');\n"
         "} catch (e) { console.error('[kalemba] restauration des données impossible', e); } })();";
}

}  // namespace kalemba
