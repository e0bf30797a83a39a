// Where the application keeps the learner's data: the system's per-user data folder followed by
// the application's identifier (data_folder_linux.cpp | data_folder_windows.cpp).
#pragma once

#include <filesystem>
#include <string_view>

#include "../result.h"

namespace kalemba::platform {

// The data folder for `identifier` ("be.meltrova.kalemba"); nothing is created here.
// Linux: $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share (the user
// database's home folder when HOME is not an absolute path either).
// Windows: the user's roaming application-data known folder (FOLDERID_RoamingAppData).
// "disk: ..." when the system names no such folder.
Result<std::filesystem::path> user_data_folder(std::string_view identifier);

}  // namespace kalemba::platform
