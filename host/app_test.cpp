#include "app.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

namespace kalemba {
namespace {

using namespace std::chrono_literals;

// A platform with no window: what the application handle needs to be built.
class NoWindow final : public platform::Platform {
 public:
  Result<bool> become_only_instance() override { return true; }
  Status open_window(const platform::WindowSpec&, platform::Hooks) override { return ok_status(); }
  int run() override { return 0; }
  void post_to_main(std::function<void()>) override {}
  void deliver_to_page(std::int64_t, const std::string&) override {}
  void finish() override {}
  Result<std::filesystem::path> data_dir() override { return error("disk", "none"); }
  Result<std::filesystem::path> executable_path() override { return error("disk", "none"); }
  Status open_url(const std::string&) override { return ok_status(); }
  void restart() override {}
  void exit(int) override {}
  void save_dialog(const platform::SaveDialogOptions&,
                   std::function<void(std::optional<std::filesystem::path>)>) override {}
  Status notify(const std::string&, const std::string&) override { return ok_status(); }
};

// When the window closes, a command still running on a pool keeps using the managed states
// until it returns: the pools must be gone before the states are. (Under AddressSanitizer the
// reverse order is reported as a use after free of the set's nodes.)
TEST(AppHandle, CommandsRunningAtTheEndFinishAgainstLiveStates) {
  NoWindow platform;
  BuildConfig config;
  std::atomic<bool> still_listed{false};
  std::atomic<int> queued_ran{0};
  auto app = std::make_unique<AppHandle>(config, platform);
  for (TaskPool* pool : {&app->pool(), &app->serial()}) {
    std::promise<void> started;
    pool->spawn([&, pool_app = app.get()] {
      (void)pool_app->downloads().with([](std::set<std::string>& keys) { keys.insert("voices/fr.json"); });
      started.set_value();
      std::this_thread::sleep_for(150ms);
      auto listed = pool_app->downloads().with([](std::set<std::string>& keys) { return keys.count("voices/fr.json"); });
      still_listed = listed.ok() && listed.value() == 1;
    });
    started.get_future().wait();
  }
  for (int i = 0; i < 8; ++i) app->serial().spawn([&] { ++queued_ran; });
  app.reset();
  EXPECT_TRUE(still_listed);
  EXPECT_EQ(queued_ran, 0);
}

}  // namespace
}  // namespace kalemba
