// Runs one of the build machine's own programs (curl, sh) to its end, timed and with its peak
// memory, as child_process.h's run_measured does for the project's programs (tools only):
//   Measure run_unix_program(const std::vector<std::string>& args);
// Apart from child_process.h because the Windows side needs the test servers' platform (sockets).
#pragma once

#if defined(_WIN32)
#include "unix_program_windows.h"
#else
#include "unix_program_linux.h"
#endif
