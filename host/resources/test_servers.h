// Servers for the resource tests (test code only): a real nginx on loopback started from a
// generated configuration, and a scripted upstream behind it for connections that must be
// cut or stalled at a chosen byte. The Windows tests run under Wine, which shares the machine's
// loopback: there nginx is still the Linux program, started through Wine (test_platform.h).
#pragma once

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
#include "test_platform.h"

namespace kalemba::testing_support {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() : path_(make_temporary_folder("kalemba-test-")) {}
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

inline Socket listening_socket(int& port) {
  Socket fd = socket(AF_INET, SOCK_STREAM, 0);
  int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof yes);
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
  Socket fd = listening_socket(port);
  close_socket(fd);
  return port;
}

inline bool accepts_connections(int port) {
  Socket fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close_socket(fd);
  return ok;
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
    close_socket(fd_);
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
      if (!readable_within(fd_, 50)) continue;
      Socket conn = accept(fd_, nullptr, nullptr);
      if (conn == kNoSocket) continue;
      std::string request;
      char buf[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        auto n = recv(conn, buf, sizeof buf, 0);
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
        auto n = send(conn, response.data() + sent, static_cast<int>(response.size() - sent), kSendFlags);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      if (hold) {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return released_ || stopping_.load(); });
      }
      close_socket(conn);
    }
  }

  Socket fd_ = kNoSocket;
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
    fs::create_directories(dir_.path() / "www");
    fs::create_directories(dir_.path() / "logs");
    // nginx's own view of the folder (the same on Linux; the Unix path under Wine).
    const ServerPath d = unix_path(dir_.path());
    std::string tls_server;
    if (tls) {
      write_self_signed_certificate(dir_.path() / "cert.pem", dir_.path() / "key.pem");
      tls_server = "  server {\n    listen 127.0.0.1:" + std::to_string(tls_port_) + " ssl;\n" +
                   "    ssl_certificate " + (d / "cert.pem").string() + ";\n" +
                   "    ssl_certificate_key " + (d / "key.pem").string() + ";\n" +
                   "    root " + (d / "www").string() + ";\n" + locations + "\n  }\n";
    }
    std::ofstream conf(dir_.path() / "nginx.conf");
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
                      errors = (d / "logs/error.log").string();
    nginx_ = UnixProcess({"/usr/sbin/nginx", "-p", prefix, "-c", config, "-e", errors},
                         dir_.path() / "logs/stdout.log");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!(accepts_connections(port_) && (!tls || accepts_connections(tls_port_)))) {
      if (nginx_.exited()) {
        throw std::runtime_error("nginx stopped: " + read_file(dir_.path() / "logs/error.log") +
                                 read_file(dir_.path() / "logs/stdout.log"));
      }
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("nginx did not start");
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  ~Nginx() { nginx_.kill(); }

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
  UnixProcess nginx_;
};

}  // namespace kalemba::testing_support
