// The Windows window's parts that run without a WebView2 runtime: one instance per data folder
// (a second start shows the first and ends), the launch failure when the runtime is missing,
// and the notification texts. The window and its view themselves need the runtime, which Wine
// does not have.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "instance_lock.h"
#include "platform/data_folder.h"
#include "platform/windows/instance_window.h"
#include "platform/windows/notification_area.h"
#include "platform/windows/webview2_runtime.h"

namespace kalemba::platform {
namespace {

std::filesystem::path this_folder() {
  wchar_t path[MAX_PATH * 4];
  DWORD n = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
  return std::filesystem::path(std::wstring(path, n)).parent_path();
}

struct Ran {
  DWORD exit_code = 0;
  std::string errors;  // its error output
};

// Runs `program` with its error output in a file, serving this thread's windows meanwhile (the
// program may send one of them a message and wait for the answer).
Ran run_serving_messages(const std::filesystem::path& program) {
  const auto errors_file = std::filesystem::temp_directory_path() / (L"kalemba-errors-" + std::to_wstring(GetCurrentProcessId()));
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE errors = CreateFileW(errors_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdError = errors;
  startup.hStdOutput = errors;
  startup.hStdInput = nullptr;
  PROCESS_INFORMATION process{};
  std::wstring command = L"\"" + program.wstring() + L"\"";
  Ran ran;
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    ADD_FAILURE() << "cannot start " << program.string() << ": " << GetLastError();
    CloseHandle(errors);
    return ran;
  }
  CloseHandle(errors);
  CloseHandle(process.hThread);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 200, QS_ALLINPUT) != WAIT_OBJECT_0) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    if (std::chrono::steady_clock::now() > deadline) {
      TerminateProcess(process.hProcess, 99);
      ADD_FAILURE() << program.string() << " did not end";
      break;
    }
  }
  GetExitCodeProcess(process.hProcess, &ran.exit_code);
  CloseHandle(process.hProcess);
  std::ifstream in(errors_file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  ran.errors = text.str();
  in.close();
  std::filesystem::remove(errors_file);
  return ran;
}

// The program itself, started twice over: a second start while the data folder's instance runs
// asks it to show its window and ends at once with success, saying nothing; alone, it starts,
// finds no WebView2 runtime and ends with the launch failure.
TEST(WindowsInstance, ASecondStartShowsTheFirstAndEndsAloneWithoutARuntimeTheLaunchFails) {
  const auto program = this_folder() / L"kalemba.exe";
  if (!std::filesystem::exists(program)) GTEST_SKIP() << "kalemba.exe is not built beside the tests";
  auto folder = user_data_folder("be.meltrova.kalemba");
  ASSERT_TRUE(folder.ok()) << folder.error();
  std::filesystem::create_directories(folder.value());

  {
    auto lock = take_instance_lock(folder.value() / "instance.lock");
    ASSERT_TRUE(lock.ok()) << lock.error();
    ASSERT_EQ(lock.value().outcome, InstanceLock::Outcome::held);
    int shown = 0;
    InstanceWindow running(instance_window_name(folder.value()), [&shown] { ++shown; });
    ASSERT_TRUE(running.made());
    Ran second = run_serving_messages(program);
    EXPECT_EQ(second.exit_code, 0u);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(second.errors, "");
    release_instance_lock(lock.value().fd);
  }

  WebView2Runtime runtime;
  if (runtime.load(this_folder())) GTEST_SKIP() << "a WebView2 runtime is installed: the window would open";
  Ran alone = run_serving_messages(program);
  EXPECT_EQ(alone.exit_code, 1u);
  EXPECT_EQ(alone.errors.rfind("erreur au lancement de Kalemba: webview2: no WebView2 runtime is installed", 0), 0u)
      << alone.errors;
  EXPECT_NE(alone.errors.find("0x80070002"), std::string::npos) << alone.errors;
}

TEST(WindowsInstance, OnlyTheNamedInstanceAnswers) {
  const std::wstring name = instance_window_name(std::filesystem::temp_directory_path() / L"Zoë李-instance");
  EXPECT_FALSE(ask_instance_to_show(name));  // none runs yet
  int shown = 0;
  InstanceWindow running(name, [&shown] { ++shown; });
  EXPECT_TRUE(ask_instance_to_show(name));
  EXPECT_FALSE(ask_instance_to_show(instance_window_name(std::filesystem::temp_directory_path() / L"other")));
  EXPECT_EQ(shown, 1);
  // Letter case does not make another folder.
  EXPECT_EQ(name, instance_window_name(std::filesystem::temp_directory_path() / L"ZOË李-INSTANCE"));
}

TEST(WebView2Loader, AMissingLoaderIsALaunchFailureNamingIt) {
  const auto empty = std::filesystem::temp_directory_path() / (L"kalemba-no-loader-" + std::to_wstring(GetCurrentProcessId()));
  std::filesystem::create_directories(empty);
  WebView2Runtime runtime;
  auto loaded = runtime.load(empty);
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error().rfind("webview2: cannot load ", 0), 0u) << loaded.error();
  EXPECT_NE(loaded.error().find("WebView2Loader.dll"), std::string::npos) << loaded.error();
  std::filesystem::remove_all(empty);
}

TEST(Notifications, TextsAreCutToTheSystemsRoomNeverInsideACharacter) {
  const struct {
    std::wstring text;
    std::size_t room;
    std::wstring expected;
  } cases[] = {
      {L"Kalemba", 63, L"Kalemba"},
      {L"abcdef", 3, L"abc"},
      {L"ab\U0001F994", 3, L"ab"},    // the hedgehog is two UTF-16 units: not cut in half
      {L"ab\U0001F994", 4, L"ab\U0001F994"},
      {L"", 0, L""},
  };
  for (const auto& c : cases) EXPECT_EQ(cut_to(c.text, c.room), c.expected) << c.room;
}

}  // namespace
}  // namespace kalemba::platform
