// The Windows backend: a Win32 window holding a WebView2 view. The view's requests for the two
// local names (the page and the bridge) are intercepted and routed by web_routes.h, as the
// Linux backend routes its schemes; this file only translates between WebView2 and the router.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "../../instance_lock.h"
#include "../../windows_text.h"
#include "../data_folder.h"
#include "../injected_script.h"
#include "../platform.h"
#include "../web_routes.h"
#include "com_handler.h"
#include "instance_window.h"
#include "notification_area.h"
#include "webview2_runtime.h"

namespace kalemba::platform {
namespace {

using Microsoft::WRL::ComPtr;

const WebOrigins& kOrigins = kWindowsOrigins;
constexpr UINT kRunJobs = WM_APP + 1;      // to the job window: run the posted jobs
constexpr UINT_PTR kCloseTimer = 1;
constexpr UINT kCloseWaitMs = 1000;  // how long a closing window waits for the page's writes

// An answer's body as the view takes it.
ComPtr<IStream> stream_of(const std::string& bytes) {
  // SHCreateMemStream copies the bytes, so `bytes` may go before the stream does; Attach takes
  // over the one reference it returns.
  ComPtr<IStream> stream;
  stream.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size())));
  return stream;
}

// Reads until a short or empty read or a failure. Each chunk is appended before the result is
// judged, because the last read can deliver bytes together with S_FALSE: 20000 bytes can come as
// 16384 and then 3616. A null stream gives an empty string.
std::string read_stream(IStream* stream) {
  std::string out;
  if (!stream) return out;
  char buffer[16384];
  for (;;) {
    ULONG read = 0;
    HRESULT hr = stream->Read(buffer, sizeof buffer, &read);
    out.append(buffer, read);
    if (FAILED(hr) || hr == S_FALSE || read == 0) break;
  }
  return out;
}

// Joins the headers into the CRLF-separated block the view expects, with `extra` last.
// Content-Type comes from `mime` alone: an entry of that exact spelling in r.headers is left out,
// so the header is not sent twice.
std::wstring header_block(const SchemeResponse& r, const std::vector<std::pair<std::string, std::string>>& extra) {
  std::string block;
  if (!r.mime.empty()) block += "Content-Type: " + r.mime + "\r\n";
  for (const auto& [name, value] : r.headers)
    if (name != "Content-Type") block += name + ": " + value + "\r\n";
  for (const auto& [name, value] : extra) block += name + ": " + value + "\r\n";
  return wide_from_utf8(block);
}

std::wstring reason_of(int status) {
  switch (status) {
    case 200: return L"OK";
    case 204: return L"No Content";
    case 403: return L"Forbidden";
    case 404: return L"Not Found";
    case 405: return L"Method Not Allowed";
    default: return status < 400 ? L"OK" : L"Error";
  }
}

// Converts a string the view allocated and frees it, so the caller must not use `text` afterwards.
// Null becomes an empty string.
std::string wide_to_utf8_owned(LPWSTR text) {
  if (!text) return {};
  std::string out = utf8_from_wide(text);
  CoTaskMemFree(text);
  return out;
}

// The windows and the view belong to the main thread, the one that called start(). post_to_main()
// takes jobs from other threads, and exit(), restart(), deliver_to_page() and save_dialog() reach
// the window or the view only through it. start() comes first and open_window() before run();
// finish() acts on the request that restart() left behind.
class Win32Platform final : public Platform {
 public:
  Win32Platform(Identity identity, std::filesystem::path executable, HINSTANCE instance)
      : identity_(std::move(identity)), executable_(std::move(executable)), instance_(instance) {}
  ~Win32Platform() override;

  Status start();
  Result<bool> become_only_instance() override;
  Status open_window(const WindowSpec& spec, Hooks hooks) override;
  int run() override;
  void post_to_main(std::function<void()> job) override;
  void deliver_to_page(std::int64_t channel, const std::string& json_message) override;
  void finish() override;
  Result<std::filesystem::path> data_dir() override;
  Result<std::filesystem::path> executable_path() override;
  Status open_url(const std::string& url) override;
  void restart() override;
  void exit(int code) override;
  void save_dialog(const SaveDialogOptions& options,
                   std::function<void(std::optional<std::filesystem::path>)> done) override;
  Status notify(const std::string& title, const std::string& body) override;

