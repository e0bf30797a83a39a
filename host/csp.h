// The content-security policy sent with every HTML page of the embedded front end.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kalemba {

// `script_hashes` are the base64 SHA-256 digests of the pages' inline scripts;
// `server_origin` is the maker's server (scheme and host, no trailing slash).
std::string content_security_policy(const std::vector<std::string>& script_hashes,
                                    std::string_view server_origin);

}  // namespace kalemba
