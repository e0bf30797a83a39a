// The instance lock on Windows: a named mutex per data folder. The system destroys it when the
// last handle closes, which a process's end does however it ends, so no file is needed.
#include <windows.h>

#include "instance_lock.h"
#include "windows_text.h"

namespace kalemba {

namespace {

// The system's description of `code`, in UTF-8.
std::string describe(DWORD code) {
  const std::string text = system_message(code);
  return text.empty() ? "error " + std::to_string(code) : text;
}

}  // namespace

Result<InstanceLock> take_instance_lock(const std::filesystem::path& file) {
  const std::filesystem::path folder = file.parent_path();
  InstanceLock result;
  // Not inheritable: a program this one starts (the restart) does not keep the folder taken.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, folder_object_name(L"be.meltrova.kalemba-", folder).c_str());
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
