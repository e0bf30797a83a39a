// The Windows side of the test servers' platform needs (test code only). The Windows tests run
// under Wine: the servers stay Linux programs (nginx, openssl), which Wine starts when asked to
// run a Unix executable, but as detached processes that a Windows handle cannot wait for or end.
// A small shell script therefore records each one's process number, and the process is watched
// and ended through /proc and kill, seen through Wine's Z: drive.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kalemba::testing_support {

using Socket = SOCKET;
inline const Socket kNoSocket = INVALID_SOCKET;
inline constexpr int kSendFlags = 0;
inline const bool kWinsockStarted = [] {
  WSADATA data;
  return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}();
inline void close_socket(Socket s) { closesocket(s); }
inline bool readable_within(Socket s, int milliseconds) {
  WSAPOLLFD p{s, POLLRDNORM, 0};
  return WSAPoll(&p, 1, milliseconds) > 0;
}

// Files have no permission bits here: an access list (the per-user folder's) keeps them private.
inline constexpr bool kFilesHaveModes = false;

inline std::filesystem::path make_temporary_folder(const std::string& prefix,
                                                   const std::filesystem::path& base = std::filesystem::temp_directory_path()) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[16];
    std::snprintf(name, sizeof name, "%08x", static_cast<unsigned>(random()));
    std::filesystem::path p = base / (prefix + name);
    if (std::filesystem::create_directory(p)) return p;
  }
  throw std::runtime_error("cannot create a temporary folder");
}

// A path as the servers (Linux programs) see it: Wine's own translation of the Windows path.
struct ServerPath {
  std::string text;
  ServerPath operator/(const std::string& name) const { return {text + "/" + name}; }
  const std::string& string() const { return text; }
};
inline ServerPath unix_path(const std::filesystem::path& p) {
  using Translate = char*(CDECL*)(LPCWSTR);
  auto translate = reinterpret_cast<Translate>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!translate) throw std::runtime_error("the test servers need Wine (wine_get_unix_file_name)");
  char* unix_name = translate(std::filesystem::absolute(p).c_str());
  if (!unix_name) throw std::runtime_error("no Unix path for " + p.string());
  ServerPath out{unix_name};
  HeapFree(GetProcessHeap(), 0, unix_name);
  return out;
}

// The Windows view of a Unix path (Wine's Z: drive is the Unix root).
inline std::filesystem::path windows_view(const std::string& unix_name) {
  std::string s = "Z:" + unix_name;
  for (char& c : s)
    if (c == '/') c = '\\';
  return std::filesystem::path(s);
}

inline std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The arguments quoted for the shell, separated by spaces.
inline std::string shell_command(const std::vector<std::string>& argv) {
  std::string command;
  for (const auto& a : argv) {
    if (!command.empty()) command += ' ';
    command += shell_quote(a);
  }
  return command;
}

// A folder for the scripts that start Linux programs: the Unix /tmp, whose path is plain ASCII.
// Wine does not start a Unix program whose command line holds other letters, and the Windows
// temporary folder may (the tests run as the user "Zoë李"); what the scripts name inside may.
inline std::filesystem::path make_script_folder(const std::string& prefix) {
  return make_temporary_folder(prefix, windows_view("/tmp"));
}

// Runs a shell script through Wine's start of Unix programs, detached; its folder holds it.
inline void start_unix_script(const std::filesystem::path& script) {
  std::wstring command = L"Z:\\bin\\sh " + std::filesystem::path(unix_path(script).string()).wstring();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    throw std::runtime_error("cannot start /bin/sh through Wine");
  if (info.hThread) CloseHandle(info.hThread);
  if (info.hProcess) CloseHandle(info.hProcess);
}

