// A running SHA-256 digest (OpenSSL EVP on Linux, BCrypt on Windows), fed piece by piece as
// data arrives.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace kalemba {

class Sha256 {
 public:
  Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  ~Sha256();

  void update(std::string_view bytes);
  // 64 lower-case hexadecimal digits; the digest cannot be fed afterwards.
  std::string hex();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kalemba
