// What the soak and the benchmarks need of the operating system's processes (tools only):
// a child program with its standard output on a pipe that can be killed and waited for, a
// program timed to its end with its peak memory, this program's own path, and a file-size limit
// for the "disk fills up" fault where the system has one.
//
//   class Child {
//     explicit Child(const std::vector<std::string>& args, bool discard_errors = false);
//     void kill();         // ends it at once (SIGKILL, TerminateProcess)
//     Ended finish();      // reads its output to the end and waits for it
//   };
//   Measure run_measured(args, discard_errors);
//   std::filesystem::path this_program();
//   std::filesystem::path program_beside_this(const std::string& name);
//   std::string limit_file_size(std::uint64_t bytes);   // "" once set, else why not
//   const char* const kNoFileSizeLimit;                   // nullptr, or why there is none
//   void ignore_broken_pipes();
//   std::vector<std::string> utf8_arguments(int argc, char** argv);   // main's arguments in UTF-8
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace kalemba::tools {

// Arguments carry paths as UTF-8 on both systems (a Windows program's narrow strings would be
// its ANSI code page, which cannot hold a user folder such as "Zoë李").
inline std::string utf8_of(const std::filesystem::path& p) {
  const std::u8string text = p.u8string();
  return std::string(text.begin(), text.end());
}
inline std::filesystem::path path_of_utf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// How a child ended: `killed` when it was ended by a signal or by kill(), otherwise its exit
// code; `output` is everything it wrote on its standard output.
struct Ended {
  bool killed = false;
  long long exit_code = 0;
  std::string output;
};

// A program run to its end: wall time, the largest resident set of the process (and of the
// processes it waited for), and its exit code (128 + the signal when a signal ended it).
struct Measure {
  double seconds = 0;
  long peak_kib = 0;
  int status = 0;
};

}  // namespace kalemba::tools

#if defined(_WIN32)
#include "child_process_windows.h"
#else
#include "child_process_linux.h"
#endif
