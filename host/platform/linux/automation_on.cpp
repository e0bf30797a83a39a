// The test build: a WebDriver session (WebKitWebDriver) drives the application's own window.
#include <cstdio>
#include <string>

#include "automation.h"

namespace kalemba::platform::automation {

namespace {
// Carries the view getter through the gpointer of the signal handlers, which are plain C functions
// and cannot capture.
struct Session {
  std::function<WebKitWebView*()> view;
};
}  // namespace

bool enable(WebKitWebContext* context, std::function<WebKitWebView*()> view, const Identity& identity) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  auto* session = new Session{std::move(view)};  // lives as long as the process
  struct Info {
    int major = 0, minor = 0, micro = 0;
  } v;
  // "2.5.1" gives 2, 5, 1; with "2.5" the micro part keeps its 0, and text without a leading
  // number leaves all three at 0.
  std::sscanf(identity.version.c_str(), "%d.%d.%d", &v.major, &v.minor, &v.micro);
  // Static, because the handler below captures nothing and runs after this function has returned.
  static std::string name;
  name = identity.product_name;
  static Info version;
  version = v;
  g_signal_connect(
      context, "automation-started",
      G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* s, gpointer data) {
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, name.c_str());
        webkit_application_info_set_version(info, version.major, version.minor, version.micro);
        webkit_automation_session_set_application_info(s, info);
        webkit_application_info_unref(info);
        // The same Session pointer is passed on as this handler's data.
        g_signal_connect(s, "create-web-view",
                         G_CALLBACK(+[](WebKitAutomationSession*, gpointer d) -> WebKitWebView* {
                           // The getter is called only here, not in enable: open_window calls
                           // enable before it creates the view, so an earlier call would give
                           // null.
                           return static_cast<Session*>(d)->view();
                         }),
                         data);
      }),
      session);
  // open_window sets this as the view's is-controlled-by-automation property, which WebKit
  // requires of a view handed to a session.
  return true;
}

}  // namespace kalemba::platform::automation
