/*
 * Checks detached Ed25519 signatures over data held in memory or fed in pieces. verify_signature
 * and StreamVerifier::create both begin with parse_signature, which decodes the key setting and
 * the signature text and refuses a wrong form or key id before the data is looked at. Two
 * signatures must then hold: one over the data or its BLAKE2b digest, and one over that signature
 * followed by the trusted comment, which check_comment tests. A stream goes through create, update
 * for each piece in order, then finish.
 */
#include "signature.h"

#include <sodium.h>

#include <array>
#include <cstring>
#include <vector>

namespace kalemba {

std::string decode_base64(std::string_view text, bool* ok) {
  // Cleared first so that each early return reports failure. Callers need the flag because empty
  // text also decodes to an empty string.
  if (ok) *ok = false;
  if (sodium_init() < 0) return {};
  // Room for each full group of four plus a partial one: 10 characters give 2 * 3 + 3 = 9 bytes.
  // The string is cut to the decoded length below.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        "\r\n", &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0)
    return {};
  // Given an end pointer, libsodium reports success even when it stops at a foreign character, so
  // leftover text has to be caught here.
  if (end != text.data() + text.size()) {
    // Allow missing padding only at the very end.
    return {};
  }
  out.resize(length);
  if (ok) *ok = true;
  return out;
}

namespace {

// The views point into `text`, which must outlive them. Blank lines are kept so that positions
// stay fixed, but a final newline adds no line: "a\nb\n" gives two.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

struct PublicKey {
  std::array<unsigned char, 8> id{};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key{};
};

// Two layers of Base64 come off: the setting decodes to the two-line text, and its second line
// decodes to the key bytes.
Result<PublicKey> parse_public_key(std::string_view setting) {
  bool ok = false;
  std::string text = decode_base64(setting, &ok);
  if (!ok) return error("signature", "the public key setting is not Base64");
  auto l = lines(text);
  if (l.size() < 2 || l[0].substr(0, kUntrusted.size()) != kUntrusted)
    return error("signature", "the public key is not in the two-line form");
  std::string raw = decode_base64(l[1], &ok);
  // The exact size, 2 + 8 + 32 = 42 bytes, is settled before the copies below: algorithm at 0, key
  // id at 2, key at 10.
  if (!ok || raw.size() != 2 + 8 + crypto_sign_PUBLICKEYBYTES || raw.compare(0, 2, "Ed") != 0)
    return error("signature", "the public key line is malformed");
  PublicKey key;
  std::memcpy(key.id.data(), raw.data() + 2, 8);
  std::memcpy(key.key.data(), raw.data() + 10, crypto_sign_PUBLICKEYBYTES);
  return key;
}

struct Signature {
  bool prehashed = false;
  PublicKey key;
  std::array<unsigned char, crypto_sign_BYTES> bytes{}, comment_bytes{};
  std::string comment;
};

Result<Signature> parse_signature(std::string_view public_key, std::string_view signature) {
  if (sodium_init() < 0) return error("signature", "the crypto library cannot start");
  auto key = parse_public_key(public_key);
  if (!key) return std::move(key).take_error();

  std::string text(signature);
  // Base64 has neither spaces nor colons, so encoded text cannot be mistaken for the plain form.
  if (text.substr(0, kUntrusted.size()) != kUntrusted) {
    bool ok = false;
    text = decode_base64(signature, &ok);
    if (!ok) return error("signature", "the signature is not Base64");
  }
  auto l = lines(text);
  if (l.size() < 4 || l[0].substr(0, kUntrusted.size()) != kUntrusted ||
      l[2].substr(0, kTrusted.size()) != kTrusted)
    return error("signature", "the signature is not in the detached-signature form");
  bool ok = false;
  std::string sig = decode_base64(l[1], &ok);
  // Laid out like the key line, with a 64-byte signature in place of the key: 74 bytes in all.
  if (!ok || sig.size() != 2 + 8 + crypto_sign_BYTES) return error("signature", "the signature line is malformed");
  Signature out;
  if (sig.compare(0, 2, "ED") == 0) out.prehashed = true;
  else if (sig.compare(0, 2, "Ed") == 0) out.prehashed = false;
  else return error("signature", "unknown signature algorithm");
  // The id only tells which key was meant, giving a clearer error early; the proof is the
  // verification that follows later.
  if (std::memcmp(sig.data() + 2, key.value().id.data(), 8) != 0) return error("signature", "signed with another key");
  std::memcpy(out.bytes.data(), sig.data() + 10, crypto_sign_BYTES);
  // This line is a bare signature, with no algorithm or key id in front.
  std::string global = decode_base64(l[3], &ok);
  if (!ok || global.size() != crypto_sign_BYTES) return error("signature", "the trusted comment signature is malformed");
  std::memcpy(out.comment_bytes.data(), global.data(), crypto_sign_BYTES);
  // The prefix and its space are left out because the signature covers only the text after them.
  out.comment = std::string(l[2].substr(kTrusted.size()));
  out.key = key.value();
  return out;
}

// The trusted comment is signed together with the signature, so it cannot be swapped for
// another one.
Result<std::string> check_comment(const std::array<unsigned char, crypto_sign_PUBLICKEYBYTES>& key,
                                  const std::array<unsigned char, crypto_sign_BYTES>& signature,
                                  const std::array<unsigned char, crypto_sign_BYTES>& comment_signature,
                                  const std::string& comment) {
  // Must be the 64 raw signature bytes and then the comment, with nothing between: a 20-byte
  // comment makes 84 bytes to verify. The length is passed explicitly because the raw bytes may
  // contain zeros.
  std::string signed_comment(reinterpret_cast<const char*>(signature.data()), signature.size());
  signed_comment += comment;
  if (crypto_sign_verify_detached(comment_signature.data(),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()), signed_comment.size(),
                                  key.data()) != 0)
    return error("signature", "the trusted comment does not match");
  return comment;
}

}  // namespace

