/*
 * Lets a second start find the running instance and have it show itself. The running process owns
 * a message-only window whose class name is derived from the data folder; the second looks that
 * name up, sends a message and waits for a fixed answer. The callback runs on the thread that
 * created the window, which must therefore be handling messages.
 */
#include "instance_window.h"

#include "../../windows_text.h"

namespace kalemba::platform {

namespace {

constexpr UINT kShowYourself = WM_APP + 2;
constexpr LRESULT kShown = 0x4b41;  // what the instance answers, so that no other window passes for it

}  // namespace

std::wstring instance_window_name(const std::filesystem::path& data_folder) {
  const std::wstring object = folder_object_name(L"be.meltrova.kalemba-window-", data_folder);
  // Without a backslash, find gives npos, and npos + 1 wraps to 0, which keeps the whole name.
  return object.substr(object.find(L'\\') + 1);  // a class name has no session prefix
}

InstanceWindow::InstanceWindow(std::wstring name, std::function<void()> on_show)
    : name_(std::move(name)), on_show_(std::move(on_show)) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = name_.c_str();
  RegisterClassExW(&wc);
  // The window stores `this`, so the object must stay at its address while the window exists.
  window_ = CreateWindowExW(0, name_.c_str(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, this);
}

InstanceWindow::~InstanceWindow() {
  // The window goes first, because a class that still has a window cannot be unregistered.
  if (window_) DestroyWindow(window_);
  UnregisterClassW(name_.c_str(), GetModuleHandleW(nullptr));
}

LRESULT CALLBACK InstanceWindow::proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<InstanceWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self && msg == kShowYourself) {
    // An exception must not unwind into the system's message dispatch; the asker still gets its
    // answer.
    try {
      if (self->on_show_) self->on_show_();
    } catch (...) {
    }
    return kShown;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

bool ask_instance_to_show(const std::wstring& name) {
  HWND other = FindWindowExW(HWND_MESSAGE, nullptr, name.c_str(), nullptr);
  if (!other) return false;
  DWORD pid = 0;
  GetWindowThreadProcessId(other, &pid);
  // Granted before the message is sent, since the other process may try to come to the front while
  // handling it.
  AllowSetForegroundWindow(pid);
  DWORD_PTR answer = 0;
  return SendMessageTimeoutW(other, kShowYourself, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer) != 0 &&
         static_cast<LRESULT>(answer) == kShown;
}

}  // namespace kalemba::platform
