// One running program per data folder, held for the life of the process and released by the
// system however it ends: on Linux an exclusive lock (flock) on "instance.lock" there, on Windows
// a named mutex that stands for that file (instance_lock_linux.cpp | instance_lock_windows.cpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "result.h"

namespace kalemba {

struct InstanceLock {
  // What holds the lock, as a number either system's handle fits in: the open lock file's
  // descriptor on Linux, the mutex's handle on Windows.
  using Handle = std::intptr_t;
  static constexpr Handle kNoHandle = -1;

  enum class Outcome {
    held,                // this process holds the lock: it is the only instance
    held_by_another,     // another process holds it: this one should end, saying why
    file_system_unable,  // the file system offers no locks (ENOLCK, Linux only): run, with a warning
  };
  Outcome outcome = Outcome::held;
  Handle fd = kNoHandle;  // the lock's handle while this process holds (or would hold) the lock
  std::string message;    // for the error output: why this start ends, or the warning
};

// Takes the lock of the data folder that holds `file` ("<data folder>/instance.lock") without
// waiting. Linux opens or creates the file (0600), locks it and writes the holder's process
// number into it, so that a second start can name it. Windows creates a mutex named after the
// folder's full path, letter case ignored as the system ignores it; no file is made. "disk: ..."
// when the lock can be neither taken nor found taken.
Result<InstanceLock> take_instance_lock(const std::filesystem::path& file);

// Lets go of the lock before the process ends (a restart starts the next instance at once).
// Nothing for kNoHandle.
void release_instance_lock(InstanceLock::Handle handle);

// The error output's text when another process holds the lock of `folder`; `holder` is its
// process number, or "" when it is not known.
std::string held_by_another_message(const std::filesystem::path& folder, const std::string& holder);

}  // namespace kalemba