Result<std::string> verify_signature(std::string_view public_key, std::string_view signature, std::string_view data) {
  auto parsed = parse_signature(public_key, signature);
  if (!parsed) return std::move(parsed).take_error();
  const Signature& s = parsed.value();
  int verified;
  if (s.prehashed) {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    // Unkeyed and at the full 64 bytes, as in StreamVerifier, so both ways reach the same digest.
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       nullptr, 0);
    verified = crypto_sign_verify_detached(s.bytes.data(), digest, sizeof digest, s.key.key.data());
  } else {
    verified = crypto_sign_verify_detached(s.bytes.data(), reinterpret_cast<const unsigned char*>(data.data()),
                                           data.size(), s.key.key.data());
  }
  if (verified != 0) return error("signature", "the data does not match its signature");
  return check_comment(s.key.key, s.bytes, s.comment_bytes, s.comment);
}

Result<StreamVerifier> StreamVerifier::create(std::string_view public_key, std::string_view signature) {
  auto parsed = parse_signature(public_key, signature);
  if (!parsed) return std::move(parsed).take_error();
  const Signature& s = parsed.value();
  // The legacy form signs the message itself, so it would need all the bytes at once and not a
  // running digest.
  if (!s.prehashed) return error("signature", "a signature of the whole message cannot be checked in pieces");
  StreamVerifier v;
  v.key_ = s.key.key;
  v.signature_ = s.bytes;
  v.comment_signature_ = s.comment_bytes;
  v.comment_ = s.comment;
  crypto_generichash_init(&v.hash_, nullptr, 0, crypto_generichash_BYTES_MAX);
  return v;
}

Result<std::string> StreamVerifier::comment() const {
  return check_comment(key_, signature_, comment_signature_, comment_);
}

// Where the data is cut makes no difference, but the order does. Nothing is judged here; the bytes
// count as verified only once finish succeeds.
void StreamVerifier::update(std::string_view bytes) {
  crypto_generichash_update(&hash_, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Finalising uses up the hash state, so this is called once, after the last update. The comment is
// answered only when the data has matched as well, unlike in comment().
Result<std::string> StreamVerifier::finish() {
  unsigned char digest[crypto_generichash_BYTES_MAX];
  crypto_generichash_final(&hash_, digest, sizeof digest);
  if (crypto_sign_verify_detached(signature_.data(), digest, sizeof digest, key_.data()) != 0)
    return error("signature", "the data does not match its signature");
  return check_comment(key_, signature_, comment_signature_, comment_);
}

}  // namespace kalemba
