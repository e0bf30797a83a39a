// One running program per data folder: an exclusive lock (flock) on "instance.lock" there,
// held for the life of the process and released by the kernel however it ends.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "result.h"

namespace kalemba {

struct InstanceLock {
  enum class Outcome {
    held,                // this process holds the lock: it is the only instance
    held_by_another,     // another process holds it: this one should end, saying why
    file_system_unable,  // the file system offers no locks (ENOLCK): run, with a warning
  };
  Outcome outcome = Outcome::held;
  int fd = -1;          // the open lock file while this process holds (or would hold) the lock
  std::string message;  // for the error output: why this start ends, or the warning
};

// Opens or creates `file` (0600) and locks it without waiting. The holder writes its process
// number into the file, so that a second start can name it. "disk: ..." when the file cannot
// be opened or locking fails in another way. `lock` stands in for flock(2) in tests.
Result<InstanceLock> take_instance_lock(const std::filesystem::path& file,
                                        const std::function<int(int fd, int operation)>& lock = nullptr);

}  // namespace kalemba
