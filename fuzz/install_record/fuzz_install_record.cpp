// The install record "installed.json" from arbitrary bytes: a text is read whole or not at
// all, and a record that reads is written back as a text that reads as the same record and
// writes as the same text again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "../fuzz_check.h"
#include "resources/install_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto record = kalemba::decode_install_record(text);
  if (!record) return 0;

  const std::string written = kalemba::install_record_text(*record);
  auto again = kalemba::decode_install_record(written);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(*again == *record);
  FUZZ_CHECK(kalemba::install_record_text(*again) == written);
  // Pretty-printed: "{}" alone when empty, else the braces on lines of their own, no final
  // line break.
  if (record->empty()) FUZZ_CHECK(written == "{}");
  else FUZZ_CHECK(written.rfind("{\n", 0) == 0 && written.size() >= 4 && written.substr(written.size() - 2) == "\n}");
  return 0;
}
