// The server's answer to an update check, and whether it offers a newer version.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "../result.h"

namespace kalemba {

struct Release {
  std::string version;
  std::string notes;
  std::string pub_date;
  std::string url;        // the package
  std::string signature;  // its detached signature
};

// Compares dotted versions piece by piece (a missing piece is 0); nullopt when either is not
// made of decimal numbers.
std::optional<int> compare_versions(std::string_view a, std::string_view b);

// Reads the release answer (`url` and `signature` directly or under `platforms` for
// `platform`, e.g. "linux-x86_64"). Answers nullopt when the offered version is not newer
// than `current`; "update: ..." when the answer is malformed or its package address is not
// one the updater may fetch (https, or the scheme of `server_url` itself).
Result<std::optional<Release>> read_release(std::string_view answer, std::string_view current,
                                            std::string_view platform, std::string_view server_url);

// The check address: the endpoint template filled with target, arch and version.
std::string update_endpoint(std::string_view server_url, std::string_view target, std::string_view arch,
                            std::string_view version);

}  // namespace kalemba
