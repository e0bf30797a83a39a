// SHA-256 on Windows: the system's BCrypt hash.
#include "sha256.h"

#include <windows.h>
#include <bcrypt.h>

#include <stdexcept>

namespace kalemba {

namespace {

// The algorithm provider, opened once for the process (BCrypt lets threads share it).
BCRYPT_ALG_HANDLE provider() {
  static const BCRYPT_ALG_HANDLE handle = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) h = nullptr;
    return h;
  }();
  return handle;
}

}  // namespace

struct Sha256::Impl {
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~Impl() {
    if (hash) BCryptDestroyHash(hash);
  }
};

Sha256::Sha256() : impl_(std::make_unique<Impl>()) {
  BCRYPT_ALG_HANDLE alg = provider();
  if (!alg || !BCRYPT_SUCCESS(BCryptCreateHash(alg, &impl_->hash, nullptr, 0, nullptr, 0, 0)))
    throw std::runtime_error("SHA-256 is not available");
}
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) {
  // BCrypt takes a 32-bit length: a larger input goes in pieces.
  while (!bytes.empty()) {
    const ULONG n = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<ULONG>(bytes.size());
    auto* data = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
    if (!BCRYPT_SUCCESS(BCryptHashData(impl_->hash, data, n, 0))) throw std::runtime_error("SHA-256 update failed");
    bytes.remove_prefix(n);
  }
}

std::string Sha256::hex() {
  unsigned char digest[32];
  if (!BCRYPT_SUCCESS(BCryptFinishHash(impl_->hash, digest, sizeof digest, 0)))
    throw std::runtime_error("SHA-256 failed");
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char byte : digest) {
    out += digits[byte >> 4];
    out += digits[byte & 15];
  }
  return out;
}

}  // namespace kalemba
