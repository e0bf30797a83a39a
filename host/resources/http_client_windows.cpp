// The HTTP client on Windows: WinHTTP, with the user's proxy settings and the system's
// certificate store. Redirects are followed here rather than by WinHTTP, so that the limit and
// the refusal of https-to-http hold the same on every system.
#include "http_client.h"
#include "../windows_text.h"

#include <windows.h>
#include <wincrypt.h>
#include <winhttp.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace kalemba {

namespace {

// Owns one WinHTTP handle (session, connection or request).
class Handle {
 public:
  explicit Handle(HINTERNET h = nullptr) : h_(h) {}
  Handle(Handle&& other) noexcept : h_(other.h_) { other.h_ = nullptr; }
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      if (h_) WinHttpCloseHandle(h_);
      h_ = other.h_;
      other.h_ = nullptr;
    }
    return *this;
  }
  ~Handle() {
    if (h_) WinHttpCloseHandle(h_);
  }
  HINTERNET get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  HINTERNET h_;
};

// Strings cross into WinHTTP as UTF-16 here and come back as UTF-8 there.
std::wstring widen(std::string_view utf8) { return wide_from_utf8(utf8); }
std::string narrow(std::wstring_view utf16) { return utf8_from_wide(utf16); }

// What Windows says for the usual WinHTTP errors, for systems whose winhttp.dll carries no
// message text (Wine).
const char* known_description(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT: return "The operation timed out";
    case ERROR_WINHTTP_INVALID_URL: return "The URL is invalid";
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME: return "The URL does not use a recognized protocol";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: return "The server name or address could not be resolved";
    case ERROR_WINHTTP_CANNOT_CONNECT: return "A connection with the server could not be established";
    case ERROR_WINHTTP_CONNECTION_ERROR: return "The connection with the server was terminated abnormally";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return "The server returned an invalid or unrecognized response";
    case ERROR_WINHTTP_SECURE_FAILURE: return "A security error occurred";
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR: return "An error occurred in the secure channel support";
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID: return "The host name in the certificate is invalid or does not match";
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID: return "The date in the certificate is invalid or has expired";
    case ERROR_WINHTTP_SECURE_INVALID_CA: return "The certificate authority is invalid or incorrect";
    default: return nullptr;
  }
}

// The system's description of a WinHTTP (or general) error code, without its line end.
std::string describe(DWORD code) {
  std::string out = system_message(code, GetModuleHandleW(L"winhttp.dll"));
  if (out.empty()) out = known_description(code) ? known_description(code) : "WinHTTP error " + std::to_string(code);
  return out;
}

Error network_error(DWORD code) { return error("network", describe(code)); }

// A failed wait for the response's next piece: the read time-out has its own text. Wine
// reports the socket's WSAETIMEDOUT where Windows reports ERROR_WINHTTP_TIMEOUT.
constexpr DWORD kSocketTimedOut = 10060;

Error wait_error(DWORD code, std::chrono::milliseconds read_timeout) {
  if (code == ERROR_WINHTTP_TIMEOUT || code == kSocketTimedOut)
    return error("network", http_rules::no_data_text(read_timeout));
  return network_error(code);
}

// The certificate of a `ca_file` (PEM), as DER bytes.
Result<std::string> read_certificate(const std::string& path) {
  std::ifstream in(std::filesystem::path(widen(path)), std::ios::binary);
  std::stringstream pem;
  pem << in.rdbuf();
  if (!in) return error("network", "cannot read the certificate file " + path);
  const std::string text = pem.str();
  DWORD size = 0;
  if (!CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64HEADER, nullptr, &size,
                            nullptr, nullptr))
    return error("network", "no certificate in " + path);
  std::string der(size, '\0');
  if (!CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64HEADER,
                            reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr))
    return error("network", "no certificate in " + path);
  der.resize(size);
  return der;
}

// The four bytes of a dotted IPv4 address, or nothing for a host name.
std::optional<std::string> ipv4_bytes(std::wstring_view host) {
  std::string bytes;
  while (bytes.size() < 4) {
    unsigned value = 0;
    std::size_t digits = 0;
    while (digits < host.size() && host[digits] >= L'0' && host[digits] <= L'9' && digits < 3)
      value = value * 10 + static_cast<unsigned>(host[digits++] - L'0');
    if (digits == 0 || value > 255) return std::nullopt;
    bytes += static_cast<char>(value);
    host.remove_prefix(digits);
    if (bytes.size() < 4) {
      if (host.empty() || host[0] != L'.') return std::nullopt;
      host.remove_prefix(1);
    }
  }
  if (!host.empty()) return std::nullopt;
  return bytes;
}

