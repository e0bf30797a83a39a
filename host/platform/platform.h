// The only surface of the operating system that the rest of the host sees: the window and
// its event loop, the web view with its two schemes, known folders, and the platform
// services offered to the front end. One backend per platform implements it
// (linux/: GTK and WebKitGTK; windows/: Win32 and WebView2). How the view's requests reach
// the front end's files and the bridge is shared by both: web_routes.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../result.h"

namespace kalemba::platform {

struct WindowSpec {
  std::string label;
  std::string title;
  int width = 0, height = 0;          // initial inner size, logical pixels
  int min_width = 0, min_height = 0;  // minimum inner size
  bool centred = true;
  std::string start_path;  // page of the embedded front end shown at creation
  // The page's background colour (0xRRGGBB), shown by the window and the view from their
  // first frame until the page paints, so a start never flashes another colour.
  std::uint32_t background = 0xffffff;
};

struct SchemeResponse {
  int status = 200;
  std::string mime;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// What the backend calls into. All three run on the main thread.
struct Hooks {
  // A request for a file of the embedded front end; `path` is the URI path as requested.
  std::function<SchemeResponse(std::string_view path)> serve_asset;
  // A bridge call from the page: the name after "ipc://localhost/" and the request body.
  // `reply` must be called exactly once, on the main thread.
  std::function<void(std::string_view name, std::string_view body,
                     std::function<void(SchemeResponse)> reply)> ipc;
  // Runs once when the event loop starts.
  std::function<void()> on_loop_start;
  // Script run in the page at document start, before the bridge's and the page's own.
  std::string start_script;
  // The maker's web site: a navigation to one of its https pages opens in the browser.
  std::string site_host;
};

struct SaveDialogOptions {
  std::string default_name;
  std::string filter_name;               // "CSV"
  std::vector<std::string> extensions;   // {"csv"}
};

struct Identity {
  std::string product_name;  // "Kalemba"
  std::string identifier;    // "be.meltrova.kalemba"
  std::string version;       // "1.0.0"
};

class Platform {
 public:
  virtual ~Platform() = default;

  // One instance per data folder. False when another instance already runs: it has been asked
  // to bring its window to the front, and this process should end at once. Called first.
  virtual Result<bool> become_only_instance() = 0;

  // Window, web view and event loop.
  virtual Status open_window(const WindowSpec& spec, Hooks hooks) = 0;
  // Runs until the window is gone; returns the process exit code. Jobs posted to the main
  // thread that have not run by then never run.
  virtual int run() = 0;
  virtual void post_to_main(std::function<void()> job) = 0;  // thread-safe, FIFO
  // Dropped without an error once the window is gone.
  virtual void deliver_to_page(std::int64_t channel, const std::string& json_message) = 0;
  // Called last, once nothing of the application runs any more: gives up the instance and,
  // when a restart was asked for, starts the executable again.
  virtual void finish() = 0;

  // Known folders: the per-user data folder of the application (created if missing), and the
  // executable as it was at start (an update replaces that file; the restart starts the new one).
  virtual Result<std::filesystem::path> data_dir() = 0;
  virtual Result<std::filesystem::path> executable_path() = 0;

  // Platform services, in the order they are offered to the front end.
  virtual Status open_url(const std::string& url) = 0;  // the caller has checked the policy
  virtual void restart() = 0;
  virtual void exit(int code) = 0;
  virtual void save_dialog(const SaveDialogOptions& options,
                           std::function<void(std::optional<std::filesystem::path>)> done) = 0;
  virtual Status notify(const std::string& title, const std::string& body) = 0;
};

// Creates the backend of this platform; fails when no display can be opened.
Result<std::unique_ptr<Platform>> make_platform(const Identity& identity);

}  // namespace kalemba::platform
