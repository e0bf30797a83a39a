// Servers for the resource tests (test code only): a real nginx on loopback started from a
// generated configuration, and a scripted upstream behind it for connections that must be
// cut or stalled at a chosen byte.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "sha256.h"

extern char** environ;

namespace kalemba::testing_support {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "kalemba-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string sha256_of(std::string_view bytes) {
  Sha256 d;
  d.update(bytes);
  return d.hex();
}

// Reproducible bytes that no two offsets share by accident.
inline std::string pseudo_random_bytes(std::size_t n, unsigned seed = 1) {
  std::mt19937 gen(seed);
  std::string out(n, '\0');
  for (auto& c : out) c = static_cast<char>(gen() & 0xff);
  return out;
}

inline int listening_socket(int& port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 16) != 0)
    throw std::runtime_error("cannot listen on loopback");
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

// A port that nothing listens on right now.
inline int free_port() {
  int port = 0;
  int fd = listening_socket(port);
  close(fd);
  return port;
}

inline bool accepts_connections(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

// A self-signed certificate for 127.0.0.1, trusted by passing it as the client's CA file.
inline void write_self_signed_certificate(const fs::path& cert_file, const fs::path& key_file) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                            std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
  X509_sign(cert, key, EVP_sha256());
  FILE* c = std::fopen(cert_file.c_str(), "wb");
  PEM_write_X509(c, cert);
  std::fclose(c);
  FILE* k = std::fopen(key_file.c_str(), "wb");
  PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(k);
  X509_free(cert);
  EVP_PKEY_free(key);
}

// Answers each connection with a fixed response (head and as much body as the test wants),
// then closes it at once, or holds it open until release().
class ScriptedUpstream {
 public:
  ScriptedUpstream() {
    fd_ = listening_socket(port_);
    thread_ = std::thread([this] { serve(); });
  }
  ~ScriptedUpstream() {
    stopping_ = true;
    release();
    thread_.join();
    close(fd_);
  }
  int port() const { return port_; }

  // `head_then_body` is sent as is; with `hold` the connection then stays open.
  void script(std::string head_then_body, bool hold) {
    std::lock_guard lock(mutex_);
    response_ = std::move(head_then_body);
    hold_ = hold;
    released_ = false;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    wake_.notify_all();
  }

 private:
  void serve() {
    while (!stopping_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      int conn = accept(fd_, nullptr, nullptr);
      if (conn < 0) continue;
      std::string request;
      char buf[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = recv(conn, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      std::string response;
      bool hold;
      {
        std::lock_guard lock(mutex_);
        response = response_;
        hold = hold_;
      }
      for (size_t sent = 0; sent < response.size();) {
        ssize_t n = send(conn, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      if (hold) {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return released_ || stopping_.load(); });
      }
      close(conn);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::string response_;
  bool hold_ = false;
  bool released_ = false;
};

// nginx (Debian's) on loopback in a single process, with its files, logs and document root
// in a temporary folder. `locations` are added to the server (and to the TLS server, when
// asked for); "@UPSTREAM@" in them names the scripted upstream's port, "@HTTP@" and "@HTTPS@"
// the origins of the two servers.
class Nginx {
 public:
  explicit Nginx(std::string locations, bool tls = false) {
    port_ = free_port();
    if (tls) tls_port_ = free_port();
    replace_all(locations, "@UPSTREAM@", std::to_string(upstream_.port()));
    replace_all(locations, "@HTTP@", url());
    if (tls) replace_all(locations, "@HTTPS@", tls_url());
    const fs::path d = dir_.path();
    fs::create_directories(d / "www");
    fs::create_directories(d / "logs");
    std::string tls_server;
    if (tls) {
      write_self_signed_certificate(d / "cert.pem", d / "key.pem");
      tls_server = "  server {\n    listen 127.0.0.1:" + std::to_string(tls_port_) + " ssl;\n" +
                   "    ssl_certificate " + (d / "cert.pem").string() + ";\n" +
                   "    ssl_certificate_key " + (d / "key.pem").string() + ";\n" +
                   "    root " + (d / "www").string() + ";\n" + locations + "\n  }\n";
    }
    std::ofstream conf(d / "nginx.conf");
    conf << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
         << "pid " << (d / "nginx.pid").string() << ";\n"
         << "error_log " << (d / "logs/error.log").string() << " warn;\n"
         << "events { worker_connections 64; }\n"
         << "http {\n"
         << "  default_type application/octet-stream;\n"
         << "  log_format probe '$request_uri|$http_range|$status|$http_user_agent';\n"
         << "  access_log " << (d / "logs/access.log").string() << " probe;\n"
         << "  client_body_temp_path " << (d / "tmp-body").string() << ";\n"
         << "  proxy_temp_path " << (d / "tmp-proxy").string() << ";\n"
         << "  fastcgi_temp_path " << (d / "tmp-fastcgi").string() << ";\n"
         << "  uwsgi_temp_path " << (d / "tmp-uwsgi").string() << ";\n"
         << "  scgi_temp_path " << (d / "tmp-scgi").string() << ";\n"
         << "  server {\n    listen 127.0.0.1:" << port_ << ";\n"
         << "    root " << (d / "www").string() << ";\n"
         << locations << "\n  }\n"
         << tls_server << "}\n";
    conf.close();

    const std::string prefix = d.string() + "/", config = (d / "nginx.conf").string(),
                      errors = (d / "logs/error.log").string(), out = (d / "logs/stdout.log").string();
    const char* argv[] = {"/usr/sbin/nginx", "-p", prefix.c_str(), "-c", config.c_str(), "-e", errors.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start /usr/sbin/nginx");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!(accepts_connections(port_) && (!tls || accepts_connections(tls_port_)))) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        throw std::runtime_error("nginx stopped: " + read_file(d / "logs/error.log") + read_file(out));
      }
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("nginx did not start");
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  ~Nginx() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string tls_url() const { return "https://127.0.0.1:" + std::to_string(tls_port_); }
  std::string ca_file() const { return (dir_.path() / "cert.pem").string(); }
  ScriptedUpstream& upstream() { return upstream_; }

  // Puts a file in the document root ("api/resources/voices/fr.json").
  void put(const std::string& path, std::string_view bytes) { write_file(dir_.path() / "www" / path, bytes); }
  // Where put() writes, for files too large to pass as one string.
  fs::path document_root() const { return dir_.path() / "www"; }

  // The access log ("uri|range|status|user agent"), once it holds at least `count` lines:
  // nginx writes a line when it has finished the request, a moment after the client.
  std::vector<std::string> requests(std::size_t count) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (;;) {
      std::vector<std::string> lines;
      std::istringstream in(read_file(dir_.path() / "logs/access.log"));
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      if (lines.size() >= count || std::chrono::steady_clock::now() > deadline) return lines;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

 private:
  static void replace_all(std::string& s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
      s.replace(at, from.size(), to);
  }

  TempDir dir_;
  ScriptedUpstream upstream_;
  int port_ = 0;
  int tls_port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace kalemba::testing_support
