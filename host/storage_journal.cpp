#include "storage_journal.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include <nlohmann/json.hpp>

#include "bridge.h"
#include "resources/file_io.h"

namespace kalemba {

namespace {

using Json = nlohmann::json;

// The JSON text of a key begins with its quote, then "kalemba.".
constexpr std::string_view kPrefix = "\"kalemba.";
// The journal is rewritten as one line per key when it has grown past twice what that would
// take, plus this much, so that appending stays cheap and the file stays small.
constexpr std::uintmax_t kCompactSlack = 256 * 1024;
// Sequence numbers are JavaScript numbers: integers are exact up to 2^53.
constexpr std::uint64_t kMaxSeq = (std::uint64_t{1} << 53) - 1;

std::size_t weight(std::string_view key, const std::optional<std::string>& value) {
  return key.size() + (value ? value->size() : 4) + 32;
}

std::string line_of(const std::string& key, const JournalValue& v) {
  Json line{{"k", key}, {"s", v.seq}, {"v", v.value ? Json(*v.value) : Json(nullptr)}};
  return line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::string literal_of(const std::string& text) { return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace); }

std::optional<std::uint64_t> seq_of(const Json& s) {
  if (!s.is_number_integer() || s.get<std::int64_t>() < 0) return std::nullopt;
  auto n = s.get<std::uint64_t>();
  if (n > kMaxSeq) return std::nullopt;
  return n;
}

// A journal line: {"k": key text, "s": number, "v": value text or null}, or a line written
// before the numbers existed, {"k": key, "v": value or null}, whose strings are decoded.
std::optional<std::pair<std::string, JournalValue>> entry_of(const Json& line) {
  if (!line.is_object()) return std::nullopt;
  auto k = line.find("k");
  auto v = line.find("v");
  auto s = line.find("s");
  if (k == line.end() || !k->is_string() || v == line.end() || !(v->is_string() || v->is_null()))
    return std::nullopt;
  if (s == line.end()) {
    std::string key = literal_of(k->get<std::string>());
    if (key.compare(0, kPrefix.size(), kPrefix) != 0) return std::nullopt;
    JournalValue value{0, std::nullopt};
    if (v->is_string()) value.value = literal_of(v->get<std::string>());
    return std::pair{std::move(key), std::move(value)};
  }
  auto seq = seq_of(*s);
  std::string key = k->get<std::string>();
  if (!seq || !is_json_string_literal(key) || key.compare(0, kPrefix.size(), kPrefix) != 0) return std::nullopt;
  JournalValue value{*seq, std::nullopt};
  if (v->is_string()) {
    value.value = v->get<std::string>();
    if (!is_json_string_literal(*value.value)) return std::nullopt;
  }
  return std::pair{std::move(key), std::move(value)};
}

JournalValues parse_journal(std::string_view rest) {
  JournalValues values;
  while (!rest.empty()) {
    auto nl = rest.find('\n');
    if (nl == std::string_view::npos) break;  // a last line without its end was cut short
    Json line = Json::parse(rest.substr(0, nl), nullptr, /*allow_exceptions=*/false);
    rest.remove_prefix(nl + 1);
    auto entry = entry_of(line);
    if (!entry) continue;
    auto [at, added] = values.try_emplace(entry->first, entry->second);
    if (!added && entry->second.seq >= at->second.seq) at->second = std::move(entry->second);
  }
  return values;
}

std::string mib(std::size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

}  // namespace

bool is_json_string_literal(std::string_view text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == '"') return false;
    if (c != '\\') continue;
    if (i + 2 >= text.size()) return false;  // the escape would take the closing quote
    const char e = text[++i];
    if (e == 'u') {
      if (i + 4 >= text.size()) return false;
      for (int d = 1; d <= 4; ++d)
        if (!is_hex(text[i + d])) return false;
      i += 4;
    } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

Result<DecodedChanges> decode_storage_changes(std::string_view json) {
  Json doc = Json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_array()) return error("invalid_args", "the changes are not a JSON array");
  DecodedChanges out;
  for (const auto& item : doc) {
    const Json* k = nullptr;
    if (item.is_object()) {
      auto found = item.find("k");
      if (found != item.end() && found->is_string()) k = &*found;
    }
    std::string shown = k ? k->get<std::string>() : std::string();
    auto refuse = [&](std::string reason) { out.refused.push_back({shown, std::move(reason)}); };
    if (!k) {
      refuse("invalid_args: a change has no key");
      continue;
    }
    auto v = item.find("v");
    auto s = item.find("s");
    std::optional<std::uint64_t> seq = s == item.end() ? std::nullopt : seq_of(*s);
    if (v == item.end() || !(v->is_string() || v->is_null()) || !seq) {
      refuse("invalid_args: a change is not {\"k\": key text, \"v\": value text or null, \"s\": number}");
      continue;
    }
    StorageChange change{k->get<std::string>(), std::nullopt, *seq};
    if (!is_json_string_literal(change.key) || change.key.compare(0, kPrefix.size(), kPrefix) != 0) {
      refuse("invalid_args: the key is not the JSON text of a text beginning with \"kalemba.\"");
      continue;
    }
    if (v->is_string()) {
      change.value = v->get<std::string>();
      if (change.value->size() > kMaxStorageValueBytes) {
        refuse("too_large: the value takes " + std::to_string(change.value->size()) + " bytes, more than the " +
               mib(kMaxStorageValueBytes) + " one value may take");
        continue;
      }
      if (!is_json_string_literal(*change.value)) {
        refuse("invalid_args: the value is not the JSON text of a text");
        continue;
      }
    }
    out.changes.push_back(std::move(change));
  }
  return out;
}

JournalValues read_storage_journal(const std::filesystem::path& file) {
  auto text = read_whole_file(file);
  if (!text) return {};
  return parse_journal(*text);
}

StorageJournal::StorageJournal(std::filesystem::path file) : file_(std::move(file)) {
  auto text = read_whole_file(file_);
  if (text) at_start_ = parse_journal(*text);
  current_ = at_start_;
  for (const auto& [key, v] : at_start_) {
    sizes_[key] = {v.seq, weight(key, v.value)};
    total_ += weight(key, v.value);
  }
  written_ = text ? text->size() : 0;
  // A journal that ends in a cut line is rewritten whole before anything is appended to it;
  // when that fails, the next append begins on a line of its own.
  if (written_ > 0) {
    if (auto compacted = compact(); !compacted) {
      torn_ = text->back() != '\n';
      std::fprintf(stderr, "kalemba: journal des données non compacté: %s\n", compacted.error().c_str());
    }
  }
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

std::vector<RefusedChange> StorageJournal::record(std::vector<StorageChange> changes, Done done) {
  std::vector<RefusedChange> refused;
  std::vector<StorageChange> kept;
  {
    std::lock_guard lock(mutex_);
    for (auto& change : changes) {
      const std::size_t size = weight(change.key, change.value);
      auto known = sizes_.find(change.key);
      if (known != sizes_.end() && known->second.first > change.seq) continue;  // older than what is kept
      const std::size_t before = known == sizes_.end() ? 0 : known->second.second;
      if (size > before && total_ - before + size > kMaxStorageJournalBytes) {
        refused.push_back({change.key, "journal_full: the learner data would take more than the " +
                                           mib(kMaxStorageJournalBytes) + " the journal may hold"});
        continue;
      }
      total_ = total_ - before + size;
      sizes_[change.key] = {change.seq, size};
      kept.push_back(std::move(change));
    }
    if (!kept.empty() || done) queue_.push_back({std::move(kept), std::move(done), refused});
  }
  wake_.notify_one();
  return refused;
}

void StorageJournal::flush() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void StorageJournal::write_loop() {
  for (;;) {
    std::vector<StorageChange> batch;
    std::vector<std::pair<Done, std::vector<RefusedChange>>> waiting;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and everything is written
      // Everything queued goes out in one append and one flush.
      while (!queue_.empty()) {
        for (auto& change : queue_.front().changes) batch.push_back(std::move(change));
        if (queue_.front().done) waiting.emplace_back(std::move(queue_.front().done), std::move(queue_.front().refused));
        queue_.pop_front();
      }
      busy_ = true;
    }
    Status written = batch.empty() ? ok_status() : append(batch);
    if (!written) std::fprintf(stderr, "kalemba: journal des données non écrit: %s\n", written.error().c_str());
    for (auto& [done, refused] : waiting) {
      try {
        done(written, std::move(refused));
      } catch (...) {
        // the page's answer is lost; the writer goes on
      }
    }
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
    auto known = current_.find(change.key);
    if (known != current_.end() && known->second.seq > change.seq) continue;
    JournalValue value{change.seq, change.value};
    lines += line_of(change.key, value);
    current_[change.key] = std::move(value);
  }
  if (lines.empty()) return ok_status();
  std::uintmax_t whole = 0;
  for (const auto& [key, value] : current_) whole += weight(key, value.value);
  // A failed rewrite leaves the file as it was: the lines are appended to it instead.
  if (written_ + lines.size() > 2 * whole + kCompactSlack && compact()) return ok_status();
  if (torn_) {
    std::string own_line(1, '\n');  // built piecewise: GCC 12 warns falsely (-Wrestrict) on insert
    own_line += lines;
    lines.swap(own_line);
  }

  auto opened = open_for_append(file_);
  if (!opened) return std::move(opened).take_error();
  NativeFile& file = opened.value();
  std::size_t appended = 0;
  if (auto written = file.append(lines, &appended); !written) {
    // What was written of the lines goes, so that the next append does not continue a cut
    // line; if it cannot go, the next append starts on a line of its own.
    if (appended > 0 && !file.truncate(written_)) torn_ = true;
    return written;
  }
  const bool new_file = written_ == 0;
  written_ += lines.size();
  torn_ = false;
  if (auto synced = file.sync_data(); !synced) return synced;
  if (new_file) return sync_folder(file_.parent_path());
  return ok_status();
}

Status StorageJournal::compact() {
  std::string lines;
  for (const auto& [key, value] : current_) lines += line_of(key, value);
  std::filesystem::path temporary = file_;
  temporary += ".tmp";
  auto replaced = replace_file(file_, lines, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               temporary);
  if (replaced) {
    written_ = lines.size();
    torn_ = false;
  }
  return replaced;
}

void register_storage_journal(Bridge& services, StorageJournal& journal) {
  Command command{"storage.journal", Mode::Deferred, {{"changes", ParamKind::String}}, nullptr, nullptr};
  command.start = [&journal](const Args& a, Respond respond) {
    auto decoded = decode_storage_changes(a.string("changes"));
    if (!decoded) return respond(std::move(decoded).take_error());
    journal.record(std::move(decoded.value().changes),
                   [respond, malformed = std::move(decoded.value().refused)](Status written,
                                                                             std::vector<RefusedChange> full) {
                     if (!written) return respond(error(written.error()));
                     Json answer = Json::array();
                     for (const auto& r : malformed) answer.push_back(Json{{"k", r.key}, {"error", r.reason}});
                     for (const auto& r : full) answer.push_back(Json{{"k", r.key}, {"error", r.reason}});
                     respond(Json{{"refused", answer}});
                   });
  };
  services.add(std::move(command));
}

std::string storage_restore_script(const JournalValues& values) {
  // Keys and values are checked JSON string literals (the journal refuses any other), so they
  // are written into the script as they are.
  std::string entries = "[";
  std::uint64_t top = 0;
  for (const auto& [key, v] : values) {
    if (!is_json_string_literal(key) || (v.value && !is_json_string_literal(*v.value))) continue;
    if (entries.size() > 1) entries += ",\n";
    entries += "[" + key + "," + std::to_string(v.seq) + "," + (v.value ? *v.value : "null") + "]";
    top = std::max(top, v.seq);
  }
  entries += "]";
  // Runs before the page's own scripts and before the bridge script, which numbers the page's
  // changes from "kalemba-journal" ({"n": last number, "s": {key: number}}).
  return "(() => {\n"
         "  const META = 'kalemba-journal';\n"
         "  const proto = Storage.prototype;\n"
         "  const entries = " + entries + ";\n"
         "  const top = " + std::to_string(top) + ";\n"
         "  Object.defineProperty(window, '__KALEMBA_JOURNAL_TOP__', { value: top });\n"
         "  let meta = null;\n"
         "  try { meta = JSON.parse(proto.getItem.call(localStorage, META)); } catch (e) { meta = null; }\n"
         "  if (!meta || typeof meta !== 'object' || !meta.s || typeof meta.s !== 'object') meta = { n: 0, s: {} };\n"
         "  const failed = [];\n"
         "  for (const [key, seq, value] of entries) {\n"
         "    try {\n"
         "      const mine = typeof meta.s[key] === 'number' ? meta.s[key] : -1;\n"
         "      if (seq <= mine) continue;\n"
         "      if (value === null) proto.removeItem.call(localStorage, key);\n"
         "      else if (proto.getItem.call(localStorage, key) !== value) proto.setItem.call(localStorage, key, value);\n"
         "      meta.s[key] = seq;\n"
         "    } catch (e) { failed.push(key); }\n"
         "  }\n"
         "  meta.n = Math.max(Number(meta.n) || 0, top);\n"
         "  try { proto.setItem.call(localStorage, META, JSON.stringify(meta)); }\n"
         "  catch (e) { console.error('[kalemba] numéros des données non enregistrés', e); }\n"
         "  if (failed.length) console.error('[kalemba] restauration impossible de', failed.join(', '));\n"
         "})();";
}

}  // namespace kalemba