 private:
  static LRESULT CALLBACK window_proc(HWND, UINT, WPARAM, LPARAM);
  static LRESULT CALLBACK jobs_proc(HWND, UINT, WPARAM, LPARAM);
  LRESULT on_message(HWND, UINT, WPARAM, LPARAM);
  void run_jobs();
  Status create_view(const WindowSpec& spec);
  void configure_view();
  void on_request(ICoreWebView2WebResourceRequestedEventArgs* args);
  void respond(ICoreWebView2WebResourceRequestedEventArgs* args, const SchemeResponse& r,
               const std::vector<std::pair<std::string, std::string>>& extra = {});
  bool showing_our_page() const;
  void close_window();
  void end_close();
  void bring_to_front();
  void size_view();

  Identity identity_;
  std::filesystem::path executable_;  // read once at start, before an update can replace it
  HINSTANCE instance_;
  Hooks hooks_;
  WindowSpec spec_;
  HWND window_ = nullptr;
  HWND jobs_window_ = nullptr;      // message-only: runs posted jobs on the main thread
  std::unique_ptr<InstanceWindow> instance_window_;  // found by a second start of the same data folder
  HBRUSH background_ = nullptr;
  WebView2Runtime runtime_;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;
  std::unique_ptr<NotificationArea> notifications_;
  std::mutex jobs_mutex_;
  std::deque<std::function<void()>> jobs_;
  bool loop_running_ = true;  // guarded by jobs_mutex_
  std::atomic<int> exit_code_{0};  // exit() may come from a task of the pool
  std::atomic<bool> restart_requested_{false};
  // Set once by close_window(); until then the page's message about its writes is ignored, and
  // afterwards a further close request does nothing.
  bool closing_ = false;
  bool com_ready_ = false;
  InstanceLock::Handle lock_ = InstanceLock::kNoHandle;
};

// Must run on the main thread, as only the thread that made a window can destroy it. The view's
// interfaces are released by hand because members are destroyed after this body, which would be
// after CoUninitialize. The notification icon goes ahead of DestroyWindow because it is registered
// with that handle, and the brush goes after the window that paints with it.
Win32Platform::~Win32Platform() {
  notifications_.reset();
  view_.Reset();
  controller_.Reset();
  environment_.Reset();
  if (window_) DestroyWindow(window_);
  if (jobs_window_) DestroyWindow(jobs_window_);
  instance_window_.reset();
  if (background_) DeleteObject(background_);
  release_instance_lock(lock_);
  if (com_ready_) CoUninitialize();
}

Status Win32Platform::start() {
  // WebView2 needs a single-threaded apartment whose thread runs a message loop. S_FALSE, meaning
  // COM was already initialised on this thread, passes as success and still needs its own
  // CoUninitialize.
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  if (FAILED(hr)) return error("com", hresult_text(hr));
  com_ready_ = true;
  // The taskbar groups the window, and the system attributes its notifications, under the
  // program's identifier.
  SetCurrentProcessExplicitAppUserModelID(wide_from_utf8(identity_.identifier).c_str());

  WNDCLASSEXW jobs{};
  jobs.cbSize = sizeof jobs;
  jobs.lpfnWndProc = jobs_proc;
  jobs.hInstance = instance_;
  jobs.lpszClassName = L"be.meltrova.kalemba-jobs";
  RegisterClassExW(&jobs);
  // `this` travels as the creation parameter, and jobs_proc() stores it at WM_NCCREATE. The window
  // is separate from the main one so that jobs can be posted before open_window() and do not
  // depend on the main window's life.
  jobs_window_ = CreateWindowExW(0, jobs.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance_, this);
  if (!jobs_window_) return error("window", system_message(GetLastError()));
  return ok_status();
}

Result<std::filesystem::path> Win32Platform::data_dir() {
  auto found = user_data_folder(identity_.identifier);  // roaming application data
  if (!found) return std::move(found).take_error();
  std::filesystem::path dir = std::move(found).value();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return error("disk", ec.message());
  return dir;
}

Result<std::filesystem::path> Win32Platform::executable_path() {
  if (executable_.empty()) return error("disk", "the executable's path is unknown");
  return executable_;
}

// Gives true when this process now holds the lock, false when another instance has it, and an
// error when the lock could not be tried. The lock and the window name come from the same data
// folder, so both starts look in the same place.
Result<bool> Win32Platform::become_only_instance() {
  auto data = data_dir();
  if (!data) return std::move(data).take_error();
  auto lock = take_instance_lock(data.value() / "instance.lock");
  if (!lock) return std::move(lock).take_error();
  const std::wstring name = instance_window_name(data.value());
  if (lock.value().outcome == InstanceLock::Outcome::held_by_another) {
    // The running instance shows its window instead; if it is still starting or does not
    // answer, this start says why it ends.
    if (!ask_instance_to_show(name)) std::fprintf(stderr, "Kalemba: %s\n", lock.value().message.c_str());
    return false;
  }
  lock_ = lock.value().fd;
  // Made only by the holder of the lock. If the callback comes while there is no main window,
  // bring_to_front() does nothing.
  instance_window_ = std::make_unique<InstanceWindow>(name, [this] { bring_to_front(); });
  return true;
}

