// What both platform clients share: the process-wide cancellation, the whole-answer GET and
// the rules for time-outs and redirects.
#include "http_client.h"

#include <algorithm>
#include <atomic>
#include <cctype>

namespace kalemba {

namespace {

// One flag for the whole process: it stays set until resume_transfers clears it.
std::atomic<bool> cancelled{false};

// Only whole multiples are given in MiB, so the limit is never rounded: 2097152 becomes "2 MiB",
// 1500000 stays "1500000 bytes".
std::string size_text(std::size_t bytes) {
  constexpr std::size_t kMiB = 1024 * 1024;
  if (bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// Removes "." and ".." segments from an absolute path, as a browser does when it follows a link.
std::string remove_dot_segments(std::string_view path) {
  // Segments move from the front of path to the end of out, and ".." takes the last one back.
  // "/a/b/../c" puts "/a" and "/b" in out, drops "/b", then adds "/c": "/a/c".
  std::string out;
  while (!path.empty()) {
    if (path.starts_with("../")) {
      path.remove_prefix(3);
    } else if (path.starts_with("./")) {
      path.remove_prefix(2);
    } else if (path.starts_with("/./")) {
      // Only "/." goes; the slash after it begins the next segment.
      path.remove_prefix(2);
    } else if (path == "/.") {
      path = "/";
    } else if (path.starts_with("/../") || path == "/..") {
      path = path.size() == 3 ? std::string_view("/") : path.substr(3);
      // With no segment left to take back, out stays empty, so surplus ".." stop at the root.
      const auto last = out.rfind('/');
      out.erase(last == std::string::npos ? 0 : last);
    } else if (path == "." || path == "..") {
      path = {};
    } else {
      // The search starts at 1 because a leading slash belongs to its segment. At least one
      // character is taken, so the loop ends.
      const auto next = path.find('/', 1);
      const auto segment = path.substr(0, next);
      out += segment;
      path.remove_prefix(segment.size());
    }
  }
  return out;
}

// The length of the URL's scheme, or 0 when it has none (a relative reference).
std::size_t scheme_length(std::string_view url) {
  if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0]))) return 0;
  for (std::size_t i = 1; i < url.size(); ++i) {
    // The character functions need a non-negative value, which a plain char beyond ASCII may not
    // be. A slash before the colon gives 0, so "a/b:c" is relative.
    const auto c = static_cast<unsigned char>(url[i]);
    if (c == ':') return i;
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return 0;
  }
  return 0;
}

}  // namespace

void cancel_transfers() { cancelled.store(true); }

void resume_transfers() { cancelled.store(false); }

namespace http_rules {

// Relaxed order is enough for a flag read by itself; it promises nothing about other data written
// before the cancellation.
bool transfers_cancelled() { return cancelled.load(std::memory_order_relaxed); }

bool is_https(std::string_view url) {
  // A length of 5 also guarantees that the five characters compared below exist. Letter case is
  // ignored, so "HTTPS:" passes.
  if (scheme_length(url) != 5) return false;
  static constexpr std::string_view https = "https";
  for (std::size_t i = 0; i < https.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != https[i]) return false;
  return true;
}

std::string no_data_text(std::chrono::milliseconds wait) {
  if (wait.count() % 1000 == 0) return "no data received for " + std::to_string(wait.count() / 1000) + " s";
  return "no data received for " + std::to_string(wait.count()) + " ms";
}

std::string resolve_location(std::string_view base, std::string_view location) {
  location = location.substr(0, location.find('#'));
  base = base.substr(0, base.find('#'));
  // A location with a scheme is taken as it stands, dot segments included.
  if (scheme_length(location) > 0) return std::string(location);

  // The base's parts: "scheme:", "//authority", the path and "?query".
  const std::size_t scheme_end = scheme_length(base) + 1;
  // The base has to be absolute: the 1 added above steps over the colon after its scheme.
  std::size_t path_start = scheme_end;
  if (base.substr(scheme_end).starts_with("//")) {
    path_start = base.find_first_of("/?", scheme_end + 2);
    if (path_start == std::string_view::npos) path_start = base.size();
  }
  const std::string_view scheme = base.substr(0, scheme_end);
  const std::string_view origin = base.substr(0, path_start);
  const std::size_t query_start = std::min(base.find('?', path_start), base.size());
  const std::string_view base_path = base.substr(path_start, query_start - path_start);

  // Has to come before the test for a single leading slash, which would take the host for a path.
  if (location.starts_with("//")) return std::string(scheme) + std::string(location);
  if (location.empty()) return std::string(base);
  const std::size_t ref_query = std::min(location.find('?'), location.size());
  const std::string_view ref_path = location.substr(0, ref_query), ref_rest = location.substr(ref_query);
  // A location of only "?y=2" keeps the base's path and replaces its query.
  if (ref_path.empty()) return std::string(origin) + std::string(base_path) + std::string(ref_rest);
  std::string merged;
  if (ref_path.starts_with("/")) {
    merged = ref_path;
  } else {
    // The reference replaces the last segment of the base's path.
    const auto last = base_path.rfind('/');
    // "/a/b" with "../c" merges to "/a/../c", which becomes "/c" below. A base without a path
    // counts as "/".
    merged = last == std::string_view::npos ? "/" : std::string(base_path.substr(0, last + 1));
    merged += ref_path;
  }
  // The query is added after the dot segments are removed, so dots inside it survive.
  return std::string(origin) + remove_dot_segments(merged) + std::string(ref_rest);
}

}  // namespace http_rules

Result<HttpResponse> http_get_all(const HttpSettings& settings, const std::string& url, std::size_t max_body) {
  auto client = HttpClient::create(settings);
  if (!client) return std::move(client).take_error();
  HttpResponse response;
  bool too_large = false;
  // Both callbacks refer to the locals above, which outlive the call to get. Any status is
  // accepted here; the caller judges it from the response.
  ResponseSink sink{[&](long status) {
                      response.status = status;
                      return true;
                    },
                    [&](std::string_view chunk) {
                      // The body never exceeds max_body, so the subtraction cannot wrap, whereas
                      // adding the sizes could. With a limit of 10 and 8 bytes held, a chunk of 2
                      // fits and one of 3 is refused whole.
                      if (chunk.size() > max_body - response.body.size()) {
                        too_large = true;
                        return false;
                      }
                      response.body.append(chunk);
                      return true;
                    }};
  auto sent = client.value().get(url, {}, sink);
  // An error from get itself comes first; the size limit is reported only when get returned none.
  if (!sent) return std::move(sent).take_error();
  if (too_large)
    return error("network", "the answer is larger than " + size_text(max_body));
  return response;
}

}  // namespace kalemba
