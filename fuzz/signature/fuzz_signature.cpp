// Detached signatures from arbitrary bytes. The input is three parts split at NUL bytes: the
// public-key setting, the signature text (Base64 or plain) and the signed data. Nothing may
// crash; a refusal is "signature: " and a reason; what verifies stops verifying when the data
// changes; the check over pieces agrees with the check over the whole. The whole input also
// goes through the Base64 decoder, whose output must encode and decode back to itself.
#include <sodium.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "../fuzz_check.h"
#include "update/signature.h"

namespace {

std::string_view next_part(std::string_view& rest) {
  auto nul = rest.find('\0');
  std::string_view part = rest.substr(0, nul);
  rest.remove_prefix(nul == std::string_view::npos ? rest.size() : nul + 1);
  return part;
}

void check_base64(std::string_view text) {
  bool ok = false;
  const std::string bytes = kalemba::decode_base64(text, &ok);
  if (!ok) {
    FUZZ_CHECK(bytes.empty());
    return;
  }
  std::string encoded(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(encoded.data(), encoded.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  encoded.resize(encoded.size() - 1);  // the terminating NUL
  bool again_ok = false;
  FUZZ_CHECK(kalemba::decode_base64(encoded, &again_ok) == bytes && again_ok);
}

// The same data fed in pieces of changing sizes gives the same answer, for the prehashed form.
void check_pieces(std::string_view key, std::string_view signature, std::string_view data,
                  const kalemba::Result<std::string>& whole) {
  auto verifier = kalemba::StreamVerifier::create(key, signature);
  if (!verifier.ok()) {
    FUZZ_CHECK(verifier.error().rfind("signature: ", 0) == 0);
    return;
  }
  auto comment = verifier.value().comment();
  std::size_t piece = 1;
  while (!data.empty()) {
    const std::size_t n = std::min(piece, data.size());
    verifier.value().update(data.substr(0, n));
    data.remove_prefix(n);
    piece = piece * 3 % 1021 + 1;
  }
  auto finished = verifier.value().finish();
  FUZZ_CHECK(finished.ok() == whole.ok());
  if (finished.ok()) {
    FUZZ_CHECK(finished.value() == whole.value());
    FUZZ_CHECK(comment.ok() && comment.value() == finished.value());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  check_base64(rest);
  const std::string_view key = next_part(rest);
  const std::string_view signature = next_part(rest);
  check_base64(key);
  auto verified = kalemba::verify_signature(key, signature, rest);
  check_pieces(key, signature, rest, verified);
  if (!verified.ok()) {
    FUZZ_CHECK(verified.error().rfind("signature: ", 0) == 0);
    return 0;
  }
  // What verifies covers every byte: one more byte, or one changed, no longer does.
  std::string longer(rest);
  longer += '\n';
  FUZZ_CHECK(!kalemba::verify_signature(key, signature, longer).ok());
  if (!rest.empty()) {
    std::string changed(rest);
    changed.back() ^= 1;
    FUZZ_CHECK(!kalemba::verify_signature(key, signature, changed).ok());
  }
  return 0;
}
