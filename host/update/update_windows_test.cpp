// Updater tests that need Windows: the verified installer is kept in the data folder and started
// in its passive mode (a stand-in installer, built beside these tests, records how it was run).
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <thread>

#include "../app.h"
#include "../services.h"
#include "../windows_text.h"
#include "update_outcome.h"
#include "update_test.h"

namespace kalemba {
namespace {

namespace fs = std::filesystem;
using testing_support::UpdateFixture;

const char* kWindowsComment = "kalemba 1.0.1 windows-x86_64";

// The stand-in installer's bytes, from beside the test program.
std::string stand_in_installer() {
  wchar_t self[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  const fs::path path = fs::path(std::wstring(self, length)).parent_path() / "kalemba_stand_in_installer.exe";
  EXPECT_TRUE(fs::exists(path)) << path.string() << " is missing: build the target kalemba_stand_in_installer";
  return testing_support::read_file(path);
}

// The fixture as the program on Windows sets it up.
struct WindowsUpdate : UpdateFixture {
  fs::path installer = data / "updates" / "kalemba-1.0.1-windows-x86_64-setup.exe";
  WindowsUpdate() { config.target = "windows"; }
};

// Waits for the stand-in to record its run; empty when it did not within the time.
std::string recorded_run(const fs::path& installer, std::chrono::seconds within) {
  const fs::path record = installer.wstring() + L".ran";
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (std::chrono::steady_clock::now() < deadline) {
    if (fs::exists(record)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // written in one call, then closed
      return testing_support::read_file(record);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return {};
}

// A verified installer is kept in the data folder and started in its passive mode, by its
// quoted full path (the user's folder may hold blanks and letters beyond ASCII); the program is
// then told to end, and the next start will know which version was to be installed.
TEST(WindowsUpdater, StartsTheVerifiedInstallerFromTheDataFolder) {
  WindowsUpdate f;
  const std::string setup = stand_in_installer();
  ASSERT_FALSE(setup.empty());
  f.data = f.home.path() / "données de Zoë";
  f.installer = f.data / "updates" / "kalemba-1.0.1-windows-x86_64-setup.exe";
  f.server.put("setup.exe", setup);
  f.publish("1.0.1", f.server.url() + "/setup.exe", f.maker.sign(setup, kWindowsComment));
  Updater updater(f.config);
  ASSERT_TRUE(updater.check().ok());
  auto installed = updater.download_and_install(f.place());
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(installed.value(), AfterInstall::exit);

  EXPECT_EQ(recorded_run(f.installer, std::chrono::seconds(20)),
            "\"" + utf8_from_wide(f.installer.native()) + "\" /passive /launch");
  EXPECT_EQ(testing_support::read_file(f.installer), setup);
  EXPECT_EQ(testing_support::read_file(f.exe), "old executable");  // the installer replaces it, not the updater
  EXPECT_EQ(std::distance(fs::directory_iterator(f.exe.parent_path()), {}), 1);

  // The start after the installer: taken when the new version runs.
  EXPECT_EQ(settle_pending_update(f.data, "1.0.1"), UpdateOutcome::took);
}

// Nothing is started and nothing that could be run is left when the installer does not verify,
// and a verified file that is no program leaves no record of an install.
TEST(WindowsUpdater, AnInstallerThatDoesNotVerifyIsNeverStarted) {
  WindowsUpdate f;
  const std::string setup = stand_in_installer();
  ASSERT_FALSE(setup.empty());
  std::string tampered = setup;
  tampered[tampered.size() / 2] ^= 1;
  f.server.put("tampered.exe", tampered);
  f.publish("1.0.1", f.server.url() + "/tampered.exe", f.maker.sign(setup, kWindowsComment));
  Updater updater(f.config);
  ASSERT_TRUE(updater.check().ok());
  auto refused = updater.download_and_install(f.place());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().rfind("signature: ", 0), 0u) << refused.error();
  EXPECT_EQ(recorded_run(f.installer, std::chrono::seconds(2)), "");
  f.expect_untouched("tampered installer");

  // An installer left by an earlier attempt is removed before the next download, so that a
  // failed download never leaves an older one to be started.
  testing_support::write_file(f.installer, setup);
  ASSERT_FALSE(updater.download_and_install(f.place()).ok());
  f.expect_untouched("earlier installer");

  const std::string not_a_program = "not a program";
  f.server.put("text.exe", not_a_program);
  f.publish("1.0.1", f.server.url() + "/text.exe", f.maker.sign(not_a_program, kWindowsComment));
  ASSERT_TRUE(updater.check().ok());
  auto failed = updater.download_and_install(f.place());
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().rfind("update: the installer did not start: ", 0), 0u) << failed.error();
  EXPECT_FALSE(fs::exists(f.data / "updates" / "pending.json"));
  EXPECT_EQ(settle_pending_update(f.data, "1.0.0"), UpdateOutcome::none);
}

// A platform with no window that records what the services ask of it.
class RecordingPlatform final : public platform::Platform {
 public:
  RecordingPlatform(fs::path exe, fs::path data) : exe_(std::move(exe)), data_(std::move(data)) {}
  Result<bool> become_only_instance() override { return true; }
  Status open_window(const platform::WindowSpec&, platform::Hooks) override { return ok_status(); }
  int run() override { return 0; }
  void post_to_main(std::function<void()> job) override { job(); }
  void deliver_to_page(std::int64_t, const std::string&) override {}
  void finish() override {}
  Result<fs::path> data_dir() override { return data_; }
  Result<fs::path> executable_path() override { return exe_; }
  Status open_url(const std::string&) override { return ok_status(); }
  void restart() override { asked.push_back("restart"); }
  void exit(int code) override { asked.push_back("exit " + std::to_string(code)); }
  void save_dialog(const platform::SaveDialogOptions&, std::function<void(std::optional<fs::path>)>) override {}
  Status notify(const std::string&, const std::string&) override { return ok_status(); }
  std::vector<std::string> asked;

 private:
  fs::path exe_, data_;
};

// Through the services, as the front end calls them: the check reports that the last attempt
// at this version did not take; once the installer has started the program ends, and a restart
// asked after that only ends it (it would start the old version while the installer works).
TEST(WindowsUpdater, TheServicesEndTheProgramOnceTheInstallerRuns) {
  WindowsUpdate f;
  const std::string setup = stand_in_installer();
  ASSERT_FALSE(setup.empty());
  f.server.put("setup.exe", setup);
  f.publish("1.0.1", f.server.url() + "/setup.exe", f.maker.sign(setup, kWindowsComment));
  ASSERT_TRUE(record_pending_update(f.data, "1.0.1", "1.0.0").ok());
  ASSERT_EQ(settle_pending_update(f.data, "1.0.0"), UpdateOutcome::failed);

  RecordingPlatform platform(f.exe, f.data);
  BuildConfig config;
  config.identity = {"Kalemba", "be.meltrova.kalemba", "1.0.0"};
  config.server_url = f.server.url();
  config.update_public_key = f.maker.public_key_setting;
  AppHandle app(config, platform);
  auto inline_job = [](std::function<void()> job) { job(); };
  Bridge services(Dispatcher{inline_job, inline_job, [](std::int64_t, const std::string&) {}, inline_job});
  SavePaths save_paths;
  register_services(services, app, save_paths);
  auto call = [&](std::string_view name) {
    std::optional<Reply> answer;
    services.handle(name, "{}", [&](Reply r) { answer = std::move(r); });
    EXPECT_TRUE(answer.has_value()) << name;
    return answer.value_or(Reply{});
  };

  const Reply checked = call("updater.check");
  ASSERT_FALSE(checked.rejected()) << checked.body;
  const auto answer = nlohmann::json::parse(checked.body);
  EXPECT_EQ(answer["version"], "1.0.1");
  EXPECT_EQ(answer["install"], "replace");
  EXPECT_EQ(answer["failed"], (nlohmann::json{{"version", "1.0.1"},
                                               {"detail", "update: version 1.0.1 was not installed; version 1.0.0 still runs"}}));
  EXPECT_TRUE(platform.asked.empty());

  const Reply installed = call("updater.download_and_install");
  ASSERT_FALSE(installed.rejected()) << installed.body;
  EXPECT_EQ(platform.asked, std::vector<std::string>{"exit 0"});
  EXPECT_FALSE(recorded_run(f.installer, std::chrono::seconds(20)).empty());
  ASSERT_FALSE(call("process.restart").rejected());
  EXPECT_EQ(platform.asked, (std::vector<std::string>{"exit 0", "exit 0"}));
}

}  // namespace
}  // namespace kalemba
