// The instance lock on Windows: a named mutex per data folder. The system destroys it when the
// last handle closes, which a process's end does however it ends, so no file is needed.
#include <windows.h>

#include <cstdio>

#include "instance_lock.h"
#include "windows_text.h"

namespace kalemba {

namespace {

// The system's description of `code`, in UTF-8.
std::string describe(DWORD code) {
  const std::string text = system_message(code);
  return text.empty() ? "error " + std::to_string(code) : text;
}

// "C:\Users\Zoë\AppData\Roaming\be.meltrova.kalemba" as the system would resolve it: absolute,
// separators as backslashes, no trailing one, in lower case (invariant rules, so that the result
// does not depend on the user's language). Two spellings of one folder that differ only in
// letter case give the same text, as they name the same folder.
std::wstring folder_key(const std::filesystem::path& folder) {
  std::wstring full = folder.wstring();
  if (const DWORD needed = GetFullPathNameW(full.c_str(), 0, nullptr, nullptr); needed > 0) {
    std::wstring resolved(needed, L'\0');
    const DWORD n = GetFullPathNameW(full.c_str(), needed, resolved.data(), nullptr);
    if (n > 0 && n < needed) full.assign(resolved.data(), n);
  }
  while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  if (full.empty()) return full;
  const int size = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, full.data(), static_cast<int>(full.size()),
                                 nullptr, 0, nullptr, nullptr, 0);
  if (size <= 0) return full;
  std::wstring lower(static_cast<std::size_t>(size), L'\0');
  LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, full.data(), static_cast<int>(full.size()), lower.data(), size,
                nullptr, nullptr, 0);
  return lower;
}

// A mutex name cannot hold backslashes: the folder enters it as a 64-bit FNV-1a hash of its
// UTF-16 text. "Local\" keeps it to this sign-in session, as the data folder is this user's.
std::wstring mutex_name(const std::filesystem::path& folder) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const wchar_t unit : folder_key(folder)) {
    const auto code = static_cast<std::uint64_t>(static_cast<std::uint16_t>(unit));
    for (const std::uint64_t byte : {code & 0xff, code >> 8}) {
      hash ^= byte;
      hash *= 0x100000001b3ull;
    }
  }
  std::wstring name = L"Local\\be.meltrova.kalemba-";
  for (int shift = 60; shift >= 0; shift -= 4) name += L"0123456789abcdef"[(hash >> shift) & 0xf];
  return name;
}

}  // namespace

Result<InstanceLock> take_instance_lock(const std::filesystem::path& file) {
  const std::filesystem::path folder = file.parent_path();
  InstanceLock result;
  // Not inheritable: a program this one starts (the restart) does not keep the folder taken.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, mutex_name(folder).c_str());
  const DWORD why = GetLastError();
  // A mutex of that name made by a process with other rights (the same user, elevated) is
  // refused to this one: it is held all the same.
  if ((mutex && why == ERROR_ALREADY_EXISTS) || (!mutex && why == ERROR_ACCESS_DENIED)) {
    if (mutex) CloseHandle(mutex);
    result.outcome = InstanceLock::Outcome::held_by_another;
    // A mutex does not tell which process holds it.
    result.message = held_by_another_message(folder, "");
    return result;
  }
  if (!mutex) return error("disk", describe(why));
  result.fd = reinterpret_cast<InstanceLock::Handle>(mutex);
  return result;
}

void release_instance_lock(InstanceLock::Handle handle) {
  if (handle != InstanceLock::kNoHandle) CloseHandle(reinterpret_cast<HANDLE>(handle));
}

}  // namespace kalemba
