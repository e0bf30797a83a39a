// Windows: the package is the installer. It is kept in the data folder once verified and
// started in its passive mode; it waits for this program to end, replaces the installed files
// and starts the new version.
#include <windows.h>

#include <string>
#include <system_error>

#include "../resources/file_io.h"
#include "../windows_text.h"
#include "package_install.h"
#include "update_outcome.h"

namespace kalemba {

namespace {

std::string text_of(const std::filesystem::path& path) { return utf8_from_wide(path.native()); }

}  // namespace

std::filesystem::path package_destination(const InstallPlace& place, const Release& release, std::string_view platform) {
  return updates_folder(place.data_dir) / ("kalemba-" + release.version + "-" + std::string(platform) + "-setup.exe");
}

Status prepare_package_place(const InstallPlace& place, const std::filesystem::path& destination) {
  if (place.data_dir.empty()) return error("update", "there is no data folder to keep the installer in");
  const std::filesystem::path folder = destination.parent_path();
  std::error_code code;
  std::filesystem::create_directories(folder, code);
  if (code) return error("update", "cannot create " + text_of(folder) + ": " + code.message());
  if (auto refused = cannot_create_in(folder))
    return error("update", "cannot write the installer in " + text_of(folder) + ": " + *refused);
  // An installer of an earlier attempt is not left beside this one: only the one verified now
  // is ever started.
  for (const auto& entry : std::filesystem::directory_iterator(folder, code)) {
    if (entry.path().extension() != L".json") remove_file(entry.path());
  }
  return ok_status();
}

Result<AfterInstall> start_package(const InstallPlace& place, const std::filesystem::path& package,
                                   const Release& release, std::string_view running) {
  // Written before the installer starts, so that the next start can tell whether it took.
  if (auto recorded = record_pending_update(place.data_dir, release.version, running); !recorded)
    return std::move(recorded).take_error();

  // The installer itself, by its full path and no shell: a quoted path, then the options. It
  // inherits no handle of this program, so none of its files stays open while it replaces them.
  const std::wstring application = package.native();
  std::wstring command_line = L"\"" + application + L"\" /passive /launch";
  const std::wstring folder = package.parent_path().native();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                      &startup, &process)) {
    const DWORD code = GetLastError();
    forget_pending_update(place.data_dir);
    return error("update", "the installer did not start: " + system_message(code));
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return AfterInstall::exit;
}

}  // namespace kalemba
