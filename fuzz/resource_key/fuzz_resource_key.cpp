// The key rule on arbitrary bytes: a key it accepts names a file strictly inside the
// resources root, one path component per "/"-separated part, and none of the host's own files
// there; anything else is "invalid_key".
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "../fuzz_check.h"
#include "resources/resource_key.h"

namespace fs = std::filesystem;

namespace {

bool allowed(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view key(reinterpret_cast<const char*>(data), size);
  const fs::path root = "/data/be.meltrova.kalemba/resources";
  const bool valid = kalemba::is_valid_key(key);
  auto path = kalemba::key_path(root, key);
  FUZZ_CHECK(path.ok() == valid);
  if (!valid) {
    FUZZ_CHECK(path.error() == "invalid_key");
    return 0;
  }

  // Only the allowed characters, no component that is empty or hidden (so no "." or "..").
  bool component_start = true;
  for (char c : key) {
    FUZZ_CHECK(allowed(c) || c == '/');
    if (c == '/') FUZZ_CHECK(!component_start);
    else if (component_start) FUZZ_CHECK(c != '.');
    component_start = c == '/';
  }
  FUZZ_CHECK(!component_start);

  // The file lies under the root, and its path below the root spells the key.
  const fs::path& file = path.value();
  FUZZ_CHECK(file.lexically_normal() == file);
  const fs::path below = file.lexically_relative(root);
  FUZZ_CHECK(!below.empty() && below.generic_string() == key);
  for (const auto& part : below) {
    FUZZ_CHECK(part != ".." && part != "." && !part.empty());
    // Never a file the host is still writing (a partial download, a record being rewritten).
    const std::string name = part.string();
    FUZZ_CHECK(!name.ends_with(".part") && !name.ends_with(".tmp"));
  }
  // Never the install record or a folder of resources.
  FUZZ_CHECK(key != "installed.json" && key != "whisper" && key != "voices");
  return 0;
}
