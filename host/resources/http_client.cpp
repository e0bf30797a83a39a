#include "http_client.h"

#include <curl/curl.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <exception>
#include <mutex>

namespace kalemba {

namespace {

std::atomic<bool> cancelled{false};

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool starts_with_https(const std::string& url) {
  if (url.size() < 8) return false;
  static const char https[] = "https://";
  for (std::size_t i = 0; i < 8; ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != https[i]) return false;
  return true;
}

struct Headers {
  curl_slist* list = nullptr;
  ~Headers() { curl_slist_free_all(list); }
};

}  // namespace

struct HttpClient::Impl {
  CURL* curl = nullptr;
  HttpSettings settings;
  ~Impl() {
    if (curl) curl_easy_cleanup(curl);
  }
};

HttpClient::HttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

Result<HttpClient> HttpClient::create(const HttpSettings& settings) {
  global_init();
  auto impl = std::make_unique<Impl>();
  impl->curl = curl_easy_init();
  if (!impl->curl) return error("network", "cannot create the HTTP client");
  impl->settings = settings;
  return HttpClient(std::move(impl));
}

namespace {

// The state of one transfer, reached from libcurl's callbacks.
struct Exchange {
  using Clock = std::chrono::steady_clock;

  CURL* curl;
  const ResponseSink* sink;
  std::chrono::milliseconds read_timeout;
  Clock::time_point last_data = Clock::now();
  bool timed_out = false;
  bool cancelled = false;
  bool status_seen = false;
  bool stopped = false;
  std::exception_ptr thrown = nullptr;  // carried past the C library and rethrown after it returns

  // The status goes out once, for the final response: interim (1xx) answers and redirects
  // that the library follows are not the caller's business.
  bool deliver_status(long status) {
    status_seen = true;
    if (sink->on_status && !sink->on_status(status)) stopped = true;
    return !stopped;
  }
};

size_t header_line(Exchange* x, char* data, size_t size, size_t count) {
  const size_t n = size * count;
  x->last_data = Exchange::Clock::now();
  const bool end_of_headers = (n == 2 && data[0] == '\r' && data[1] == '\n') || (n == 1 && data[0] == '\n');
  if (!end_of_headers || x->status_seen) return n;
  long status = 0;
  curl_easy_getinfo(x->curl, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || (status >= 300 && status < 400)) return n;  // interim, or a redirect to follow
  return x->deliver_status(status) ? n : 0;
}

size_t body_piece(Exchange* x, char* data, size_t size, size_t count) {
  const size_t n = size * count;
  x->last_data = Exchange::Clock::now();
  if (!x->status_seen) {
    long status = 0;
    curl_easy_getinfo(x->curl, CURLINFO_RESPONSE_CODE, &status);
    if (!x->deliver_status(status)) return 0;
  }
  if (n == 0) return 0;
  if (x->sink->on_chunk && !x->sink->on_chunk(std::string_view(data, n))) {
    x->stopped = true;
    return 0;
  }
  return n;
}

std::string wait_text(std::chrono::milliseconds wait) {
  if (wait.count() % 1000 == 0) return std::to_string(wait.count() / 1000) + " s";
  return std::to_string(wait.count()) + " ms";
}

// Called by the library at least once a second, data or not: ends a transfer that has waited
// longer than the read time-out for its next piece. (The library's own low-speed limit
// averages over several seconds, so a burst followed by silence would outlast the time-out.)
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* x = static_cast<Exchange*>(user);
  if (cancelled.load(std::memory_order_relaxed)) {
    x->cancelled = true;
    return 1;
  }
  if (Exchange::Clock::now() - x->last_data <= x->read_timeout) return 0;
  x->timed_out = true;
  return 1;
}

template <size_t (*Handle)(Exchange*, char*, size_t, size_t)>
size_t guarded(char* data, size_t size, size_t count, void* user) {
  auto* x = static_cast<Exchange*>(user);
  try {
    return Handle(x, data, size, count);
  } catch (...) {
    x->thrown = std::current_exception();
    x->stopped = true;
    return 0;
  }
}

}  // namespace

Result<Transfer> HttpClient::get(const std::string& url, const std::vector<std::string>& headers,
                                 const ResponseSink& sink) {
  if (cancelled.load()) return error("network", "cancelled");
  CURL* curl = impl_->curl;
  const HttpSettings& s = impl_->settings;
  curl_easy_reset(curl);

  Headers list;
  for (const auto& h : headers) {
    curl_slist* grown = curl_slist_append(list.list, h.c_str());
    if (!grown) return error("network", "out of memory");
    list.list = grown;
  }
  Exchange exchange{curl, &sink, s.read_timeout};
  char message[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  // A secure origin is never left for plain http by a redirect.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, starts_with_https(url) ? "https" : "http,https");
  curl_easy_setopt(curl, CURLOPT_USERAGENT, s.user_agent.c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.connect_timeout.count()));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 0L);  // no overall limit
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &exchange);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);  // a proxy's own answer is not the response
  if (!s.ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, s.ca_file.c_str());
  if (list.list) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list.list);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, guarded<header_line>);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, guarded<body_piece>);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, message);

  CURLcode rc = curl_easy_perform(curl);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);

  if (exchange.thrown) std::rethrow_exception(exchange.thrown);
  if (exchange.cancelled) return error("network", "cancelled");
  if (exchange.stopped) return Transfer::Stopped;
  if (exchange.timed_out)
    return error("network", "no data received for " + wait_text(s.read_timeout));
  if (rc != CURLE_OK) return error("network", message[0] ? message : curl_easy_strerror(rc));
  if (!exchange.status_seen) {  // a final 3xx that was not followed
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (!exchange.deliver_status(status)) return Transfer::Stopped;
  }
  return Transfer::Complete;
}

void cancel_transfers() { cancelled.store(true); }

void resume_transfers() { cancelled.store(false); }

namespace {

std::string size_text(std::size_t bytes) {
  constexpr std::size_t kMiB = 1024 * 1024;
  if (bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

Result<HttpResponse> http_get_all(const HttpSettings& settings, const std::string& url, std::size_t max_body) {
  auto client = HttpClient::create(settings);
  if (!client) return std::move(client).take_error();
  HttpResponse response;
  bool too_large = false;
  ResponseSink sink{[&](long status) {
                      response.status = status;
                      return true;
                    },
                    [&](std::string_view chunk) {
                      if (chunk.size() > max_body - response.body.size()) {
                        too_large = true;
                        return false;
                      }
                      response.body.append(chunk);
                      return true;
                    }};
  auto sent = client.value().get(url, {}, sink);
  if (!sent) return std::move(sent).take_error();
  if (too_large)
    return error("network", "the answer is larger than " + size_text(max_body));
  return response;
}

}  // namespace kalemba
