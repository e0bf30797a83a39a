// The Windows side of the tools' processes (child_process.h): CreateProcessW with a pipe for the
// child's standard output, TerminateProcess as the kill, WaitForSingleObject and
// GetExitCodeProcess; the peak working set for the peak memory.
#pragma once

#include <winsock2.h>  // before windows.h, for programs that also use sockets
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace kalemba::tools {

namespace process_detail {

// The exit code TerminateProcess gives a killed child: 128 + SIGKILL, as a shell reports one.
inline constexpr UINT kKilledExitCode = 137;

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  Handle(Handle&& other) noexcept : h_(other.h_) { other.h_ = nullptr; }
  Handle& operator=(Handle&& other) noexcept {
    reset();
    h_ = other.h_;
    other.h_ = nullptr;
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }
  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  void reset() {
    if (h_) CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_ = nullptr;
};

inline std::wstring widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

// One argument quoted so that the child's C runtime splits it back out unchanged: backslashes
// are literal except before a quote, where they and the quote are escaped.
inline std::wstring quote_argument(const std::wstring& a) {
  if (!a.empty() && a.find_first_of(L" \t\n\v\"") == std::wstring::npos) return a;
  std::wstring out = L"\"";
  for (auto it = a.begin();; ++it) {
    std::size_t backslashes = 0;
    for (; it != a.end() && *it == L'\\'; ++it) ++backslashes;
    if (it == a.end()) {
      out.append(backslashes * 2, L'\\');
      break;
    }
    if (*it == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    out.push_back(*it);
  }
  out.push_back(L'"');
  return out;
}

inline std::wstring command_line(const std::vector<std::string>& args) {
  std::wstring line;
  for (const auto& a : args) line += (line.empty() ? L"" : L" ") + quote_argument(widen(a));
  return line;
}

inline Handle inheritable_null_device() {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return Handle(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                            OPEN_EXISTING, 0, nullptr));
}

// This process's standard error as a handle the child may inherit (the null device without one).
inline Handle inheritable_standard_error() {
  HANDLE own = GetStdHandle(STD_ERROR_HANDLE);
  HANDLE copy = nullptr;
  if (own && own != INVALID_HANDLE_VALUE &&
      DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
    return Handle(copy);
  return inheritable_null_device();
}

// Starts a program with the given standard output and error (inheritable handles) and the null
// device as its input. The handles are inherited only by this child: every inheritable handle
// this process makes is closed as soon as the child holds its copy.
inline PROCESS_INFORMATION start(const std::vector<std::string>& args, HANDLE out, HANDLE err) {
  Handle in = inheritable_null_device();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in.get();
  startup.hStdOutput = out;
  startup.hStdError = err;
  std::wstring line = command_line(args);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info))
    throw std::runtime_error("cannot start " + args[0] + " (error " + std::to_string(GetLastError()) + ")");
  CloseHandle(info.hThread);
  info.hThread = nullptr;
  return info;
}

}  // namespace process_detail

class Child {
 public:
  explicit Child(const std::vector<std::string>& args, bool discard_errors = false) {
    using namespace process_detail;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) throw std::runtime_error("pipe failed");
    out_ = Handle(read_end);
    Handle write(write_end);
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);  // this end stays ours alone
    Handle err = discard_errors ? inheritable_null_device() : inheritable_standard_error();
    // The write end closes here once the child has its copy: the pipe then ends with the child.
    process_ = Handle(start(args, write.get(), err.get()).hProcess);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // A child left unfinished (an exception on the way) is ended and waited for, not left behind.
  ~Child() {
    if (process_) {
      kill();
      finish();
    }
  }

  // Ends the child at once. A child that had already exited keeps its own exit code.
  void kill() {
    if (process_ && TerminateProcess(process_.get(), process_detail::kKilledExitCode)) kill_sent_ = true;
  }

  Ended finish() {
    Ended end;
    char buf[512];
    for (DWORD n = 0; ReadFile(out_.get(), buf, sizeof buf, &n, nullptr) && n > 0;) end.output.append(buf, n);
    out_.reset();
    WaitForSingleObject(process_.get(), INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process_.get(), &code);
    process_.reset();
    end.killed = kill_sent_ && code == process_detail::kKilledExitCode;
    end.exit_code = code;
    return end;
  }

 private:
  process_detail::Handle out_;
  process_detail::Handle process_;
  bool kill_sent_ = false;
};

// Runs a program to its end with its standard output (and standard error when asked) discarded.
// The peak is the process's peak working set, read while it runs and once more after it ends:
// Wine answers only while the process is alive (and keeps no figure for an ended one), Windows
// also afterwards.
inline Measure run_measured(const std::vector<std::string>& args, bool discard_errors = false) {
  using namespace process_detail;
  Handle out = inheritable_null_device();
  Handle err = discard_errors ? inheritable_null_device() : inheritable_standard_error();
  const auto began = std::chrono::steady_clock::now();
  Handle process(start(args, out.get(), err.get()).hProcess);
  out.reset();
  err.reset();
  Measure m;
  auto note_peak = [&] {
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    if (GetProcessMemoryInfo(process.get(), &memory, sizeof memory))
      m.peak_kib = std::max(m.peak_kib, static_cast<long>(memory.PeakWorkingSetSize / 1024));
  };
  for (;;) {
    const DWORD waited = WaitForSingleObject(process.get(), 10);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_FAILED) break;
    note_peak();
  }
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  note_peak();
  DWORD code = 0;
  GetExitCodeProcess(process.get(), &code);
  m.status = static_cast<int>(code);
  return m;
}

inline std::filesystem::path this_program() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0) throw std::runtime_error("cannot find this program's path");
    if (n < name.size()) {
      name.resize(n);
      return name;
    }
    name.resize(name.size() * 2);
  }
}

inline std::filesystem::path program_beside_this(const std::string& name) {
  return this_program().parent_path() / (name + ".exe");
}

// Windows has no per-process limit on the size of the files a process writes (Linux's
// RLIMIT_FSIZE), so a write cannot be made to fail part-way as it would on a disk that fills up.
inline const char* const kNoFileSizeLimit =
    "Windows has no per-process file-size limit (RLIMIT_FSIZE) to make a write fail part-way";

inline std::string limit_file_size(std::uint64_t) { return kNoFileSizeLimit; }

// Nothing to do: Windows raises no signal for a write to a closed pipe or socket.
inline void ignore_broken_pipes() {}

// The arguments as the parent gave them (UTF-16), in UTF-8: main's own are in the ANSI code page.
inline std::vector<std::string> utf8_arguments(int, char**) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> out;
  for (int i = 0; wide && i < count; ++i) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), size, nullptr, nullptr);
    out.push_back(std::move(text));
  }
  if (wide) LocalFree(wide);
  return out;
}

}  // namespace kalemba::tools
