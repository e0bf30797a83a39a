/*
 * Holds TaskPool to two promises on a single thread, where no second worker could hide a lost
 * thread or a queued job that ran.
 */
#include "task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>

namespace kalemba {
namespace {

using namespace std::chrono_literals;

TEST(TaskPool, AJobThatThrowsLeavesItsThreadWorking) {
  TaskPool pool(1);
  pool.spawn([] { throw std::runtime_error("boom"); });
  // Not a std::exception, so only a catch-all handler in the pool stops it.
  pool.spawn([] { throw 7; });
  std::promise<void> ran;
  pool.spawn([&ran] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(5s), std::future_status::ready);
}

TEST(TaskPool, DestroyingWaitsForTheRunningJobAndDropsQueuedOnes) {
  std::atomic<bool> running_finished{false};
  std::atomic<int> queued_ran{0};
  {
    TaskPool pool(1);
    std::promise<void> started;
    pool.spawn([&] {
      started.set_value();
      std::this_thread::sleep_for(200ms);
      running_finished = true;
    });
    for (int i = 0; i < 3; ++i) pool.spawn([&] { ++queued_ran; });
    // Without this wait the destructor could come before the thread took the first job, which
    // would then be dropped too.
    started.get_future().wait();
  }
  EXPECT_TRUE(running_finished);
  EXPECT_EQ(queued_ran, 0);
}

}  // namespace
}  // namespace kalemba
