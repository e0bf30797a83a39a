// The Linux instance lock with its locking call replaceable, for the tests.
#pragma once

#include <functional>

#include "instance_lock.h"

namespace kalemba {

// take_instance_lock(file), with `lock` standing in for flock(2).
Result<InstanceLock> take_instance_lock(const std::filesystem::path& file,
                                        const std::function<int(int fd, int operation)>& lock);

}  // namespace kalemba
