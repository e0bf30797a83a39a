// The speech model's layout check on arbitrary bytes, read from a stream of exactly the
// file's length as a file is read. Nothing may crash or read past the end; a refusal is
// "model_load: " and what is wrong; a model that passes no longer passes once its last byte
// is cut off, nor when the stream ends before the length the file claims.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "../fuzz_check.h"
#include "production/model_check.h"

namespace {

kalemba::Status check(const std::string& bytes, std::uint64_t length) {
  std::istringstream in(bytes);
  return kalemba::check_model_stream(in, length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  auto status = check(bytes, size);
  if (!status.ok()) {
    FUZZ_CHECK(status.error().rfind("model_load: ", 0) == 0);
    return 0;
  }
  FUZZ_CHECK(size > 0);
  FUZZ_CHECK(!check(bytes.substr(0, size - 1), size - 1).ok());
  FUZZ_CHECK(!check(bytes.substr(0, size - 1), size).ok());
  return 0;
}
