// Signing for tests (test code only): key pairs and detached signatures made with minisign, as
// the maker makes theirs (on Windows, the Linux program through Wine).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    EXPECT_EQ(run_unix_command({"minisign", "-G", "-W", "-p", unix_path(pk).string(), "-s", unix_path(sk).string()}), 0);
    public_key_setting = base64(read_file(pk));
  }

  // The detached signature file's text.
  std::string sign(const std::string& bytes, const std::string& trusted_comment, bool legacy = false) {
    auto file = dir.path() / "signed.bin";
    write_file(file, bytes);
    std::filesystem::remove(dir.path() / "signed.bin.minisig");
    std::vector<std::string> argv{"minisign", "-S"};
    if (legacy) argv.push_back("-l");
    for (const std::string& a : {std::string("-s"), unix_path(dir.path() / (name + ".key")).string(), std::string("-m"),
                                 unix_path(file).string(), std::string("-t"), trusted_comment})
      argv.push_back(a);
    EXPECT_EQ(run_unix_command(argv), 0);
    return read_file(dir.path() / "signed.bin.minisig");
  }
};

}  // namespace kalemba::testing_support
