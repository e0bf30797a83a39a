// The system's microphone on Linux: PulseAudio through RtAudio, on a sound server it starts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "capture.h"
#include "pulse_sources.h"

extern char** environ;

namespace kalemba {
namespace {

bool holds_recording(RecordingState& state) {
  auto held = state.with([](std::optional<ActiveRecording>& r) { return r.has_value(); });
  return held.ok() && held.value();
}

// A PulseAudio daemon with its socket in a folder of its own and, to begin with, nothing but a
// null sink: the monitor of that output is the only source, and it is no microphone. The test
// process talks to it (and only to it) through PULSE_SERVER while it runs.
class SoundServer {
 public:
  SoundServer() {
    dir_ = std::filesystem::temp_directory_path() / ("kalemba-pulse-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    address_ = "unix:" + (dir_ / "native").string();
    std::ofstream(dir_ / "server.pa") << "load-module module-native-protocol-unix auth-anonymous=1 socket="
                                      << (dir_ / "native").string() << "\n"
                                      << "load-module module-null-sink sink_name=speakers\n";

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("PULSE_RUNTIME_PATH=" + dir_.string());
    env.push_back("PULSE_STATE_PATH=" + dir_.string());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string script = (dir_ / "server.pa").string(), log = (dir_ / "server.log").string();
    std::vector<std::string> args = {"pulseaudio", "-n", "-F", script, "--daemonize=no", "--exit-idle-time=-1",
                                     "--use-pid-file=no", "--log-target=stderr"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    if (posix_spawnp(&pid_, "pulseaudio", &files, nullptr, argv.data(), envp.data()) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&files);

    if (const char* previous = std::getenv("PULSE_SERVER")) previous_ = previous;
    ::setenv("PULSE_SERVER", address_.c_str(), 1);
    // Up once it answers a listing.
    for (int i = 0; pid_ && i < 100 && !ready_; ++i) {
      ready_ = find_capture_sources(std::chrono::milliseconds(500)) != CaptureSources::unknown;
      if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;
  ~SoundServer() {
    if (previous_) {
      ::setenv("PULSE_SERVER", previous_->c_str(), 1);
    } else {
      ::unsetenv("PULSE_SERVER");
    }
    if (pid_) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    std::filesystem::remove_all(dir_);
  }

  bool ready() const { return ready_; }
  std::string log() const {
    std::ifstream in(dir_ / "server.log");
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  // Runs pactl against this server; true when it succeeded.
  bool pactl(const std::string& arguments) const {
    const std::string command = "pactl -s '" + address_ + "' " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
  }
  // An address where no server listens.
  std::string nowhere() const { return "unix:" + (dir_ / "nobody-here").string(); }

 private:
  std::filesystem::path dir_;
  std::string address_;
  std::optional<std::string> previous_;
  pid_t pid_ = 0;
  bool ready_ = false;
};

bool installed(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(SystemMicrophone, OnlyAMonitorIsNoMicrophoneAndARealSourceRecords) {
  if (!installed("pulseaudio") || !installed("pactl")) GTEST_SKIP() << "PulseAudio (pulseaudio, pactl) is not installed";
  SoundServer server;
  ASSERT_TRUE(server.ready()) << server.log();
  auto system_audio = make_system_audio_layer();

  // Outputs only: the default source is the null sink's monitor.
  EXPECT_EQ(find_capture_sources(), CaptureSources::none);
  RecordingState state;
  Status started = start_recording(state, system_audio);
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), "no_mic");
  EXPECT_FALSE(holds_recording(state));

  // A capture source of its own (a null source delivers silence) is a microphone.
  ASSERT_TRUE(server.pactl("load-module module-null-source source_name=microphone"));
  ASSERT_TRUE(server.pactl("set-default-source microphone"));
  EXPECT_EQ(find_capture_sources(), CaptureSources::present);
  started = start_recording(state, system_audio);
  ASSERT_TRUE(started.ok()) << started.error();
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  auto samples = finish_recording(state);
  ASSERT_TRUE(samples.ok()) << samples.error();
  EXPECT_GE(samples.value().size(), 16000u / 4);
  for (float s : samples.value()) ASSERT_EQ(s, 0.0f);
}

TEST(SystemMicrophone, WithoutASoundServerTheProbeCannotTell) {
  const char* previous = std::getenv("PULSE_SERVER");
  const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
  const auto nowhere = std::filesystem::temp_directory_path() / ("kalemba-no-pulse-" + std::to_string(::getpid()));
  ::setenv("PULSE_SERVER", ("unix:" + nowhere.string()).c_str(), 1);

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(find_capture_sources(std::chrono::milliseconds(1000)), CaptureSources::unknown);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  // (The audio layer then leaves the answer to RtAudio, as before.)

  if (saved) {
    ::setenv("PULSE_SERVER", saved->c_str(), 1);
  } else {
    ::unsetenv("PULSE_SERVER");
  }
}

}  // namespace
}  // namespace kalemba
