// The system's half of an update: where the verified package is kept and how it is put to use
// (package_install_linux.cpp | package_install_windows.cpp). On Linux the package is the new
// executable, renamed over the running one; on Windows it is the installer, kept in the data
// folder and started once its signature has verified.
#pragma once

#include <filesystem>
#include <string_view>

#include "../result.h"
#include "release.h"

namespace kalemba {

// Where an update is installed from and to.
struct InstallPlace {
  std::filesystem::path executable;  // the running executable, as it was at start
  std::filesystem::path data_dir;    // the learner's data folder (empty when the system names none)
};

// What the program does once the package has been put to use.
enum class AfterInstall {
  restart,  // the new version is in place: a restart runs it
  exit,     // an installer is running and waits for this program to end; a restart would start the old version
};

// The file the verified package is committed to. `platform` is "<target>-<arch>". The version
// is the one the release answer offered, made only of digits and dots (read_release refuses
// anything else), so it cannot lead the name out of its folder.
std::filesystem::path package_destination(const InstallPlace& place, const Release& release, std::string_view platform);

// Checked before a byte is downloaded: whether the package can be written to `destination`;
// "update: ..." when it cannot.
Status prepare_package_place(const InstallPlace& place, const std::filesystem::path& destination);

// Puts the committed, verified package at `package` to use, for an update from `running` to
// `release.version`.
Result<AfterInstall> start_package(const InstallPlace& place, const std::filesystem::path& package,
                                   const Release& release, std::string_view running);

}  // namespace kalemba
