// Blocking file work of a download runs on a worker thread of its own, never on a task
// thread; the task waits for its answer.
#pragma once

#include <exception>
#include <functional>
#include <future>
#include <memory>

#include "../result.h"
#include "../task_pool.h"

namespace kalemba {

// The job's result, or "disk: background task failed" when the worker ends without one.
template <class T>
Result<T> run_blocking(std::function<Result<T>()> job) {
  auto promise = std::make_shared<std::promise<Result<T>>>();
  auto answer = promise->get_future();
  try {
    TaskPool::spawn_blocking([promise, job = std::move(job)] {
      try {
        promise->set_value(job());
      } catch (...) {
        promise->set_exception(std::current_exception());
      }
    });
    return answer.get();
  } catch (...) {
    return error("disk", "background task failed");
  }
}

}  // namespace kalemba
