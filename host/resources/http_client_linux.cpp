// The HTTP client on Linux: libcurl, with the system's certificate bundle and the proxy that the
// environment names.
#include "http_client.h"

#include <curl/curl.h>

#include <chrono>
#include <exception>
#include <mutex>

namespace kalemba {

namespace {

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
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

// Called by the library at least once a second, data or not: ends a transfer that has waited
// longer than the read time-out for its next piece. (The library's own low-speed limit
// averages over several seconds, so a burst followed by silence would outlast the time-out.)
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* x = static_cast<Exchange*>(user);
  if (http_rules::transfers_cancelled()) {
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
  if (http_rules::transfers_cancelled()) return error("network", "cancelled");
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
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(http_rules::kMaxRedirects));
  // A secure origin is never left for plain http by a redirect.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, http_rules::is_https(url) ? "https" : "http,https");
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
    return error("network", http_rules::no_data_text(s.read_timeout));
  if (rc != CURLE_OK) return error("network", message[0] ? message : curl_easy_strerror(rc));
  if (!exchange.status_seen) {  // a final 3xx that was not followed
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (!exchange.deliver_status(status)) return Transfer::Stopped;
  }
  return Transfer::Complete;
}

}  // namespace kalemba
