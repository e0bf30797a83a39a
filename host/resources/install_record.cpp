/*
 * Converts the map of installed resources to JSON text and back, and keeps it in one file in the
 * resources root. Changes go through update_install_record, which holds two locks around load,
 * change and save; loading on its own takes neither. Listing starts from the same loaded record
 * and then drops the entries whose key or file does not hold up.
 */
#include "install_record.h"

#include <limits>
#include <mutex>

#include "file_io.h"

namespace kalemba {

namespace {

constexpr const char* kRecordName = "installed.json";
constexpr const char* kTemporaryName = "installed.json.tmp";

std::mutex& record_mutex() {
  static std::mutex m;
  return m;
}

std::string json_string(const std::string& s) {
  // dump adds the quotes and escapes. With the replace handler, bytes that are not UTF-8 become
  // U+FFFD; the default handler would throw.
  return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::optional<InstallRecord> decode_install_record(std::string_view text) {
  // The parser refuses anything but white space after the value.
  auto doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  InstallRecord record;
  for (const auto& [key, value] : doc.items()) {
    if (!value.is_object()) return std::nullopt;
    auto version = value.find("version");
    auto sha256 = value.find("sha256");
    if (version == value.end() || sha256 == value.end()) return std::nullopt;
    // The sign is tested first, because -1 read as unsigned would be a huge number. 4294967295
    // passes and 4294967296 is refused, so the cast below loses nothing.
    if (!version->is_number_integer() || version->get<std::int64_t>() < 0 ||
        version->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
      return std::nullopt;
    if (!sha256->is_string()) return std::nullopt;
    record[key] = Installed{static_cast<std::uint32_t>(version->get<std::uint64_t>()),
                            sha256->get<std::string>()};
  }
  return record;
}

std::string install_record_text(const InstallRecord& record) {
  if (record.empty()) return "{}";
  std::string out = "{\n";
  bool first = true;
  for (const auto& [key, entry] : record) {
    if (!first) out += ",\n";
    first = false;
    out += "  " + json_string(key) + ": {\n";
    out += "    \"version\": " + std::to_string(entry.version) + ",\n";
    out += "    \"sha256\": " + json_string(entry.sha256) + "\n";
    out += "  }";
  }
  out += "\n}";
  return out;
}

InstallRecord load_install_record(const std::filesystem::path& root) {
  auto text = read_whole_file(root / kRecordName);
  if (!text) return {};
  auto record = decode_install_record(*text);
  return record ? std::move(*record) : InstallRecord{};
}

Status save_install_record(const std::filesystem::path& root, const InstallRecord& record) {
  return replace_file(root / kRecordName, install_record_text(record), std::nullopt, root / kTemporaryName);
}

Status update_install_record(const std::filesystem::path& root,
                             const std::function<void(InstallRecord&)>& change) {
  // The mutex orders this process's threads; the folder lock keeps another process of the
  // program that updates the record at the same time from losing this change or its own.
  std::lock_guard lock(record_mutex());
  // Taken after the mutex and released before it, so one thread of this process at a time asks for
  // it.
  FolderLock across_processes(root);
  // Must be read under both locks: a record loaded earlier could lack another writer's entry, and
  // saving it would erase that entry.
  InstallRecord record = load_install_record(root);
  change(record);
  return save_install_record(root, record);
}

nlohmann::json installed_resources(const DataDirSource& data_dir) {
  nlohmann::json out = nlohmann::json::object();
  auto root = resources_root(data_dir);
  if (!root) return out;
  for (const auto& [key, entry] : load_install_record(root.value())) {
    auto path = key_path(root.value(), key);
    if (!path) continue;
    std::error_code ec;
    // With the error_code a failed check gives false instead of throwing, and the entry is left
    // out.
    if (!std::filesystem::is_regular_file(path.value(), ec)) continue;
    out[key] = {{"version", entry.version}, {"sha256", entry.sha256}};
  }
  return out;
}

}  // namespace kalemba
