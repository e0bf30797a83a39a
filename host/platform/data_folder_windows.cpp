// The per-user data folder on Windows: the roaming application-data known folder. The path stays
// in UTF-16 from the system to the caller, so that a user name such as "Zoë" or "李" survives.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

#include "data_folder.h"

namespace kalemba::platform {

namespace {

// The system's description of `result`, in UTF-8.
std::string system_message(HRESULT result) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, static_cast<DWORD>(result), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring wide = n > 0 && text ? std::wstring(text, n) : std::wstring();
  if (text) LocalFree(text);
  while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ' || wide.back() == L'.'))
    wide.pop_back();
  char number[32];
  std::snprintf(number, sizeof number, "0x%08lx", static_cast<unsigned long>(result));
  if (wide.empty()) return number;
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size, nullptr, nullptr);
  return utf8 + " (" + number + ")";
}

}  // namespace

Result<std::filesystem::path> user_data_folder(std::string_view identifier) {
  wchar_t* roaming = nullptr;
  const HRESULT found = SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &roaming);
  // The system allocates the answer even on failure, to be freed all the same.
  std::filesystem::path base = SUCCEEDED(found) && roaming ? std::filesystem::path(roaming) : std::filesystem::path();
  CoTaskMemFree(roaming);
  if (FAILED(found)) return error("disk", system_message(found));
  if (base.empty()) return error("disk", "no per-user data folder");
  // The identifier is UTF-8 text: it enters the UTF-16 path as such, not through the code page.
  return base / std::u8string(identifier.begin(), identifier.end());
}

}  // namespace kalemba::platform
