/*
 * Compares digests with known values, for inputs fed whole and for a million bytes fed in pieces,
 * which must not change the result.
 */
#include "sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace kalemba {
namespace {

TEST(Sha256, KnownDigests) {
  struct Case {
    std::string input;
    const char* digest;
  };
  // The last input has 56 bytes: the padding byte and 8-byte length bring it to 65, one over a
  // block, so a second block is hashed.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const auto& c : cases) {
    Sha256 d;
    d.update(c.input);
    EXPECT_EQ(d.hex(), c.digest) << '"' << c.input << '"';
  }
}

TEST(Sha256, PiecesOfUnevenSizesGiveTheWholeDigest) {
  const std::string million(1000000, 'a');
  Sha256 d;
  std::size_t at = 0, piece = 1;
  while (at < million.size()) {
    const std::size_t n = std::min(piece, million.size() - at);
    d.update(std::string_view(million).substr(at, n));
    at += n;
    // The + 1 keeps the size between 1 and 4099, so the loop advances.
    piece = piece * 7 % 4099 + 1;  // 1, 8, 57, 400, ... sizes that straddle block edges
  }
  EXPECT_EQ(d.hex(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

}  // namespace
}  // namespace kalemba
