// The HTTP client of catalogue fetches and downloads (libcurl on Linux, WinHTTP on Windows):
// one client per request, a connection time-out and a read time-out but no overall limit, so
// that a large file may take as long as it needs while data keeps arriving.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "../result.h"

namespace kalemba {

struct HttpSettings {
  std::string user_agent = "Kalemba/1.0.0";
  std::chrono::milliseconds connect_timeout{15000};
  // The longest wait for the next piece of the response (headers or body).
  std::chrono::milliseconds read_timeout{30000};
  // Extra certificate authority file, for test servers only; empty uses the system's. On
  // Windows it must hold the server's own (self-signed) certificate: that one certificate is
  // then accepted in place of a trusted authority.
  std::string ca_file;
};

// What a GET hands its caller, in order: the final status once, then each body piece.
// Either returns false to stop the transfer at once.
struct ResponseSink {
  std::function<bool(long status)> on_status;
  std::function<bool(std::string_view chunk)> on_chunk;
};

enum class Transfer {
  Complete,  // the response ended normally
  Stopped,   // a sink function asked to stop
};

class HttpClient {
 public:
  // "network: ..." when the client cannot be built.
  static Result<HttpClient> create(const HttpSettings& settings);

  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;
  ~HttpClient();

  // Sends GET with extra header lines ("Range: bytes=100-"). Redirects are followed (at most
  // 10, never from https to plain http). A transport failure, including a read time-out or a
  // body cut short, is "network: " and the library's or the system's description.
  Result<Transfer> get(const std::string& url, const std::vector<std::string>& headers,
                       const ResponseSink& sink);

 private:
  struct Impl;
  explicit HttpClient(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Ends every running transfer of the process within about a second and refuses later ones,
// answered "network: cancelled". (On Windows the check comes with each piece of the body, so a
// connection that has gone silent ends at its read time-out instead.) Called once when the
// window closes, so that no download outlives it; a partial file stays for the next start.
void cancel_transfers();

// Lets transfers run again after cancel_transfers() (tests that go on in the same process).
void resume_transfers();

// The largest server answer read whole (catalogue, update answer).
inline constexpr std::size_t kMaxAnswerBytes = 4 * 1024 * 1024;

// GET whose whole body is collected: the status and the body, or "network: ...". A body
// longer than `max_body` is refused ("network: the answer is larger than 4 MiB").
struct HttpResponse {
  long status = 0;
  std::string body;
};
Result<HttpResponse> http_get_all(const HttpSettings& settings, const std::string& url,
                                  std::size_t max_body = kMaxAnswerBytes);

// Rules that both platform clients follow, kept in one place.
namespace http_rules {

inline constexpr int kMaxRedirects = 10;

// Whether cancel_transfers() has been called (and not undone).
bool transfers_cancelled();

// Whether the URL's scheme is https (in any case).
bool is_https(std::string_view url);

// The error text of a read time-out: "no data received for 30 s".
std::string no_data_text(std::chrono::milliseconds wait);

// The absolute URL that a Location header names, resolved against the URL that answered it
// ("../b?x" from "http://h/a/c" is "http://h/b?x"); the fragment is dropped, since it is
// never sent.
std::string resolve_location(std::string_view base, std::string_view location);

}  // namespace http_rules

}  // namespace kalemba
