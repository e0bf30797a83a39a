// How a second start reaches the running instance of the same data folder: the instance keeps a
// message-only window whose class is named after that folder, and a second start finds it and
// asks it to show its window before ending.
#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>

namespace kalemba::platform {

// The window's class name for `data_folder` (letter case ignored, as the system ignores it).
std::wstring instance_window_name(const std::filesystem::path& data_folder);

class InstanceWindow {
 public:
  // `on_show` runs on the thread that made the window, from its message loop.
  InstanceWindow(std::wstring name, std::function<void()> on_show);
  ~InstanceWindow();
  InstanceWindow(const InstanceWindow&) = delete;
  InstanceWindow& operator=(const InstanceWindow&) = delete;
  bool made() const { return window_ != nullptr; }

 private:
  static LRESULT CALLBACK proc(HWND, UINT, WPARAM, LPARAM);
  std::wstring name_;
  std::function<void()> on_show_;
  HWND window_ = nullptr;
};

// Asks the instance that keeps the window `name` to show its window, letting it take the
// foreground; false when there is none or it does not answer within 5 s.
bool ask_instance_to_show(const std::wstring& name);

}  // namespace kalemba::platform