// Whether one of the certificate's alternative names is the host: its DNS name (exactly, in
// any case) or its IPv4 address.
bool names_host(PCCERT_CONTEXT cert, const std::wstring& host) {
  const CERT_INFO* info = cert->pCertInfo;
  const CERT_EXTENSION* ext = CertFindExtension(szOID_SUBJECT_ALT_NAME2, info->cExtension, info->rgExtension);
  if (!ext) return false;
  CERT_ALT_NAME_INFO* names = nullptr;
  DWORD size = 0;
  if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, ext->Value.pbData, ext->Value.cbData,
                           CRYPT_DECODE_ALLOC_FLAG, nullptr, &names, &size))
    return false;
  const auto address = ipv4_bytes(host);
  bool found = false;
  for (DWORD i = 0; i < names->cAltEntry && !found; ++i) {
    const CERT_ALT_NAME_ENTRY& e = names->rgAltEntry[i];
    if (e.dwAltNameChoice == CERT_ALT_NAME_DNS_NAME && !address)
      found = CompareStringOrdinal(e.pwszDNSName, -1, host.c_str(), -1, TRUE) == CSTR_EQUAL;
    else if (e.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS && address)
      found = std::string_view(reinterpret_cast<const char*>(e.IPAddress.pbData), e.IPAddress.cbData) == *address;
  }
  LocalFree(names);
  return found;
}

// Where one request goes, from WinHttpCrackUrl.
struct Target {
  bool secure = false;
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring path_and_query;
};

Result<Target> crack(const std::string& url) {
  const std::wstring wide = widen(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts)) return network_error(GetLastError());
  Target t;
  t.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  t.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  t.port = parts.nPort;
  t.path_and_query.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  // The fragment is never sent.
  std::wstring extra(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  t.path_and_query += extra.substr(0, extra.find(L'#'));
  if (t.path_and_query.empty() || t.path_and_query[0] != L'/') t.path_and_query.insert(0, L"/");
  if (t.host.empty()) return error("network", "no host in " + url);
  return t;
}

std::optional<std::wstring> header(HINTERNET request, DWORD which) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
  std::wstring value(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                           WINHTTP_NO_HEADER_INDEX))
    return std::nullopt;
  value.resize(size / sizeof(wchar_t));
  return value;
}

// The announced body length, when there is one that the body must reach.
std::optional<std::uint64_t> content_length(HINTERNET request, long status) {
  if (status < 200 || status == 204 || status == 304) return std::nullopt;  // no body whatever the header says
  if (header(request, WINHTTP_QUERY_TRANSFER_ENCODING)) return std::nullopt;
  const auto text = header(request, WINHTTP_QUERY_CONTENT_LENGTH);
  if (!text) return std::nullopt;
  const std::string digits = narrow(*text);
  std::uint64_t length = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), length);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return length;
}

// The most handed to the sink at once.
constexpr DWORD kPieceBytes = 64 * 1024;

bool is_followed_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

DWORD clamp_ms(std::chrono::milliseconds ms) {
  if (ms.count() <= 0) return 0;
  if (ms.count() > 0x7fffffff) return 0x7fffffff;
  return static_cast<DWORD>(ms.count());
}

}  // namespace

struct HttpClient::Impl {
  Handle session;
  HttpSettings settings;
  std::string trusted_der;  // the ca_file's certificate, when one is set
};

HttpClient::HttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

Result<HttpClient> HttpClient::create(const HttpSettings& settings) {
  auto impl = std::make_unique<Impl>();
  impl->settings = settings;
  if (!settings.ca_file.empty()) {
    auto der = read_certificate(settings.ca_file);
    if (!der) return std::move(der).take_error();
    impl->trusted_der = std::move(der).value();
  }
  const std::wstring agent = widen(settings.user_agent);
  // The user's proxy settings (automatic configuration included). Systems before Windows 8.1
  // refuse that access type (Wine accepts it); there the proxy configured for WinHTTP is used.
  HINTERNET session = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session && GetLastError() == ERROR_INVALID_PARAMETER)
    session = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                          WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session) return network_error(GetLastError());
  impl->session = Handle(session);
  // Name resolution and connection share the connection time-out; sending and each wait for
  // the response's next piece get the read time-out. There is no overall limit.
  const int connect = static_cast<int>(clamp_ms(settings.connect_timeout));
  const int read = static_cast<int>(clamp_ms(settings.read_timeout));
  if (!WinHttpSetTimeouts(session, connect, connect, read, read)) return network_error(GetLastError());
  return HttpClient(std::move(impl));
}

