// Detached signatures made with the maker's key (update packages and the resource catalogue):
// Ed25519 keys and signatures in the two-line text form ("untrusted comment: ..." then the
// Base64 key or signature, followed for a signature by its signed "trusted comment: " line
// and that line's own signature), checked with libsodium.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <sodium.h>

#include "../result.h"

namespace kalemba {

// `public_key` is the build setting: the two-line public-key text, Base64-encoded again.
// `signature` is the detached signature file's text, itself Base64-encoded (as release
// answers carry it) or as plain text. Succeeds only when `data` is exactly what was signed by
// that key and the trusted comment is the one signed with it; answers that trusted comment,
// which says what was signed. Otherwise "signature: " and the reason. Both the prehashed
// (BLAKE2b) form and the legacy form that signs the whole message are accepted.
Result<std::string> verify_signature(std::string_view public_key, std::string_view signature, std::string_view data);

// The same check over bytes fed in pieces, for files too large to hold in memory. Only the
// prehashed form can be checked this way; a legacy signature is refused when created.
class StreamVerifier {
 public:
  static Result<StreamVerifier> create(std::string_view public_key, std::string_view signature);
  // The trusted comment, once its own signature has been checked (it is signed apart from
  // the data, so it can be read before the data arrives); "signature: ..." otherwise.
  Result<std::string> comment() const;
  void update(std::string_view bytes);
  // The trusted comment once every byte has been fed, or "signature: ...".
  Result<std::string> finish();

 private:
  StreamVerifier() = default;
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key_{};
  std::array<unsigned char, crypto_sign_BYTES> signature_{}, comment_signature_{};
  std::string comment_;
  crypto_generichash_state hash_{};
};

// Base64 (standard alphabet, padding optional); empty on malformed input.
std::string decode_base64(std::string_view text, bool* ok = nullptr);

}  // namespace kalemba
