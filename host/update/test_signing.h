// Signing for tests (test code only): key pairs and detached signatures made with minisign, as
// the maker makes theirs.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../resources/test_servers.h"

namespace kalemba::testing_support {

inline std::string base64(const std::string& text) {
  static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < text.size(); i += 3) {
    unsigned v = (unsigned char)text[i] << 16 | (unsigned char)text[i + 1] << 8 | (unsigned char)text[i + 2];
    for (int k = 18; k >= 0; k -= 6) out += table[(v >> k) & 63];
  }
  if (i + 1 == text.size()) {
    unsigned v = (unsigned char)text[i] << 16;
    out += table[(v >> 18) & 63];
    out += table[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == text.size()) {
    unsigned v = (unsigned char)text[i] << 16 | (unsigned char)text[i + 1] << 8;
    out += table[(v >> 18) & 63];
    out += table[(v >> 12) & 63];
    out += table[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// A key pair without password; `public_key_setting` is the form the build setting takes.
struct Keys {
  TempDir dir;
  std::string name;
  std::string public_key_setting;

  explicit Keys(const std::string& key_name = "maker") : name(key_name) {
    auto pk = dir.path() / (name + ".pub"), sk = dir.path() / (name + ".key");
    std::string cmd = "minisign -G -W -p '" + pk.string() + "' -s '" + sk.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    public_key_setting = base64(read_file(pk));
  }

  // The detached signature file's text. Trusted comments here never hold a single quote.
  std::string sign(const std::string& bytes, const std::string& trusted_comment, bool legacy = false) {
    auto file = dir.path() / "signed.bin";
    write_file(file, bytes);
    std::filesystem::remove(dir.path() / "signed.bin.minisig");
    std::string cmd = "minisign -S " + std::string(legacy ? "-l " : "") + "-s '" +
                      (dir.path() / (name + ".key")).string() + "' -m '" + file.string() + "' -t '" +
                      trusted_comment + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return read_file(dir.path() / "signed.bin.minisig");
  }
};

}  // namespace kalemba::testing_support
