// The Linux side of the tools' processes (child_process.h): posix_spawn, a pipe, waitpid and
// SIGKILL; wait4 for the peak memory; RLIMIT_FSIZE for the file-size limit.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace kalemba::tools {

class Child {
 public:
  explicit Child(const std::vector<std::string>& args, bool discard_errors = false) {
    int pipefd[2];
    if (pipe2(pipefd, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
    if (discard_errors) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipefd[1]);
    if (rc != 0) {
      close(pipefd[0]);
      throw std::runtime_error("cannot start " + args[0]);
    }
    out_ = pipefd[0];
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // A child left unfinished (an exception on the way) is ended and reaped, not left behind.
  ~Child() {
    if (pid_ > 0) {
      kill();
      finish();
    }
  }

  void kill() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
  }

  Ended finish() {
    Ended end;
    char buf[512];
    for (ssize_t n; (n = read(out_, buf, sizeof buf)) > 0;) end.output.append(buf, static_cast<std::size_t>(n));
    close(out_);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    end.killed = WIFSIGNALED(status);
    end.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    return end;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

// Runs a program to its end with its standard output (and standard error when asked) discarded.
inline Measure run_measured(const std::vector<std::string>& args, bool discard_errors = false) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (discard_errors) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + args[0]);
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);  // the child and the descendants it waited for
  Measure m;
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.peak_kib = usage.ru_maxrss;
  m.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return m;
}

inline std::filesystem::path this_program() { return std::filesystem::read_symlink("/proc/self/exe"); }

inline std::filesystem::path program_beside_this(const std::string& name) {
  return this_program().parent_path() / name;
}

inline const char* const kNoFileSizeLimit = nullptr;

// Writes past `bytes` then fail with EFBIG, as they would with ENOSPC on a disk that fills up.
inline std::string limit_file_size(std::uint64_t bytes) {
  signal(SIGXFSZ, SIG_IGN);  // the write fails instead of ending the process
  struct rlimit limit {};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  return setrlimit(RLIMIT_FSIZE, &limit) == 0 ? "" : "cannot set the file size limit";
}

inline void ignore_broken_pipes() { signal(SIGPIPE, SIG_IGN); }

// The arguments are bytes, UTF-8 in practice, as they are.
inline std::vector<std::string> utf8_arguments(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace kalemba::tools
