/*
 * Keeps one process-wide hook under a mutex and runs a copy after unlocking, so the hook may
 * itself set another.
 */
#include "model_reload.h"

#include <mutex>

namespace kalemba {

namespace {

std::mutex hook_mutex;
std::function<void()> hook;

}  // namespace

void set_model_installed_hook(std::function<void()> h) {
  std::lock_guard lock(hook_mutex);
  hook = std::move(h);
}

void notify_model_installed() {
  std::function<void()> h;
  {
    std::lock_guard lock(hook_mutex);
    h = hook;
  }
  if (h) h();
}

}  // namespace kalemba