void Win32Platform::bring_to_front() {
  if (!window_) return;
  // Only for a minimised window: SW_RESTORE would also take a maximised one back to its normal
  // size.
  if (IsIconic(window_)) ShowWindow(window_, SW_RESTORE);
  SetForegroundWindow(window_);
}

Status Win32Platform::open_window(const WindowSpec& spec, Hooks hooks) {
  hooks_ = std::move(hooks);
  spec_ = spec;
  // No runtime, no window: the launch fails before anything is shown.
  if (auto found = runtime_.load(executable_.parent_path()); !found) return found;

  const COLORREF colour = RGB((spec.background >> 16) & 0xff, (spec.background >> 8) & 0xff, spec.background & 0xff);
  background_ = CreateSolidBrush(colour);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = window_proc;
  wc.hInstance = instance_;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = background_;  // dark from the first frame, until the page paints
  wc.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(1));
  wc.lpszClassName = L"be.meltrova.kalemba-main";
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return error("window", system_message(GetLastError()));

  // The inner size in logical pixels, at the scale of the screen the window opens on, centred
  // on that screen's work area.
  POINT origin{0, 0};
  HMONITOR monitor = MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(monitor, &info);
  const UINT dpi = GetDpiForSystem();
  const DWORD style = WS_OVERLAPPEDWINDOW;
  // 96 dpi is a scale of 100%. At 144 dpi a width of 1000 becomes MulDiv(1000, 144, 96) = 1500
  // physical pixels. The adjustment then adds title bar and borders, which moves left and top
  // below zero; hence the subtractions.
  RECT frame{0, 0, MulDiv(spec.width, dpi, 96), MulDiv(spec.height, dpi, 96)};
  AdjustWindowRectExForDpi(&frame, style, FALSE, 0, dpi);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  const RECT& work = info.rcWork;
  int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
  if (spec.centred) {
    // Half of the space left over, but not below zero: on a work area 1920 wide, a frame of 1520
    // starts 200 from its left edge, and a frame wider than the area starts at the edge itself.
    x = work.left + std::max(0L, (work.right - work.left - width) / 2);
    y = work.top + std::max(0L, (work.bottom - work.top - height) / 2);
  }
  window_ = CreateWindowExW(0, wc.lpszClassName, wide_from_utf8(spec.title).c_str(), style, x, y, width, height,
                            nullptr, nullptr, instance_, this);
  if (!window_) return error("window", system_message(GetLastError()));
  ShowWindow(window_, SW_SHOWNORMAL);
  UpdateWindow(window_);
  return create_view(spec);
}

