// The Linux backend: GTK 3 window, WebKitGTK 4.1 view, the "kalemba" scheme for the embedded
// front end and the "ipc" scheme for the command bridge.
#include <fcntl.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libnotify/notify.h>
#include <sys/file.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "../platform.h"
#include "../data_folder.h"
#include "../../instance_lock.h"
#include "../web_routes.h"
#include "../injected_script.h"
#include "automation.h"

namespace kalemba::platform {
namespace {

const WebOrigins& kOrigins = kLinuxOrigins;

// Owns a GObject reference.
template <class T>
struct Ref {
  T* ptr = nullptr;
  Ref() = default;
  explicit Ref(T* p) : ptr(p) {}
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() {
    if (ptr) g_object_unref(ptr);
  }
};

std::string read_all(GInputStream* stream) {
  std::string out;
  if (!stream) return out;
  char buffer[16384];
  for (;;) {
    gssize n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

void respond(WebKitURISchemeRequest* request, const SchemeResponse& r,
             const std::vector<std::pair<std::string, std::string>>& extra = {}) {
  GBytes* bytes = g_bytes_new(r.body.data(), r.body.size());
  Ref<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  Ref<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.ptr, static_cast<gint64>(r.body.size())));
  webkit_uri_scheme_response_set_status(response.ptr, static_cast<guint>(r.status), nullptr);
  if (!r.mime.empty()) webkit_uri_scheme_response_set_content_type(response.ptr, r.mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : r.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  for (const auto& [name, value] : extra) soup_message_headers_append(headers, name.c_str(), value.c_str());
  if (!r.mime.empty()) soup_message_headers_replace(headers, "Content-Type", r.mime.c_str());
  webkit_uri_scheme_response_set_http_headers(response.ptr, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.ptr);
}

class GtkPlatform final : public Platform {
 public:
  GtkPlatform(Identity identity, std::filesystem::path executable)
      : identity_(std::move(identity)), executable_(std::move(executable)) {}
  ~GtkPlatform() override {
    release_instance();
    if (notify_is_initted()) notify_uninit();
  }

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
  static void on_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                  WebKitHitTestResult* hit, gpointer);
  bool request_from_our_page(WebKitURISchemeRequest* request) const;
  void release_instance();
  void close_window();
  void end_close();

  Identity identity_;
  std::filesystem::path executable_;  // read once at start, before an update can replace it
  Hooks hooks_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;  // null once the window is destroyed
  int exit_code_ = 0;
  bool restart_requested_ = false;
  // Cleared when the event loop has ended: main-thread jobs still queued then are dropped.
  std::shared_ptr<std::atomic<bool>> loop_running_ = std::make_shared<std::atomic<bool>>(true);
  GApplication* application_ = nullptr;  // the instance's name on the session bus, if any
  int lock_fd_ = -1;                      // the data folder's instance lock
  bool closing_ = false;                  // the page is finishing its writes before the window goes
  guint close_timer_ = 0;
};

Result<std::filesystem::path> GtkPlatform::data_dir() {
  auto found = user_data_folder(identity_.identifier);  // $XDG_DATA_HOME, default ~/.local/share
  if (!found) return std::move(found).take_error();
  std::filesystem::path dir = std::move(found).value();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return error("disk", ec.message());
  return dir;
}

Result<std::filesystem::path> GtkPlatform::executable_path() {
  if (executable_.empty()) return error("disk", "the executable's path is unknown");
  return executable_;
}

Result<bool> GtkPlatform::become_only_instance() {
  // On the session bus: a second start asks the first to show its window, then ends. Without a
  // bus GApplication registers as a lone instance, and the lock below is the only guard.
  application_ = g_application_new(identity_.identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(application_, "activate", G_CALLBACK(+[](GApplication*, gpointer self) {
                     auto* p = static_cast<GtkPlatform*>(self);
                     if (p->window_) gtk_window_present(GTK_WINDOW(p->window_));
                   }),
                   this);
  GError* err = nullptr;
  if (!g_application_register(application_, nullptr, &err)) {
    if (err) g_error_free(err);
    g_object_unref(application_);
    application_ = nullptr;
  } else if (g_application_get_is_remote(application_)) {
    g_application_activate(application_);
    if (GDBusConnection* bus = g_application_get_dbus_connection(application_))
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    return false;
  }

  // Whatever the bus says, one process per data folder: the lock is held for the life of the
  // process and the kernel releases it when the process ends, however it ends.
  auto data = data_dir();
  if (!data) return std::move(data).take_error();
  auto lock = take_instance_lock(data.value() / "instance.lock");
  if (!lock) return std::move(lock).take_error();
  lock_fd_ = lock.value().fd;
  switch (lock.value().outcome) {
    case InstanceLock::Outcome::held:
      return true;
    case InstanceLock::Outcome::file_system_unable:
      // Refusing would leave the learner without the program on such a file system.
      std::fprintf(stderr, "Kalemba: %s\n", lock.value().message.c_str());
      return true;
    case InstanceLock::Outcome::held_by_another:
      // Not reachable on this session bus (another session, no bus, or a process that hangs):
      // it cannot be asked to show its window, so this start says why it ends.
      std::fprintf(stderr, "Kalemba: %s\n", lock.value().message.c_str());
      return false;
  }
  return false;
}

void GtkPlatform::release_instance() {
  if (application_) {
    g_object_unref(application_);  // gives the name back to the bus
    application_ = nullptr;
  }
  if (lock_fd_ >= 0) {
    ::close(lock_fd_);
    lock_fd_ = -1;
  }
}

void GtkPlatform::finish() {
  release_instance();
  // The restart starts the file now at the path the program started from: after an update,
  // that is the new version.
  if (restart_requested_ && !executable_.empty()) {
    std::string exe = executable_.string();
    char* argv[] = {exe.data(), nullptr};
    g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, nullptr);
  }
}

Status GtkPlatform::open_window(const WindowSpec& spec, Hooks hooks) {
  hooks_ = std::move(hooks);
  auto data = data_dir();
  if (!data) return std::move(data).take_error();
  std::filesystem::path cache = std::filesystem::path(g_get_user_cache_dir()) / identity_.identifier;

  // Local storage lives in the data folder so that learner data survives a restart.
  Ref<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
      "base-data-directory", (data.value() / "webview").c_str(), "base-cache-directory",
      (cache / "webview").c_str(), nullptr));
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager.ptr);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // The page, and the clips it decodes, run in a confined web process (bubblewrap); the data
  // manager's folders above are made reachable inside it by WebKit itself.
  webkit_web_context_set_sandbox_enabled(context, TRUE);

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "kalemba");
  webkit_security_manager_register_uri_scheme_as_secure(security, "ipc");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "ipc");
  webkit_web_context_register_uri_scheme(context, "kalemba", on_request, this, nullptr);
  webkit_web_context_register_uri_scheme(context, "ipc", on_request, this, nullptr);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const char* allow[] = {"kalemba://localhost/*", nullptr};
  if (!hooks_.start_script.empty()) {
    WebKitUserScript* first = webkit_user_script_new(
        hooks_.start_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, first);
    webkit_user_script_unref(first);
  }
  const std::string bridge = injected_script(kOrigins.ipc);
  WebKitUserScript* script = webkit_user_script_new(
      bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  bool automated = automation::enable(context, [this] { return view_; }, identity_);
  // Games read words aloud by themselves (a new question, a checked answer): clips may play
  // without a click.
  WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                       "user-content-manager", content,
                                       "website-policies", policies,
                                       "is-controlled-by-automation", automated ? TRUE : FALSE,
                                       nullptr));
  g_object_unref(policies);
  g_object_unref(content);
  g_object_unref(context);  // the view keeps its context

  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  // Dark from the first frame: the view shows the page's background colour until the page
  // paints, and the window behind it (visible before the view's first frame) is the same.
  const GdkRGBA background{((spec.background >> 16) & 0xff) / 255.0, ((spec.background >> 8) & 0xff) / 255.0,
                           (spec.background & 0xff) / 255.0, 1.0};
  webkit_web_view_set_background_color(view_, &background);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(window_, spec.label.c_str());
  gtk_window_set_title(GTK_WINDOW(window_), spec.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), spec.width, spec.height);
  GdkGeometry geometry{};
  geometry.min_width = spec.min_width;
  geometry.min_height = spec.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  if (spec.centred) gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  gchar* css = g_strdup_printf("window { background-color: #%06x; }", spec.background & 0xffffffu);
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window_), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
  g_free(css);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  // A close asked by the page or a WebDriver session closes the window at once (a WebDriver
  // session that ends waits for no page).
  g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                     auto* p = static_cast<GtkPlatform*>(self);
                     if (p->window_) gtk_widget_destroy(p->window_);
                   }),
                   this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     static_cast<GtkPlatform*>(self)->close_window();
                     return TRUE;  // the window goes once the page has finished its writes
                   }),
                   this);
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* p = static_cast<GtkPlatform*>(self);
                     if (p->close_timer_) g_source_remove(p->close_timer_);
                     p->close_timer_ = 0;
                     p->window_ = nullptr;
                     p->view_ = nullptr;  // destroyed with the window
                     gtk_main_quit();
                   }),
                   this);

  std::string start = page_address(kOrigins, spec.start_path);
  webkit_web_view_load_uri(view_, start.c_str());
  gtk_widget_show_all(window_);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  return ok_status();
}

