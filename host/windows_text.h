// Text at the edge of the Windows API (Windows code only): UTF-8 inside the program, UTF-16 at
// the API, the system's own description of an error code, and names of objects for folders.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace kalemba {

std::string utf8_from_wide(std::wstring_view text);
std::wstring wide_from_utf8(std::string_view text);

// The system's description of `code` (a Win32 error code or an HRESULT) in UTF-8, without its
// closing full stop and line break; `module` adds that module's message table (winhttp.dll).
// Empty when the system has no text for it.
std::string system_message(DWORD code, HMODULE module = nullptr);

// The name of a named object (a mutex) that stands for `folder`: "Local\" (this sign-in
// session), `prefix`, then a hash of the folder's full path in lower case, since an object's
// name cannot hold backslashes and two spellings of one folder that differ only in letter case
// name the same folder.
std::wstring folder_object_name(std::wstring_view prefix, const std::filesystem::path& folder);

}  // namespace kalemba
