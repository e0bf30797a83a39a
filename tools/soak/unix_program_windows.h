// The Windows side of unix_program.h. The build machine's programs are Linux programs, which
// Wine starts detached (no handle to wait for), so each runs inside a small shell script that
// measures it itself (test_platform_windows.h starts the script).
#pragma once

#include "resources/test_platform.h"  // first: winsock2.h before windows.h

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_process.h"

namespace kalemba::tools {

// Runs one of the build machine's (Linux) programs to its end with its standard output
// discarded. Wine starts it detached, so its shell script runs it under GNU time (its peak
// memory, as wait4 gives it), times it with the clock of the build machine, and answers
// "<status> <start ns> <end ns>".
inline Measure run_unix_program(const std::vector<std::string>& args) {
  using namespace kalemba::testing_support;
  const std::filesystem::path folder = make_script_folder("kalemba-timed-");
  const std::string unix_folder = unix_path(folder).string();
  const auto ended = run_unix_script(folder,
                                     "s=$(date +%s%N)\n/usr/bin/time -f %M -o " + shell_quote(unix_folder + "/peak") + " " +
                                         shell_command(args) + " >/dev/null\nrc=$?\ne=$(date +%s%N)\nresult=\"$rc $s $e\"\n",
                                     std::chrono::hours(1));
  long long status = -1, start_ns = 0, end_ns = 0;
  if (!ended || !(std::istringstream(*ended) >> status >> start_ns >> end_ns))
    throw std::runtime_error(args[0] + " did not end");
  Measure m;
  m.seconds = static_cast<double>(end_ns - start_ns) / 1e9;
  m.status = static_cast<int>(status);
  {
    // GNU time writes a line of its own before the figure when the command failed.
    std::ifstream peak(folder / "peak");
    for (std::string line; std::getline(peak, line);)
      if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) m.peak_kib = std::stol(line);
  }  // closed: Windows removes no open file
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return m;
}

}  // namespace kalemba::tools