// How long a closing window waits for the page to finish its writes.
constexpr guint kCloseWaitMs = 1000;

// The page may hold writes back (its journal's changes on their way to the disk): it is asked
// to finish them, and the window goes when it has, or after a short wait.
void GtkPlatform::close_window() {
  if (!window_ || closing_) return;
  closing_ = true;
  if (!view_) return end_close();
  static constexpr char kFinishWrites[] =
      "const storage = window.__KALEMBA_STORAGE__; if (storage) await storage.flush(); return true;";
  webkit_web_view_call_async_javascript_function(
      view_, kFinishWrites, -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* view, GAsyncResult* result, gpointer self) {
        GError* err = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &err);
        if (value) g_object_unref(value);
        if (err) g_error_free(err);  // a page that cannot answer is not waited for
        static_cast<GtkPlatform*>(self)->end_close();
      },
      this);
  close_timer_ = g_timeout_add(kCloseWaitMs, +[](gpointer self) -> gboolean {
    auto* p = static_cast<GtkPlatform*>(self);
    p->close_timer_ = 0;
    p->end_close();
    return G_SOURCE_REMOVE;
  }, this);
}

void GtkPlatform::end_close() {
  if (close_timer_) g_source_remove(close_timer_);
  close_timer_ = 0;
  if (window_) gtk_widget_destroy(window_);
}