// A Linux program started in the background with its output in a file; killed on kill().
class UnixProcess {
 public:
  UnixProcess() = default;
  UnixProcess(const std::vector<std::string>& argv, const std::filesystem::path& output) {
    const std::filesystem::path folder = make_script_folder("kalemba-process-");
    pid_file_ = folder / "pid";
    const std::string command = "exec " + shell_command(argv);
    std::ofstream(folder / "start.sh", std::ios::binary)
        << "echo $$ > " << shell_quote(unix_path(folder).string() + "/pid.new") << "\n"
        << "mv " << shell_quote(unix_path(folder).string() + "/pid.new") << " "
        << shell_quote(unix_path(pid_file_).string()) << "\n"
        << command << " > " << shell_quote(unix_path(output).string()) << " 2>&1\n";
    start_unix_script(folder / "start.sh");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pid_ <= 0) {
      std::ifstream in(pid_file_);
      in >> pid_;
      if (pid_ > 0) break;
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("cannot start " + argv[0]);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    folder_ = folder;
  }
  UnixProcess(UnixProcess&& other) noexcept : pid_(other.pid_), folder_(std::move(other.folder_)) { other.pid_ = -1; }
  UnixProcess& operator=(UnixProcess&& other) noexcept {
    kill();
    pid_ = other.pid_;
    folder_ = std::move(other.folder_);
    other.pid_ = -1;
    return *this;
  }
  ~UnixProcess() { kill(); }

  // Gone, or ended and not yet reaped (a zombie is state "Z" in /proc/<pid>/stat).
  bool exited() const {
    if (pid_ <= 0) return true;
    std::ifstream stat(windows_view("/proc/" + std::to_string(pid_) + "/stat"));
    if (!stat) return true;
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    return close == std::string::npos || line.compare(close + 1, 3, " Z ") == 0;
  }

  void kill() {
    if (pid_ <= 0) return;
    const std::filesystem::path script = folder_ / "kill.sh";
    std::ofstream(script, std::ios::binary) << "kill -9 " << pid_ << "\n";
    start_unix_script(script);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!exited() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    pid_ = -1;
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

 private:
  int pid_ = -1;
  std::filesystem::path pid_file_;
  std::filesystem::path folder_;
};

// Runs a shell script in `folder` (a script folder) to its end: Wine starts it detached, so the
// script sets the variable "result" and this adds the lines that write it to a file, which is
// waited for. The result line, or nothing when the script cannot start or does not end within
// `limit`.
inline std::optional<std::string> run_unix_script(const std::filesystem::path& folder, const std::string& script,
                                                  std::chrono::seconds limit) {
  const std::string done = unix_path(folder).string() + "/done";
  std::ofstream(folder / "run.sh", std::ios::binary)
      << script << "echo \"$result\" > " << shell_quote(done + ".new") << " && mv " << shell_quote(done + ".new")
      << " " << shell_quote(done) << "\n";
  try {
    start_unix_script(folder / "run.sh");
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(folder / "done");
    if (std::string line; std::getline(in, line)) return line;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return std::nullopt;
}

// Runs a Linux program to its end with its output discarded; its exit status, or -1 when it
// cannot be started or does not end within a minute. Arguments are Unix paths and plain text.
inline int run_unix_command(const std::vector<std::string>& argv) {
  const std::filesystem::path folder = make_script_folder("kalemba-run-");
  const auto result = run_unix_script(folder, shell_command(argv) + " >/dev/null 2>&1\nresult=$?\n",
                                      std::chrono::seconds(60));
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return result ? std::atoi(result->c_str()) : -1;
}

// A self-signed certificate for 127.0.0.1, made by the openssl program.
inline void write_self_signed_certificate(const std::filesystem::path& cert_file, const std::filesystem::path& key_file) {
  const int status = run_unix_command(
      {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-days", "1",
       "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-addext",
       "basicConstraints=critical,CA:TRUE", "-keyout", unix_path(key_file).string(), "-out",
       unix_path(cert_file).string()});
  if (status != 0) throw std::runtime_error("openssl could not make the test certificate");
}

}  // namespace kalemba::testing_support
