#include "resource_key.h"

namespace kalemba {

namespace {

bool is_key_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

// The endings of the names the host gives files it is still writing: a download's partial
// file (key + ".part") and the install record being rewritten ("installed.json.tmp").
constexpr std::string_view kWorkingSuffixes[] = {".part", ".tmp"};

// What the resources root holds besides resources: the install record, and the folders the
// resources are kept in.
constexpr std::string_view kReservedKeys[] = {"installed.json", "whisper", "voices"};

bool is_valid_component(std::string_view component) {
  if (component.empty() || component.front() == '.') return false;
  for (char c : component)
    if (!is_key_char(c)) return false;
  for (auto suffix : kWorkingSuffixes)
    if (component.ends_with(suffix)) return false;
  return true;
}

}  // namespace

bool is_valid_key(std::string_view key) {
  if (key.empty()) return false;
  for (auto reserved : kReservedKeys)
    if (key == reserved) return false;
  for (;;) {
    auto slash = key.find('/');
    if (!is_valid_component(key.substr(0, slash))) return false;
    if (slash == std::string_view::npos) return true;
    key.remove_prefix(slash + 1);
  }
}

Result<std::filesystem::path> resources_root(const DataDirSource& data_dir) {
  if (!data_dir) return error("disk", "no per-user data folder");
  auto dir = data_dir();
  if (!dir) return std::move(dir).take_error();
  return dir.value() / "resources";
}

Result<std::filesystem::path> key_path(const std::filesystem::path& root, std::string_view key) {
  if (!is_valid_key(key)) return error("invalid_key");
  std::filesystem::path path = root;
  for (;;) {
    auto slash = key.find('/');
    path /= std::string(key.substr(0, slash));
    if (slash == std::string_view::npos) return path;
    key.remove_prefix(slash + 1);
  }
}

Result<std::filesystem::path> resource_file(const DataDirSource& data_dir, std::string_view key) {
  if (!is_valid_key(key)) return error("invalid_key");
  auto root = resources_root(data_dir);
  if (!root) return std::move(root).take_error();
  return key_path(root.value(), key);
}

}  // namespace kalemba