int GtkPlatform::run() {
  if (hooks_.on_loop_start) post_to_main(hooks_.on_loop_start);
  gtk_main();
  loop_running_->store(false);
  hooks_ = Hooks{};  // what they reach ends with the application
  return exit_code_;
}

namespace {

struct MainJob {
  std::function<void()> job;
  std::shared_ptr<std::atomic<bool>> loop_running;
};

}  // namespace

void GtkPlatform::post_to_main(std::function<void()> job) {
  if (!loop_running_->load()) return;
  // Idle sources of one priority run in the order they were added.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        auto* m = static_cast<MainJob*>(data);
        // Anything iterating the main context after the loop must not reach the window or
        // the application, which are gone or going.
        if (!m->loop_running->load()) return G_SOURCE_REMOVE;
        try {
          m->job();
        } catch (...) {
          // A throw must not cross the main loop's C frames; the job's own answer is lost.
        }
        return G_SOURCE_REMOVE;
      },
      new MainJob{std::move(job), loop_running_},
      +[](gpointer data) { delete static_cast<MainJob*>(data); });
}

void GtkPlatform::deliver_to_page(std::int64_t channel, const std::string& json_message) {
  std::string js = "window.__KALEMBA__&&window.__KALEMBA__.deliver(" + std::to_string(channel) +
                   "," + json_message + ")";
  post_to_main([this, js = std::move(js)] {
    if (view_)
      webkit_web_view_evaluate_javascript(view_, js.c_str(), static_cast<gssize>(js.size()),
                                          nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

Status GtkPlatform::open_url(const std::string& url) {
  GError* err = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &err)) {
    std::string message = err ? err->message : "cannot open the address";
    if (err) g_error_free(err);
    return error("opener", message);
  }
  return ok_status();
}

void GtkPlatform::restart() {
  restart_requested_ = true;
  exit(0);
}

void GtkPlatform::exit(int code) {
  exit_code_ = code;
  post_to_main([this] {
    if (window_) gtk_widget_destroy(window_);
    window_ = nullptr;
    view_ = nullptr;
  });
}

void GtkPlatform::save_dialog(const SaveDialogOptions& options,
                              std::function<void(std::optional<std::filesystem::path>)> done) {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      nullptr, GTK_WINDOW(window_), GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  // The learner's home folder, not the folder the program happened to be started from.
  gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
  if (!options.default_name.empty()) gtk_file_chooser_set_current_name(chooser, options.default_name.c_str());
  if (!options.filter_name.empty()) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, options.filter_name.c_str());
    for (const auto& ext : options.extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes ownership
  }
  auto* callback = new std::function<void(std::optional<std::filesystem::path>)>(std::move(done));
  g_signal_connect(dialog, "response",
                   G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                     std::unique_ptr<std::function<void(std::optional<std::filesystem::path>)>> cb(
                         static_cast<std::function<void(std::optional<std::filesystem::path>)>*>(data));
                     std::optional<std::filesystem::path> chosen;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
                         chosen = std::filesystem::path(name);
                         g_free(name);
                       }
                     }
                     try {
                       (*cb)(chosen);
                     } catch (...) {
                     }
                     g_object_unref(d);
                   }),
                   callback);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

