// A managed state: one mutex around its content. A holder that fails while holding it
// leaves the state poisoned, and every later user is answered "state_locked".
#pragma once

#include <mutex>
#include <type_traits>

#include "result.h"

namespace kalemba {

template <class Content>
class ManagedState {
 public:
  ManagedState() = default;
  explicit ManagedState(Content initial) : content_(std::move(initial)) {}
  ManagedState(const ManagedState&) = delete;
  ManagedState& operator=(const ManagedState&) = delete;

  // Runs fn(content) under the lock and returns what it returns (wrapped in a Result).
  template <class Fn>
  auto with(Fn&& fn) -> Result<std::conditional_t<std::is_void_v<std::invoke_result_t<Fn, Content&>>,
                                                   Unit, std::invoke_result_t<Fn, Content&>>> {
    std::lock_guard lock(mutex_);
    if (poisoned_) return error("state_locked");
    try {
      if constexpr (std::is_void_v<std::invoke_result_t<Fn, Content&>>) {
        fn(content_);
        return Unit{};
      } else {
        return fn(content_);
      }
    } catch (...) {
      poisoned_ = true;
      return error("state_locked");
    }
  }

  bool poisoned() const {
    std::lock_guard lock(mutex_);
    return poisoned_;
  }

 private:
  mutable std::mutex mutex_;
  bool poisoned_ = false;
  Content content_{};
};

}  // namespace kalemba