// Creates the environment and the view, waiting for both in a message loop of its own: a
// runtime that cannot start is a launch failure, reported before the program's loop runs.
Status Win32Platform::create_view(const WindowSpec& spec) {
  auto data = data_dir();
  if (!data) return std::move(data).take_error();
  // The view's own data (local storage included) lives in the application's data folder.
  const std::wstring user_data = (data.value() / "webview2").wstring();
  char colour[16];
  std::snprintf(colour, sizeof colour, "FF%06X", static_cast<unsigned>(spec.background & 0xffffff));
  // Colours the view from its creation on, before configure_view() can set the same colour on the
  // controller, so it must be in place before the view is created. The value is alpha and then
  // RGB: 0x102030 gives FF102030.
  SetEnvironmentVariableW(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR", wide_from_utf8(colour).c_str());

  // Empty while the start is in progress. The callbacks run on this thread, from the loop below,
  // and the value they store is what ends it.
  std::optional<Status> outcome;
  // Games read words aloud by themselves (a new question, a checked answer): clips may play
  // without a click.
  ComPtr<ICoreWebView2EnvironmentOptions> options;
  options.Attach(new EnvironmentOptions(L"--autoplay-policy=no-user-gesture-required", L"86.0.616.0"));
  auto* on_environment = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                                      ICoreWebView2Environment*>(
      [this, &outcome](HRESULT hr, ICoreWebView2Environment* environment) -> HRESULT {
        if (FAILED(hr) || !environment) {
          outcome = error("webview2", "the web view cannot start: " + hresult_text(hr));
          return S_OK;
        }
        environment_ = environment;
        auto* on_controller = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                           IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                                           ICoreWebView2Controller*>(
            [this, &outcome](HRESULT hr, ICoreWebView2Controller* controller) -> HRESULT {
              if (FAILED(hr) || !controller) {
                outcome = error("webview2", "the web view cannot start: " + hresult_text(hr));
                return S_OK;
              }
              controller_ = controller;
              controller_->get_CoreWebView2(&view_);
              configure_view();
              outcome = ok_status();
              return S_OK;
            });
        HRESULT started = environment->CreateCoreWebView2Controller(window_, on_controller);
        on_controller->Release();
        // A call refused at once is not reported to on_controller, so the outcome is set here;
        // otherwise the loop below would go on waiting for it.
        if (FAILED(started)) outcome = error("webview2", "the web view cannot start: " + hresult_text(started));
        return S_OK;
      });
  HRESULT hr = runtime_.create_environment(user_data.c_str(), options.Get(), on_environment);
  // The call took its own reference to the handler, and this gives back the one from its creation.
  // The same pairing goes with the other make_handler calls here.
  on_environment->Release();
  if (FAILED(hr)) return error("webview2", "the web view cannot start: " + hresult_text(hr));
  MSG msg;
  // The thread's other messages are served here too, not only the view's. If the user closes the
  // window now, WM_CLOSE leads through close_window() and end_close() to WM_DESTROY, whose
  // PostQuitMessage makes GetMessageW return 0; the loop then ends with no outcome.
  while (!outcome && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (!outcome) return error("webview2", "the window was closed while the web view started");
  return std::move(*outcome);
}

// Called when the controller has just been made and view_ is set. Settings, filters and handlers
// are put in place before the first Navigate, so that they already apply to the first page.
void Win32Platform::configure_view() {
  ComPtr<ICoreWebView2Settings> settings;
  if (SUCCEEDED(view_->get_Settings(&settings))) {
    settings->put_AreDevToolsEnabled(FALSE);
    settings->put_IsStatusBarEnabled(FALSE);
    settings->put_AreHostObjectsAllowed(FALSE);
    settings->put_IsWebMessageEnabled(TRUE);  // the page says so when its writes are done
    // Newer settings sit behind versioned interfaces that an older runtime may not have. Where the
    // query fails, the setting is left out and the start goes on.
    ComPtr<ICoreWebView2Settings3> keys;
    // Reload, find, print, the developer tools: none of the browser's keys; editing keys stay.
    if (SUCCEEDED(settings->QueryInterface(IID_ICoreWebView2Settings3, reinterpret_cast<void**>(keys.GetAddressOf())))) keys->put_AreBrowserAcceleratorKeysEnabled(FALSE);
  }
  ComPtr<ICoreWebView2Controller2> controller2;
  if (SUCCEEDED(controller_->QueryInterface(IID_ICoreWebView2Controller2, reinterpret_cast<void**>(controller2.GetAddressOf())))) {
    COREWEBVIEW2_COLOR colour{255, static_cast<BYTE>((spec_.background >> 16) & 0xff),
                              static_cast<BYTE>((spec_.background >> 8) & 0xff), static_cast<BYTE>(spec_.background & 0xff)};
    controller2->put_DefaultBackgroundColor(colour);
  }
  size_view();

  EventRegistrationToken token;
  // The event below fires only for addresses that match a filter, so both local names need one.
  // Without it the view would look for the name on the network.
  for (auto origin : {kOrigins.page, kOrigins.ipc}) {
    const std::wstring filter = wide_from_utf8(std::string(origin) + "/*");
    view_->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  }
  auto* requests = make_handler<ICoreWebView2WebResourceRequestedEventHandler,
                                IID_ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                                ICoreWebView2WebResourceRequestedEventArgs*>(
      [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
        on_request(args);
        return S_OK;
      });
  view_->add_WebResourceRequested(requests, &token);
  requests->Release();

  // The window shows the embedded front end and nothing else; a page of the maker's web site
  // opens in the browser.
  auto* navigation = make_handler<ICoreWebView2NavigationStartingEventHandler,
                                  IID_ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                                  ICoreWebView2NavigationStartingEventArgs*>(
      [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
        LPWSTR uri = nullptr;
        args->get_Uri(&uri);
        const std::string url = wide_to_utf8_owned(uri);
        // Stay lets the view load the address. Anything else is cancelled, and OpenOutside is also
        // handed to the system to open; an address that is neither is dropped.
        Navigation where = navigation_decision(kOrigins, url, hooks_.site_host);
        if (where != Navigation::Stay) args->put_Cancel(TRUE);
        if (where == Navigation::OpenOutside) (void)open_url(url);
        return S_OK;
      });
  view_->add_NavigationStarting(navigation, &token);
  navigation->Release();
  auto* new_window = make_handler<ICoreWebView2NewWindowRequestedEventHandler,
                                  IID_ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                                  ICoreWebView2NewWindowRequestedEventArgs*>(
      [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
        args->put_Handled(TRUE);  // no second window, ever
        LPWSTR uri = nullptr;
        args->get_Uri(&uri);
        const std::string url = wide_to_utf8_owned(uri);
        if (navigation_decision(kOrigins, url, hooks_.site_host) == Navigation::OpenOutside) (void)open_url(url);
        return S_OK;
      });
  view_->add_NewWindowRequested(new_window, &token);
  new_window->Release();

  // Keep the menu where it helps (copy and paste in text fields), hide page actions elsewhere.
  ComPtr<ICoreWebView2_11> view11;
  if (SUCCEEDED(view_->QueryInterface(IID_ICoreWebView2_11, reinterpret_cast<void**>(view11.GetAddressOf())))) {
    auto* menu = make_handler<ICoreWebView2ContextMenuRequestedEventHandler,
                              IID_ICoreWebView2ContextMenuRequestedEventHandler, ICoreWebView2*,
                              ICoreWebView2ContextMenuRequestedEventArgs*>(
        [](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) -> HRESULT {
          ComPtr<ICoreWebView2ContextMenuTarget> target;
          BOOL editable = FALSE, selection = FALSE;
          if (SUCCEEDED(args->get_ContextMenuTarget(&target))) {
            target->get_IsEditable(&editable);
            target->get_HasSelection(&selection);
          }
          if (!editable && !selection) args->put_Handled(TRUE);
          return S_OK;
        });
    view11->add_ContextMenuRequested(menu, &token);
    menu->Release();
  } else if (settings) {
    settings->put_AreDefaultContextMenusEnabled(FALSE);
  }

  auto* messages = make_handler<ICoreWebView2WebMessageReceivedEventHandler,
                                IID_ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                                ICoreWebView2WebMessageReceivedEventArgs*>(
      [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
        LPWSTR text = nullptr;
        // The answer to the script that close_window() runs. The text is converted before closing_
        // is tested, so the string is freed either way.
        if (SUCCEEDED(args->TryGetWebMessageAsString(&text)) && wide_to_utf8_owned(text) == "kalemba:written" &&
            closing_)
          end_close();
        return S_OK;
      });
  view_->add_WebMessageReceived(messages, &token);
  messages->Release();

  // The learner data's start script first, then the bridge; both only in the program's page.
  // The page is opened once both are in place.
  auto only_ours = [](const std::string& script) {
    // The line break before the closing brace matters: a script that ends in a // comment would
    // otherwise swallow the brace.
    return "if (location.origin === '" + std::string(kOrigins.page) + "') {\n" + script + "\n}";
  };
  auto scripts = std::make_shared<std::vector<std::wstring>>();
  if (!hooks_.start_script.empty()) scripts->push_back(wide_from_utf8(only_ours(hooks_.start_script)));
  scripts->push_back(wide_from_utf8(only_ours(injected_script(kOrigins.ipc))));
  const std::wstring start = wide_from_utf8(page_address(kOrigins, spec_.start_path));
  // Adds the scripts one after another, each step started by the completion of the one before,
  // then opens the page. With a start script, step 0 adds it, step 1 adds the bridge, and step 2,
  // equal to the size, navigates; without one the bridge is step 0. A page opened earlier could
  // run without its bridge, as these scripts apply only to documents created after they were
  // added.
  auto add_next = std::make_shared<std::function<void(std::size_t)>>();
  *add_next = [this, scripts, start, add_next](std::size_t i) {
    if (!view_) return;
    if (i == scripts->size()) {
      view_->Navigate(start.c_str());
      return;
    }
    auto* added = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                               IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT,
                               LPCWSTR>([add_next, i](HRESULT, LPCWSTR) -> HRESULT {
      (*add_next)(i + 1);
      return S_OK;
    });
    view_->AddScriptToExecuteOnDocumentCreated((*scripts)[i].c_str(), added);
    added->Release();
  };
  (*add_next)(0);
  controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

bool Win32Platform::showing_our_page() const {
  if (!view_) return false;
  LPWSTR source = nullptr;
  view_->get_Source(&source);
  return navigation_decision(kOrigins, wide_to_utf8_owned(source), "") == Navigation::Stay;
}

void Win32Platform::respond(ICoreWebView2WebResourceRequestedEventArgs* args, const SchemeResponse& r,
                            const std::vector<std::pair<std::string, std::string>>& extra) {
  if (!environment_) return;
  ComPtr<ICoreWebView2WebResourceResponse> response;
  ComPtr<IStream> body = stream_of(r.body);
  if (SUCCEEDED(environment_->CreateWebResourceResponse(body.Get(), r.status, reason_of(r.status).c_str(),
                                                        header_block(r, extra).c_str(), &response)))
    args->put_Response(response.Get());
}

// A file of the embedded front end, a bridge call, or the router's own answer. Bridge calls
// are answered later, on the main thread, through the request's deferral: the reply is the
// same HTTP answer as on Linux, raw bytes included, so the page's script is the same.
void Win32Platform::on_request(ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(&request))) return;
  LPWSTR uri = nullptr, method = nullptr;
  request->get_Uri(&uri);
  request->get_Method(&method);
  const std::string url = wide_to_utf8_owned(uri), verb = wide_to_utf8_owned(method);
  std::optional<std::string> origin;
  ComPtr<ICoreWebView2HttpRequestHeaders> headers;
  if (SUCCEEDED(request->get_Headers(&headers))) {
    BOOL has = FALSE;
    LPWSTR value = nullptr;
    if (SUCCEEDED(headers->Contains(L"Origin", &has)) && has && SUCCEEDED(headers->GetHeader(L"Origin", &value)))
      origin = wide_to_utf8_owned(value);
  }
  Routed routed = route_request(kOrigins, WebRequest{verb, url, origin, showing_our_page()});
  switch (routed.kind) {
    case Routed::Kind::Answer:
      return respond(args, routed.answer);
    case Routed::Kind::Asset: {
      // The answer that goes out when there is no serve_asset hook or when it throws; an exception
      // must not pass through the COM callback.
      SchemeResponse response{500, "text/plain; charset=utf-8", "internal error", {}};
      try {
        if (hooks_.serve_asset) response = hooks_.serve_asset(routed.target);
      } catch (...) {
      }
      return respond(args, response);
    }
    case Routed::Kind::Call:
      break;
  }
  ComPtr<IStream> content;
  request->get_Content(&content);
  const std::string body = read_stream(content.Get());
  // Once the deferral is taken, the view holds the request open until Complete(), so the paths
  // after it have to end in reply.
  ComPtr<ICoreWebView2Deferral> deferral;
  if (FAILED(args->GetDeferral(&deferral))) return;
  // Answered exactly once: by the bridge, or here when the bridge throws before it answered.
  ComPtr<ICoreWebView2WebResourceRequestedEventArgs> held(args);
  auto answered = std::make_shared<bool>(false);
  // Copies of this closure share `answered` and keep the event arguments and the deferral alive
  // after the handler has returned. If the view has gone meanwhile there is nothing to answer, but
  // the deferral is still completed.
  auto reply = [this, held, deferral, answered](SchemeResponse response) {
    if (*answered) return;
    *answered = true;
    if (view_) respond(held.Get(), response, bridge_headers(kOrigins));
    deferral->Complete();
  };
  try {
    // hooks_ is emptied when run() ends; the throw turns a late call into the 500 answer below.
    if (!hooks_.ipc) throw std::runtime_error("the application has ended");
    hooks_.ipc(routed.target, body, reply);
  } catch (...) {
    reply(SchemeResponse{500, "application/json", "\"internal\"", {}});
  }
}

void Win32Platform::size_view() {
  if (!controller_ || !window_) return;
  RECT bounds;
  GetClientRect(window_, &bounds);
  controller_->put_Bounds(bounds);
}

// The page may hold writes back (its journal's changes on their way to the disk): it is asked
// to finish them, and the window goes when it has, or after a short wait.
void Win32Platform::close_window() {
  if (!window_ || closing_) return;
  closing_ = true;
  if (!view_) return end_close();
  // ExecuteScript does not wait for the promise, so the script reports the end of flush() with a
  // message, which the handler in configure_view() passes to end_close(). A page without the
  // storage object reports at once.
  view_->ExecuteScript(
      L"(async () => { const s = window.__KALEMBA_STORAGE__; if (s) await s.flush(); "
      L"window.chrome.webview.postMessage('kalemba:written'); })()",
      nullptr);
  // Covers a page that is stuck or never reports: after 1000 ms WM_TIMER calls end_close() without
  // its answer.
  SetTimer(window_, kCloseTimer, kCloseWaitMs, nullptr);
}

void Win32Platform::end_close() {
  // Reached from the page's message, the timer, exit() or close_window(), and more than one can
  // come for the same window. The first destroys it, and WM_DESTROY clears window_ within that
  // call, so the rest stop here.
  if (!window_) return;
  KillTimer(window_, kCloseTimer);
  if (controller_) controller_->Close();
  view_.Reset();
  controller_.Reset();
  DestroyWindow(window_);
}

LRESULT CALLBACK Win32Platform::window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // WM_NCCREATE brings the object's pointer. Messages sent earlier, such as the first
  // WM_GETMINMAXINFO, find no pointer and go to the default procedure.
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32Platform*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  return self ? self->on_message(hwnd, msg, wp, lp) : DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT Win32Platform::on_message(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SIZE:
      size_view();
      return 0;
    case WM_GETMINMAXINFO: {
      // The minimum inner size in logical pixels, at the scale of the window's screen.
      const UINT dpi = GetDpiForWindow(hwnd);
      // Example: a minimum of 800 by 600 at 144 dpi is 1200 by 900 physical pixels inside, and the
      // frame is added to that.
      RECT frame{0, 0, MulDiv(spec_.min_width, dpi, 96), MulDiv(spec_.min_height, dpi, 96)};
      AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE, 0, dpi);
      auto* info = reinterpret_cast<MINMAXINFO*>(lp);
      info->ptMinTrackSize = POINT{frame.right - frame.left, frame.bottom - frame.top};
      return 0;
    }
    case WM_DPICHANGED: {
      // Moved to a screen of another scale: the system's suggested frame keeps the logical size.
      const RECT* suggested = reinterpret_cast<const RECT*>(lp);
      SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_MOVE:
    case WM_MOVING:
      // The view places its pop-ups, such as drop-down lists, by the window's position, and has to
      // be told when the window moves.
      if (controller_) controller_->NotifyParentWindowPositionChanged();
      break;
    case WM_CLOSE:
      close_window();
      return 0;
    case WM_TIMER:
      if (wp == kCloseTimer) {
        end_close();
        return 0;
      }
      break;
    case WM_DESTROY:
      // Cleared here and not in end_close(), so that a window destroyed in another way leaves the
      // same state. The quit message ends whichever loop is running, that of run() or of
      // create_view().
      window_ = nullptr;
      view_.Reset();
      controller_.Reset();
      PostQuitMessage(exit_code_.load());
      return 0;
    default:
      if (notifications_ && notifications_->handles(msg)) {
        if (notifications_->clicked(msg, lp)) bring_to_front();
        return 0;
      }
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT CALLBACK Win32Platform::jobs_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32Platform*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self && msg == kRunJobs) {
    self->run_jobs();
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

int Win32Platform::run() {
  // Posted and not called, so that it runs from within the loop, after jobs that were queued
  // earlier.
  if (hooks_.on_loop_start) post_to_main(hooks_.on_loop_start);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  {
    // Jobs left over are dropped and later posts refused, so no queued job runs once the hooks are
    // gone.
    std::lock_guard lock(jobs_mutex_);
    loop_running_ = false;
    jobs_.clear();
  }
  hooks_ = Hooks{};  // what they reach ends with the application
  return exit_code_;
}

// One message wakes the thread for a whole batch: of three quick posts only the first finds the
// queue empty and sends kRunJobs, and run_jobs() then takes all three in order. Posts are accepted
// before run() too; once its loop has ended they are dropped.
void Win32Platform::post_to_main(std::function<void()> job) {
  std::lock_guard lock(jobs_mutex_);
  if (!loop_running_) return;
  jobs_.push_back(std::move(job));
  if (jobs_.size() == 1) PostMessageW(jobs_window_, kRunJobs, 0, 0);
}

// Takes one job at a time and lets go of the mutex while it runs, because a job may call
// post_to_main() itself and would otherwise block on a mutex its own thread holds. If the queue
// was empty, that post sends another kRunJobs; should this loop take the job first, the message
// finds nothing left and returns.
void Win32Platform::run_jobs() {
  for (;;) {
    std::function<void()> job;
    {
      std::lock_guard lock(jobs_mutex_);
      if (jobs_.empty() || !loop_running_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    try {
      job();
    } catch (...) {
      // A throw must not cross the window procedure; the job's own answer is lost.
    }
  }
}

void Win32Platform::deliver_to_page(std::int64_t channel, const std::string& json_message) {
  // json_message goes into the script as it stands, so it must be valid JSON. Channel 7 with the
  // message [1] gives window.__KALEMBA__&&window.__KALEMBA__.deliver(7,[1]); the part before &&
  // makes it do nothing in a page without the bridge.
  std::wstring js = wide_from_utf8("window.__KALEMBA__&&window.__KALEMBA__.deliver(" + std::to_string(channel) + "," +
                                   json_message + ")");
  post_to_main([this, js = std::move(js)] {
    // Tested when the job runs, as the window may have closed since the message was posted.
    if (view_) view_->ExecuteScript(js.c_str(), nullptr);
  });
}

// The lock and the instance window are given up before the new process starts; otherwise it could
// find the folder taken, ask this process to show its window, and end.
void Win32Platform::finish() {
  release_instance_lock(lock_);
  // Keeps the destructor from releasing the same handle again.
  lock_ = InstanceLock::kNoHandle;
  instance_window_.reset();
  // The restart starts the file now at the path the program started from.
  if (restart_requested_ && !executable_.empty()) {
    // Quoted, so a path with spaces stays one argument. CreateProcessW may write to the command
    // line, hence the modifiable string.
    std::wstring command = L"\"" + executable_.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessW(executable_.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &process)) {
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
  }
}

Status Win32Platform::open_url(const std::string& url) {
  // ShellExecuteW returns a number in the form of a handle: above 32 is success, anything else an
  // error code.
  auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(window_, L"open", wide_from_utf8(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result <= 32) return error("opener", system_message(static_cast<DWORD>(result)));
  return ok_status();
}

void Win32Platform::restart() {
  // Set first: exit() leads to the end of the loop, and finish() reads the flag to start the
  // program again.
  restart_requested_ = true;
  exit(0);
}

// The code is stored before the job is posted, so that WM_DESTROY and run() see it. The job goes
// straight to end_close(), without the wait for the page that close_window() allows.
void Win32Platform::exit(int code) {
  exit_code_ = code;
  post_to_main([this] {
    if (window_) end_close();
  });
}

// The system's save dialog, shown once the current request has been answered (a modal loop
// inside the view's event would hold the view up).
void Win32Platform::save_dialog(const SaveDialogOptions& options,
                                std::function<void(std::optional<std::filesystem::path>)> done) {
  // Once this job runs, `done` is called once, on the main thread: with the path, or with no value
  // when the user cancels or a step of the dialog fails.
  post_to_main([this, options, done = std::move(done)] {
    std::optional<std::filesystem::path> chosen;
    ComPtr<IFileSaveDialog> dialog;
    if (SUCCEEDED(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog)))) {
      std::wstring pattern;
      // The extensions come without a dot: zip and json give *.zip;*.json.
      for (const auto& ext : options.extensions) pattern += (pattern.empty() ? L"*." : L";*.") + wide_from_utf8(ext);
      const std::wstring name = wide_from_utf8(options.filter_name);
      COMDLG_FILTERSPEC types[] = {{name.c_str(), pattern.c_str()}};
      if (!pattern.empty()) {
        dialog->SetFileTypes(1, types);
        dialog->SetDefaultExtension(wide_from_utf8(options.extensions.front()).c_str());
      }
      FILEOPENDIALOGOPTIONS flags = 0;
      dialog->GetOptions(&flags);
      dialog->SetOptions(flags | FOS_OVERWRITEPROMPT | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_NOREADONLYRETURN);
      if (!options.default_name.empty()) dialog->SetFileName(wide_from_utf8(options.default_name).c_str());
      // The learner's documents, not the folder the program happened to be started from.
      ComPtr<IShellItem> documents;
      if (SUCCEEDED(SHGetKnownFolderItem(FOLDERID_Documents, KF_FLAG_DEFAULT, nullptr, IID_PPV_ARGS(&documents))))
        dialog->SetDefaultFolder(documents.Get());
      ComPtr<IShellItem> result;
      if (SUCCEEDED(dialog->Show(window_)) && SUCCEEDED(dialog->GetResult(&result))) {
        LPWSTR path = nullptr;
        if (SUCCEEDED(result->GetDisplayName(SIGDN_FILESYSPATH, &path)) && path) {
          chosen = std::filesystem::path(path);
          CoTaskMemFree(path);
        }
      }
    }
    try {
      done(chosen);
    } catch (...) {
    }
  });
}

// The icon needs the window's handle, so it is made by the first call with a window open and then
// reused.
Status Win32Platform::notify(const std::string& title, const std::string& body) {
  if (!window_) return error("notification", "the window is not open");
  if (!notifications_) notifications_ = std::make_unique<NotificationArea>(window_, identity_.product_name);
  return notifications_->show(title, body);
}

}  // namespace

Result<std::unique_ptr<Platform>> make_platform(const Identity& identity) {
  // Each screen at its own scale: the executable's manifest says so (per-monitor, version 2).
  std::wstring path(MAX_PATH, L'\0');
  // GetModuleFileNameW reports a cut path by returning the full buffer size, so only a smaller n
  // means a whole path. The buffer doubles until the path fits: 260, 520, 1040 units. A failure
  // leaves the path empty, which executable_path() reports as an error.
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) {
      path.clear();
      break;
    }
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  auto platform = std::make_unique<Win32Platform>(identity, std::filesystem::path(path), GetModuleHandleW(nullptr));
  // If start() fails, the platform is destroyed on return, and its destructor undoes the steps
  // that had succeeded.
  if (auto started = platform->start(); !started) return std::move(started).take_error();
  return std::unique_ptr<Platform>(std::move(platform));
}

}  // namespace kalemba::platform