namespace {

// One request and its response, for one URL of a redirect chain.
struct Exchange {
  Handle connection;
  Handle request;  // closed before its connection
  long status = 0;
};

Result<Exchange> send(HINTERNET session, const std::string& url, const std::wstring& extra_headers,
                      const std::string& trusted_der, std::chrono::milliseconds read_timeout) {
  auto target = crack(url);
  if (!target) return std::move(target).take_error();
  const Target& t = target.value();
  Exchange x;
  x.connection = Handle(WinHttpConnect(session, t.host.c_str(), t.port, 0));
  if (!x.connection) return network_error(GetLastError());
  x.request = Handle(WinHttpOpenRequest(x.connection.get(), L"GET", t.path_and_query.c_str(), nullptr,
                                        WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                        t.secure ? WINHTTP_FLAG_SECURE : 0));
  if (!x.request) return network_error(GetLastError());
  HINTERNET request = x.request.get();
  DWORD features = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES;
  if (!WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features))
    return network_error(GetLastError());
  // The wait for the whole head of the response has a limit of its own (90 s unless set): it
  // gets the read time-out too.
  DWORD wait = clamp_ms(read_timeout);
  if (!WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &wait, sizeof wait))
    return network_error(GetLastError());
  const bool test_certificate = t.secure && !trusted_der.empty();
  if (test_certificate) {
    // A test server's self-signed certificate fails as an unknown authority, and under Wine
    // its IP address name fails to match: both checks are made below instead, against the
    // certificate file. The dates are still checked by WinHTTP.
    DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
    if (!WinHttpSetOption(request, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags))
      return network_error(GetLastError());
  }

  if (!WinHttpSendRequest(request, extra_headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : extra_headers.c_str(),
                          static_cast<DWORD>(extra_headers.size()), WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
    return network_error(GetLastError());
  if (test_certificate) {
    // Checked before any of the response is read (the request itself carries nothing secret).
    PCCERT_CONTEXT cert = nullptr;
    DWORD size = sizeof cert;
    if (!WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &cert, &size) || !cert)
      return network_error(GetLastError());
    const std::string_view presented(reinterpret_cast<const char*>(cert->pbCertEncoded), cert->cbCertEncoded);
    const bool same = presented == trusted_der;
    const bool named = names_host(cert, t.host);
    CertFreeCertificateContext(cert);
    if (!same) return error("network", "the server's certificate is not the one of the certificate file");
    if (!named) return network_error(ERROR_WINHTTP_SECURE_CERT_CN_INVALID);
  }
  if (!WinHttpReceiveResponse(request, nullptr)) return wait_error(GetLastError(), read_timeout);
  DWORD status = 0, size = sizeof status;
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                           &status, &size, WINHTTP_NO_HEADER_INDEX))
    return network_error(GetLastError());
  x.status = static_cast<long>(status);
  return x;
}

}  // namespace

Result<Transfer> HttpClient::get(const std::string& url, const std::vector<std::string>& headers,
                                 const ResponseSink& sink) {
  if (http_rules::transfers_cancelled()) return error("network", "cancelled");
  const HttpSettings& s = impl_->settings;
  std::wstring extra_headers;
  for (const auto& h : headers) extra_headers += widen(h) + L"\r\n";

  // The redirect chain: each hop is a new request, its target resolved and judged here.
  std::string current = url;
  std::optional<Exchange> x;
  for (int redirects = 0;; ++redirects) {
    x.reset();  // the previous hop's request, then its connection
    auto sent = send(impl_->session.get(), current, extra_headers, impl_->trusted_der, s.read_timeout);
    if (!sent) return std::move(sent).take_error();
    x.emplace(std::move(sent).value());
    if (http_rules::transfers_cancelled()) return error("network", "cancelled");
    if (!is_followed_redirect(x->status)) break;
    const auto location = header(x->request.get(), WINHTTP_QUERY_LOCATION);
    if (!location) break;  // a redirect without a target is the final answer
    if (redirects == http_rules::kMaxRedirects)
      return error("network", "more than " + std::to_string(http_rules::kMaxRedirects) + " redirects");
    std::string next = http_rules::resolve_location(current, narrow(*location));
    // A secure origin is never left for plain http by a redirect.
    if (http_rules::is_https(current) && !http_rules::is_https(next))
      return error("network", "a redirect from https to plain http is refused");
    current = std::move(next);
  }

  HINTERNET request = x->request.get();
  if (sink.on_status && !sink.on_status(x->status)) return Transfer::Stopped;
  const auto expected = content_length(request, x->status);
  std::uint64_t received = 0;
  std::string buffer;
  for (;;) {
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(request, &available)) return wait_error(GetLastError(), s.read_timeout);
    if (available == 0) break;  // the end of the body
    buffer.resize(std::min<DWORD>(available, kPieceBytes));
    DWORD got = 0;
    if (!WinHttpReadData(request, buffer.data(), static_cast<DWORD>(buffer.size()), &got))
      return wait_error(GetLastError(), s.read_timeout);
    if (got == 0) break;
    received += got;
    if (sink.on_chunk && !sink.on_chunk(std::string_view(buffer.data(), got))) return Transfer::Stopped;
    if (http_rules::transfers_cancelled()) return error("network", "cancelled");
  }
  // A body that ends before its announced length was cut short, whether or not WinHTTP said so.
  if (expected && received < *expected)
    return error("network", "the connection closed after " + std::to_string(received) + " of " +
                                std::to_string(*expected) + " bytes");
  return Transfer::Complete;
}

}  // namespace kalemba
