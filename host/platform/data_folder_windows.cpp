// The per-user data folder on Windows: the roaming application-data known folder. The path stays
// in UTF-16 from the system to the caller, so that a user name such as "Zoë" or "李" survives.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

#include "data_folder.h"
#include "../windows_text.h"

namespace kalemba::platform {

namespace {

// The system's description of `result`, in UTF-8, and its number.
std::string describe(HRESULT result) {
  char number[32];
  std::snprintf(number, sizeof number, "0x%08lx", static_cast<unsigned long>(result));
  const std::string text = system_message(static_cast<DWORD>(result));
  return text.empty() ? std::string(number) : text + " (" + number + ")";
}

}  // namespace

Result<std::filesystem::path> user_data_folder(std::string_view identifier) {
  wchar_t* roaming = nullptr;
  const HRESULT found = SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &roaming);
  // The system allocates the answer even on failure, to be freed all the same.
  std::filesystem::path base = SUCCEEDED(found) && roaming ? std::filesystem::path(roaming) : std::filesystem::path();
  CoTaskMemFree(roaming);
  if (FAILED(found)) return error("disk", describe(found));
  if (base.empty()) return error("disk", "no per-user data folder");
  // The identifier is UTF-8 text: it enters the UTF-16 path as such, not through the code page.
  return base / std::u8string(identifier.begin(), identifier.end());
}

}  // namespace kalemba::platform