Status GtkPlatform::notify(const std::string& title, const std::string& body) {
  if (!notify_is_initted() && !notify_init(identity_.product_name.c_str()))
    return error("notification", "the notification service is not available");
  NotifyNotification* n = notify_notification_new(title.c_str(), body.c_str(), nullptr);
  notify_notification_set_app_name(n, identity_.product_name.c_str());
  GError* err = nullptr;
  gboolean shown = notify_notification_show(n, &err);
  g_object_unref(n);
  if (!shown) {
    std::string message = err ? err->message : "not shown";
    if (err) g_error_free(err);
    return error("notification", message);
  }
  return ok_status();
}

bool GtkPlatform::request_from_our_page(WebKitURISchemeRequest* request) const {
  if (webkit_uri_scheme_request_get_web_view(request) != view_) return false;
  const char* page = webkit_web_view_get_uri(view_);
  return page && navigation_decision(kOrigins, page, "") == Navigation::Stay;
}

// Both schemes: a file of the embedded front end, a bridge call, or the router's own answer.
void GtkPlatform::on_request(WebKitURISchemeRequest* request, gpointer self) {
  auto* p = static_cast<GtkPlatform*>(self);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  Routed routed = route_request(kOrigins, WebRequest{method ? method : "GET", uri ? uri : "",
                                                     origin ? std::optional<std::string_view>(origin) : std::nullopt,
                                                     p->request_from_our_page(request)});
  switch (routed.kind) {
    case Routed::Kind::Answer:
      respond(request, routed.answer);
      return;
    case Routed::Kind::Asset: {
      SchemeResponse response{500, "text/plain; charset=utf-8", "internal error", {}};
      try {
        if (p->hooks_.serve_asset) response = p->hooks_.serve_asset(routed.target);
      } catch (...) {
      }
      respond(request, response);
      return;
    }
    case Routed::Kind::Call:
      break;
  }
  std::string body = read_all(webkit_uri_scheme_request_get_http_body(request));
  // The request is answered exactly once: by the bridge, or here when the bridge throws
  // before it answered. A window destroyed meanwhile gets no answer.
  g_object_ref(request);
  auto answered = std::make_shared<bool>(false);
  auto reply = [p, request, answered](SchemeResponse response) {
    if (*answered) return;
    *answered = true;
    if (p->view_) respond(request, response, bridge_headers(kOrigins));
    g_object_unref(request);
  };
  try {
    if (!p->hooks_.ipc) throw std::runtime_error("the application has ended");
    p->hooks_.ipc(routed.target, body, reply);
  } catch (...) {
    reply(SchemeResponse{500, "application/json", "\"internal\"", {}});
  }
}

gboolean GtkPlatform::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer self) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // The window shows the embedded front end and nothing else; a page of the maker's web site
  // opens in the browser.
  auto* p = static_cast<GtkPlatform*>(self);
  Navigation where = navigation_decision(kOrigins, uri ? uri : "", p->hooks_.site_host);
  if (where == Navigation::OpenOutside) (void)p->open_url(uri);  // a browser that will not open leaves the page as it is
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || where != Navigation::Stay) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

gboolean GtkPlatform::on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                      WebKitHitTestResult* hit, gpointer) {
  // Keep the menu where it helps (copy and paste in text fields), hide page actions elsewhere.
  return webkit_hit_test_result_context_is_editable(hit) ||
                 webkit_hit_test_result_context_is_selection(hit)
             ? FALSE
             : TRUE;
}

}  // namespace

Result<std::unique_ptr<Platform>> make_platform(const Identity& identity) {
  // First of all: once an update has renamed a new file over it, /proc/self/exe names
  // "<path> (deleted)".
  std::error_code ec;
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) executable.clear();
  g_set_prgname(identity.identifier.c_str());
  g_set_application_name(identity.product_name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) return error("gtk", "cannot open the display");
  return std::unique_ptr<Platform>(new GtkPlatform(identity, std::move(executable)));
}

}  // namespace kalemba::platform
