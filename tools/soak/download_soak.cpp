// The download soak: hundreds of downloads, each first put through random faults (cuts at
// random bytes, servers ignoring Range, stalls, 503 answers, bytes beyond the announced size,
// a disk that fills up, a full disk known beforehand, a kill mid-download (SIGKILL or
// TerminateProcess), two processes racing for the same key or for the record) and then run
// once more without faults. Every download runs in its own process (kalemba_download_driver)
// against nginx on loopback. Where the system has no file-size limit (Windows) a disk cannot be
// made to fill up part-way: that fault is left out, and the summary says so and why.
//
// After every attempt, whatever its outcome: an installed file holds exactly the right bytes,
// "installed.json" reads whole and has lost no entry, a partial file holds a prefix of the
// right bytes. After the fault-free attempt the file is installed and recorded, and when a
// partial file was left the server saw a Range request starting at its length.
//
//   kalemba_download_soak [--runs N] [--seed S] [--driver PATH]
//
// Prints its counts; exits 0 when nothing was violated, 1 otherwise.
#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "resources/install_record.h"
#include "resources/test_servers.h"

namespace {

using namespace kalemba;
using namespace kalemba::testing_support;
using kalemba::tools::Child;
namespace fs = std::filesystem;

constexpr std::size_t kExtraBytes = 4096;  // what an "excess" answer sends beyond the file

// Serves files from memory with chosen faults; nginx proxies /api/resources/fault/ to it.
// Paths: /api/resources/fault/<mode>/<n>/<key>, mode "cut" (the body stops after n bytes and
// the connection closes), "stall" (n bytes, then silence), "excess" (the whole file and more,
// ignoring Range).
class FaultServer {
 public:
  explicit FaultServer(const std::map<std::string, std::string>& files) : files_(files) {
    fd_ = listening_socket(port_);
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  ~FaultServer() {
    stopping_ = true;
    acceptor_.join();
    for (auto& t : connections_) t.join();
    close_socket(fd_);
  }
  int port() const { return port_; }

 private:
  void accept_loop() {
    while (!stopping_) {
      if (!readable_within(fd_, 50)) continue;
      Socket conn = accept(fd_, nullptr, nullptr);
      if (conn != kNoSocket) connections_.emplace_back([this, conn] { serve(conn); });
    }
  }

  static bool send_all(Socket conn, std::string_view bytes) {
    while (!bytes.empty()) {
      auto n = send(conn, bytes.data(), static_cast<int>(bytes.size()), kSendFlags);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  void serve(Socket conn) {
    std::string request;
    char buf[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      auto n = recv(conn, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, static_cast<std::size_t>(n));
    }
    // "GET /api/resources/fault/<mode>/<n>/<key> HTTP/1.1"
    const std::string prefix = "GET /api/resources/fault/";
    std::string path = request.substr(0, request.find(' ', prefix.size()));
    std::string mode, count, key;
    if (path.rfind(prefix, 0) == 0) {
      std::string rest = path.substr(prefix.size());
      mode = rest.substr(0, rest.find('/'));
      rest = rest.substr(mode.size() + 1);
      count = rest.substr(0, rest.find('/'));
      key = rest.substr(count.size() + 1);
    }
    auto file = files_.find(key);
    if (file == files_.end()) {
      send_all(conn, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      close_socket(conn);
      return;
    }
    std::uint64_t from = 0;
    if (auto at = request.find("\r\nRange: bytes="); at != std::string::npos && mode != "excess")
      from = std::stoull(request.substr(at + 15));
    const std::string& whole = file->second;
    std::string body = mode == "excess" ? whole + pseudo_random_bytes(kExtraBytes, 99) : whole.substr(from);
    std::string head = from > 0 ? "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(from) + "-" +
                                      std::to_string(whole.size() - 1) + "/" + std::to_string(whole.size()) + "\r\n"
                                : "HTTP/1.1 200 OK\r\n";
    head += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    const std::size_t n = std::min<std::size_t>(std::stoull(count.empty() ? "0" : count), body.size());
    if (send_all(conn, head) && send_all(conn, std::string_view(body).substr(0, mode == "excess" ? body.size() : n)) &&
        mode == "stall") {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
      while (!stopping_ && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    close_socket(conn);
  }

  const std::map<std::string, std::string>& files_;
  Socket fd_ = kNoSocket;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::vector<std::thread> connections_;  // touched by the acceptor only, joined after it
};

// The driver's answer, "killed" when it was killed, "exit <n>: ..." when it failed to run.
std::string finish(Child& c) {
  const kalemba::tools::Ended end = c.finish();
  std::string out = end.output;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  if (end.killed) return "killed";
  if (end.exit_code > 1) return "exit " + std::to_string(end.exit_code) + ": " + out;
  return out;
}

// "network: HTTP 503" stays whole; other descriptions are grouped by their leading code.
std::string category(const std::string& outcome) {
  for (const char* exact : {"network: incomplete", "network: HTTP 503", "network: cancelled"})
    if (outcome == exact) return outcome;
  if (outcome.rfind("disk: not enough free space", 0) == 0) return "disk: not enough free space";
  if (outcome.rfind("network: no data received", 0) == 0) return "network: read time-out";
  if (auto colon = outcome.find(": "); colon != std::string::npos && outcome.rfind("exit ", 0) != 0)
    return outcome.substr(0, colon) + ": (other)";
  return outcome;
}

class Soak {
 public:
  Soak(unsigned seed, std::string driver) : random_(seed), driver_(std::move(driver)) {
    const char* keys[] = {"voices/fr.bin", "voices/en.bin", "voices/de.json", "whisper/ggml-small.bin"};
    for (const char* key : keys) {
      std::uniform_int_distribution<std::size_t> size(20000, 3000000);
      files_[key] = pseudo_random_bytes(size(random_), static_cast<unsigned>(random_()));
    }
    faults_ = std::make_unique<FaultServer>(files_);
    nginx_ = std::make_unique<Nginx>(R"(
      location /api/resources/norange/ { max_ranges 0; }
      location /api/resources/fail/ { return 503; }
      location /api/resources/slow/ { limit_rate 2m; }
      location /api/resources/fault/ { proxy_pass http://127.0.0.1:)" +
                                     std::to_string(faults_->port()) + R"(; proxy_buffering off; }
    )");
    for (const auto& [key, bytes] : files_) {
      digests_[key] = sha256_of(bytes);
      for (const char* folder : {"", "norange/", "slow/"}) nginx_->put("api/resources/" + std::string(folder) + key, bytes);
    }
    for (int i = 0; i < 3; ++i) installs_.push_back(std::make_unique<TempDir>());
    recorded_.resize(installs_.size());
  }

  int run(int runs) {
    const auto start = std::chrono::steady_clock::now();
    kill_and_resume();
    for (int r = 0; r < runs; ++r) one_run(r);
    final_check();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "download soak: " << runs << " runs, " << attempts_ << " attempts in " << seconds << " s\n";
    std::cout << "  faults:";
    for (const auto& [fault, n] : faults_used_) std::cout << " " << fault << " " << n << ";";
    std::cout << "\n  outcomes:";
    for (const auto& [outcome, n] : outcomes_) std::cout << " " << outcome << " " << n << ";";
    std::cout << "\n  fault-free attempts: resumed with Range " << resumed_ << ", started from byte 0 " << fresh_
              << ", verified without a request " << no_request_ << "\n";
    std::cout << "  final: " << final_files_ << " files installed with the right digest, " << final_entries_
              << " record entries, " << lost_entries_ << " lost\n";
    if (kalemba::tools::kNoFileSizeLimit)
      std::cout << "  left out: fill-up (" << kalemba::tools::kNoFileSizeLimit << ")\n";
    std::cout << "  violations: " << violations_ << "\n";
    return violations_ == 0 ? 0 : 1;
  }

 private:
  fs::path root(std::size_t install) const { return installs_[install]->path() / "resources"; }

  // Faulted attempts give up on a stall after 500 ms. A fault-free attempt meets no stall: its
  // time-out only has to outlast the pauses of a busy machine, or a slow test run would count
  // as a fault of the download.
  static constexpr int kStallTimeoutMs = 500;
  static constexpr int kFaultFreeTimeoutMs = 5000;

  std::vector<std::string> driver_args(std::size_t install, const std::string& key, const std::string& url,
                                       int read_timeout_ms = kStallTimeoutMs) {
    return {driver_,     "--data",   kalemba::tools::utf8_of(installs_[install]->path()), "--server", nginx_->url(), "--key", key,
            "--url",     url,        "--size",  std::to_string(files_[key].size()), "--sha256", digests_[key],
            "--version", "1",        "--read-timeout-ms", std::to_string(read_timeout_ms)};
  }

  std::string attempt(std::size_t install, const std::string& key, const std::string& url,
                      std::vector<std::string> extra = {}, int read_timeout_ms = kStallTimeoutMs) {
    auto args = driver_args(install, key, url, read_timeout_ms);
    args.insert(args.end(), extra.begin(), extra.end());
    Child c(args);
    return finish(c);
  }

  void violation(const std::string& what) {
    ++violations_;
    std::cout << "VIOLATION: " << what << "\n";
  }

  std::uint64_t partial_length(std::size_t install, const std::string& key) const {
    std::error_code ec;
    auto n = fs::file_size(root(install) / (key + ".part"), ec);
    return ec ? 0 : n;
  }

  // What must hold after any attempt, whatever its outcome.
  void check_invariants(std::size_t install, const std::string& context) {
    for (const auto& [key, bytes] : files_) {
      const fs::path target = root(install) / key;
      if (fs::exists(target) && read_file(target) != bytes) violation(context + ": " + key + " installed with wrong bytes");
      const fs::path part = root(install) / (key + ".part");
      if (fs::exists(part)) {
        const std::string held = read_file(part);
        const std::size_t n = std::min(held.size(), bytes.size());
        if (held.compare(0, n, bytes, 0, n) != 0) violation(context + ": " + key + ".part is not a prefix of the file");
      }
    }
    const fs::path record_file = root(install) / "installed.json";
    if (!fs::exists(record_file)) {
      if (!recorded_[install].empty()) violation(context + ": installed.json disappeared");
      return;
    }
    auto record = decode_install_record(read_file(record_file));
    if (!record) {
      violation(context + ": installed.json does not read whole");
      return;
    }
    for (const auto& key : recorded_[install])
      if (!record->count(key)) violation(context + ": record entry " + key + " lost");
    for (const auto& [key, entry] : *record) {
      if (!files_.count(key) || entry.sha256 != digests_.at(key)) violation(context + ": record entry " + key + " is wrong");
      recorded_[install].insert(key);
    }
  }

  void count(const std::string& fault, const std::string& outcome) {
    ++attempts_;
    ++faults_used_[fault];
    ++outcomes_[category(outcome)];
    if (outcome.rfind("exit ", 0) == 0) violation(fault + ": the driver failed: " + outcome);
    // Corruption may only come from a server that sent more than the file.
    if (outcome == "resource_corrupt" && fault != "excess") violation(fault + ": resource_corrupt");
  }

  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

  void faulted_attempt(std::size_t install, const std::string& key) {
    static const std::vector<std::string> kinds = [] {
      std::vector<std::string> all = {"cut",     "norange", "fail", "stall",      "excess",
                                      "fill-up", "no-room", "kill", "race",       "race-record"};
      if (kalemba::tools::kNoFileSizeLimit) all.erase(std::find(all.begin(), all.end(), "fill-up"));
      return all;
    }();
    const std::string kind = kinds[pick(kinds.size())];
    const std::uint64_t size = files_[key].size();
    const std::uint64_t present = partial_length(install, key);
    const std::uint64_t left = size > present ? size - present : 1;
    std::uniform_int_distribution<std::uint64_t> some(1, left);
    std::string outcome;
    if (kind == "cut" || kind == "stall") {
      outcome = attempt(install, key, "/api/resources/fault/" + kind + "/" + std::to_string(some(random_) - 1) + "/" + key);
    } else if (kind == "excess") {
      outcome = attempt(install, key, "/api/resources/fault/excess/0/" + key);
    } else if (kind == "norange") {
      outcome = attempt(install, key, "/api/resources/norange/" + key);
    } else if (kind == "fail") {
      outcome = attempt(install, key, "/api/resources/fail/" + key);
    } else if (kind == "fill-up") {
      outcome = attempt(install, key, "/api/resources/" + key,
                        {"--file-size-limit", std::to_string(present + some(random_) - 1)});
    } else if (kind == "no-room") {
      outcome = attempt(install, key, "/api/resources/" + key, {"--free-space", std::to_string(some(random_) - 1)});
    } else if (kind == "kill") {
      Child c(driver_args(install, key, "/api/resources/slow/" + key));
      std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(5, 600)(random_)));
      c.kill();
      outcome = finish(c);
    } else if (kind == "race") {
      Child a(driver_args(install, key, "/api/resources/slow/" + key));
      Child b(driver_args(install, key, "/api/resources/slow/" + key));
      const std::string first = finish(a), second = finish(b);
      count(kind, first);
      outcome = second;
    } else {  // race-record: two processes finishing downloads of two keys into one record
      std::string other = key;
      while (other == key) other = std::next(files_.begin(), static_cast<long>(pick(files_.size())))->first;
      Child a(driver_args(install, key, "/api/resources/" + key));
      Child b(driver_args(install, other, "/api/resources/" + other));
      const std::string first = finish(a), second = finish(b);
      if (first != "ok" || second != "ok") violation("race-record: " + first + " / " + second);
      count(kind, first);
      outcome = second;
    }
    count(kind, outcome);
    check_invariants(install, kind + " on " + key);
  }

  // The plain case first: a download killed once its partial file holds some bytes; the next
  // process resumes it with a Range request from that length and installs the right bytes.
  void kill_and_resume() {
    const std::size_t install = 0;
    const std::string key = files_.rbegin()->first;
    Child c(driver_args(install, key, "/api/resources/slow/" + key));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const std::uint64_t some = std::min<std::uint64_t>(65536, files_[key].size() / 4);
    while (partial_length(install, key) < some && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    c.kill();
    count("kill", finish(c));
    check_invariants(install, "kill-and-resume");
    const std::uint64_t present = partial_length(install, key);
    const std::size_t log_before = nginx_->requests(0).size();
    const std::string outcome = attempt(install, key, "/api/resources/" + key, {}, kFaultFreeTimeoutMs);
    count("none", outcome);
    check_invariants(install, "kill-and-resume");
    const std::string expected = "/api/resources/" + key + "|bytes=" + std::to_string(present) + "-|206|";
    bool resumed = false;
    for (int i = 0; i < 300 && !resumed; ++i) {
      auto lines = nginx_->requests(0);
      for (std::size_t n = log_before; n < lines.size(); ++n) resumed = resumed || lines[n].rfind(expected, 0) == 0;
      if (!resumed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const bool installed = outcome == "ok" && read_file(root(install) / key) == files_[key];
    std::cout << "killed after " << present << " of " << files_[key].size() << " bytes of " << key
              << ": the next start asked for " << (resumed ? expected : "something else") << " and "
              << (installed ? "installed the right bytes" : "failed: " + outcome) << "\n";
    if (present == 0 || present >= files_[key].size() || !resumed || !installed) violation("kill-and-resume");
  }

  void one_run(int run) {
    const std::size_t install = pick(installs_.size());
    const std::string key = std::next(files_.begin(), static_cast<long>(pick(files_.size())))->first;
    const int faults = 1 + static_cast<int>(pick(3));
    for (int i = 0; i < faults; ++i) faulted_attempt(install, key);

    // The fault-free attempt: it must install the file, resuming what is there.
    const std::uint64_t present = partial_length(install, key);
    const std::size_t log_before = nginx_->requests(0).size();
    const std::string outcome = attempt(install, key, "/api/resources/" + key, {}, kFaultFreeTimeoutMs);
    count("none", outcome);
    if (outcome != "ok") violation("run " + std::to_string(run) + ": the fault-free download of " + key + " gave " + outcome);
    check_invariants(install, "fault-free " + key);
    const std::string size = std::to_string(files_[key].size());
    if (outcome == "ok" && !recorded_[install].count(key)) violation(key + " installed but not recorded");

    std::string expected;
    if (present == 0 || present > files_[key].size()) {
      expected = "/api/resources/" + key + "|-|200|";
      ++fresh_;
    } else if (present < files_[key].size()) {
      expected = "/api/resources/" + key + "|bytes=" + std::to_string(present) + "-|206|";
      ++resumed_;
    } else {
      ++no_request_;
      return;
    }
    // nginx logs a request a moment after it ends; lines of earlier faulted requests may
    // still be arriving, so look for ours among the new ones.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (;;) {
      auto lines = nginx_->requests(0);
      bool seen = false;
      for (std::size_t i = log_before; i < lines.size(); ++i) seen = seen || lines[i].rfind(expected, 0) == 0;
      if (seen) break;
      if (std::chrono::steady_clock::now() > deadline) {
        violation("run " + std::to_string(run) + ": expected the request " + expected);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  void final_check() {
    for (std::size_t install = 0; install < installs_.size(); ++install) {
      auto record = load_install_record(root(install));
      for (const auto& key : recorded_[install]) {
        if (!record.count(key)) ++lost_entries_;
        if (read_file(root(install) / key) == files_[key]) ++final_files_;
        else violation("final: " + key + " is not installed with the right bytes");
      }
      final_entries_ += record.size();
    }
    if (lost_entries_ > 0) violation("final: " + std::to_string(lost_entries_) + " record entries lost");
  }

  std::mt19937 random_;
  std::string driver_;
  std::map<std::string, std::string> files_, digests_;
  std::unique_ptr<FaultServer> faults_;
  std::unique_ptr<Nginx> nginx_;
  std::vector<std::unique_ptr<TempDir>> installs_;
  std::vector<std::set<std::string>> recorded_;  // per install: keys seen in the record once
  std::map<std::string, int> faults_used_, outcomes_;
  int attempts_ = 0, violations_ = 0, resumed_ = 0, fresh_ = 0, no_request_ = 0;
  std::size_t final_files_ = 0, final_entries_ = 0, lost_entries_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  int runs = 200;
  unsigned seed = 1;
  std::string driver = kalemba::tools::utf8_of(kalemba::tools::program_beside_this("kalemba_download_driver"));
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i], value = argv[i + 1];
    if (name == "--runs") runs = std::stoi(value);
    else if (name == "--seed") seed = static_cast<unsigned>(std::stoul(value));
    else if (name == "--driver") driver = value;
    else {
      std::cerr << "usage: kalemba_download_soak [--runs N] [--seed S] [--driver PATH]\n";
      return 2;
    }
  }
  kalemba::tools::ignore_broken_pipes();
  std::cout << "seed " << seed << ", driver " << driver << std::endl;
  Soak soak(seed, driver);
  return soak.run(runs);
}
