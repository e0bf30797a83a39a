/*
 * Keeps one icon in the notification area for the given window and shows each notification as a
 * balloon of that icon. The first show() adds the icon and switches it to version 4 messages,
 * whose layout clicked() relies on; later calls only modify it. The destructor removes an icon
 * that was added. Texts go through cut_to(), as the shell's fields have a fixed length.
 */
#include "notification_area.h"

#include <shellapi.h>

#include <algorithm>

#include "../../windows_text.h"

namespace kalemba::platform {

namespace {

constexpr UINT kIconId = 1;

NOTIFYICONDATAW icon_data(HWND window) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = kIconId;
  return data;
}

template <std::size_t N>
void copy_into(wchar_t (&field)[N], const std::wstring& text) {
  // One unit is left for the terminator: szTip holds 128, so at most 127 are copied.
  std::wstring cut = cut_to(text, N - 1);
  std::copy(cut.begin(), cut.end(), field);
  field[cut.size()] = L'\0';
}

}  // namespace

std::wstring cut_to(std::wstring text, std::size_t room) {
  if (text.size() <= room) return text;
  std::size_t keep = room;
  // A high surrogate at the end would be half a character.
  if (keep > 0 && text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF) --keep;
  text.resize(keep);
  return text;
}

NotificationArea::NotificationArea(HWND window, std::string product) : window_(window), product_(std::move(product)) {}

NotificationArea::~NotificationArea() {
  if (!added_) return;
  NOTIFYICONDATAW data = icon_data(window_);
  Shell_NotifyIconW(NIM_DELETE, &data);
}

Status NotificationArea::show(const std::string& title, const std::string& body) {
  NOTIFYICONDATAW data = icon_data(window_);
  if (!added_) {
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = kMessage;
    data.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    if (!data.hIcon) data.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    copy_into(data.szTip, wide_from_utf8(product_));
    if (!Shell_NotifyIconW(NIM_ADD, &data)) return error("notification", "the notification area is not available");
    // Set only after NIM_ADD succeeded, so the next show() tries a refused icon again.
    added_ = true;
    data.uVersion = NOTIFYICON_VERSION_4;
    Shell_NotifyIconW(NIM_SETVERSION, &data);
  }
  // Starts from a fresh structure, so the balloon does not send the first call's flags and icon
  // again.
  data = icon_data(window_);
  data.uFlags = NIF_INFO;
  data.dwInfoFlags = NIIF_INFO;
  copy_into(data.szInfoTitle, wide_from_utf8(title));
  copy_into(data.szInfo, wide_from_utf8(body));
  if (!Shell_NotifyIconW(NIM_MODIFY, &data)) return error("notification", "the notification was not shown");
  return ok_status();
}

bool NotificationArea::clicked(UINT msg, LPARAM lp) const {
  if (msg != kMessage) return false;
  const UINT event = LOWORD(lp);  // version 4: the event in the low word
  return event == NIN_BALLOONUSERCLICK || event == WM_LBUTTONUP || event == NIN_SELECT;
}

}  // namespace kalemba::platform
