// The task pool of the asynchronous commands: a few long-lived threads taking jobs in order.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kalemba {

class TaskPool {
 public:
  explicit TaskPool(unsigned threads);
  // Waits for the jobs that are running; jobs not yet started are dropped.
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // A job that throws ends only itself, never the thread that ran it.
  void spawn(std::function<void()> job);

  // Blocking file work runs on a thread of its own so that it never holds a pool thread.
  static void spawn_blocking(std::function<void()> job);

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace kalemba
