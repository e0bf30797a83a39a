// The Linux side of unix_program.h: the build machine's programs are this system's own.
#pragma once

#include <string>
#include <vector>

#include "child_process.h"

namespace kalemba::tools {

inline Measure run_unix_program(const std::vector<std::string>& args) { return run_measured(args); }

}  // namespace kalemba::tools
