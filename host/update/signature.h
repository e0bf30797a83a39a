// Detached signatures of update packages: Ed25519 keys and signatures in the two-line text
// form ("untrusted comment: ..." then the Base64 key or signature), checked with libsodium.
#pragma once

#include <string>
#include <string_view>

#include "../result.h"

namespace kalemba {

// `public_key` is the build setting: the two-line public-key text, Base64-encoded again.
// `signature` is the detached signature file's text, itself Base64-encoded (as release
// answers carry it) or as plain text. Succeeds only when `data` is exactly what was signed
// by that key (both the signature and its trusted comment are checked); otherwise
// "signature: " and the reason.
Status verify_signature(std::string_view public_key, std::string_view signature, std::string_view data);

// Base64 (standard alphabet, padding optional); empty on malformed input.
std::string decode_base64(std::string_view text, bool* ok = nullptr);

}  // namespace kalemba
