// The content-security policy sent with every HTML page of the embedded front end.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kalemba {

// `script_hashes` are the base64 SHA-256 digests of the pages' inline scripts. The policy
// allows what the built pages use and nothing more: their own files, object URLs of the
// voice clips they play, and requests to the command bridge only (the host, not the page,
// talks to the maker's server).
// `ipc_origin` is where the window's bridge answers ("ipc://localhost").
std::string content_security_policy(const std::vector<std::string>& script_hashes, std::string_view ipc_origin);

}  // namespace kalemba
