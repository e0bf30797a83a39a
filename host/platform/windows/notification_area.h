// System notifications through the notification area: the program's icon there shows a
// balloon, which Windows 10 and 11 present as a notification of the program (with its
// identifier) and keep in the notification centre. A toast would need the WinRT interfaces,
// which MinGW does not provide, and a Start-menu shortcut carrying the identifier.
#pragma once

#include <windows.h>

#include <string>

#include "../../result.h"

namespace kalemba::platform {

class NotificationArea {
 public:
  // `window` receives the icon's messages (handles() tells which).
  NotificationArea(HWND window, std::string product);
  ~NotificationArea();
  NotificationArea(const NotificationArea&) = delete;
  NotificationArea& operator=(const NotificationArea&) = delete;

  // Shows `title` and `body` (cut to the system's 63 and 255 characters, never inside a
  // character); "notification: ..." when the notification area refuses it.
  Status show(const std::string& title, const std::string& body);

  static constexpr UINT kMessage = WM_APP + 10;
  bool handles(UINT msg) const { return msg == kMessage; }
  // Whether the learner clicked the notification or the icon (the window then comes forward).
  bool clicked(UINT msg, LPARAM lp) const;

 private:
  HWND window_;
  std::string product_;
  bool added_ = false;
};

// `text` cut to at most `room` UTF-16 units, never between the two halves of a character.
std::wstring cut_to(std::wstring text, std::size_t room);

}  // namespace kalemba::platform
