// The update check's answer and version order from arbitrary bytes. The input is lines: the
// running version, the server base URL, a second version to compare with the first, then the
// server's answer (the rest). A release is offered only when it is newer, names a package
// with a signature, and fetches it over https (or over the server's own scheme).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "../fuzz_check.h"
#include "update/release.h"

namespace {

std::string_view next_line(std::string_view& rest) {
  auto nl = rest.find('\n');
  std::string_view line = rest.substr(0, nl);
  rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
  return line;
}

void check_order(std::string_view a, std::string_view b) {
  auto ab = kalemba::compare_versions(a, b);
  auto ba = kalemba::compare_versions(b, a);
  FUZZ_CHECK(ab.has_value() == ba.has_value());
  if (!ab) return;
  FUZZ_CHECK(*ab == -*ba && *ab >= -1 && *ab <= 1);
  FUZZ_CHECK(kalemba::compare_versions(a, a) == 0);
  // A missing piece counts as 0.
  FUZZ_CHECK(kalemba::compare_versions(std::string(a) + ".0", a) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view current = next_line(rest);
  const std::string_view server = next_line(rest);
  const std::string_view other = next_line(rest);
  check_order(current, other);

  auto release = kalemba::read_release(rest, current, "linux-x86_64", server);
  if (!release.ok()) {
    FUZZ_CHECK(release.error().rfind("update: ", 0) == 0);
    return 0;
  }
  if (!release.value()) return 0;
  const kalemba::Release& offered = *release.value();
  auto order = kalemba::compare_versions(offered.version, current);
  FUZZ_CHECK(order && *order > 0);
  FUZZ_CHECK(!offered.signature.empty());
  const bool https = offered.url.rfind("https://", 0) == 0;
  const bool own_http = server.rfind("http://", 0) == 0 && offered.url.rfind("http://", 0) == 0;
  FUZZ_CHECK(https || own_http);
  return 0;
}
