// Linux: the package is the new executable, which replaces the running one in place.
#include "package_install.h"

#include "../resources/file_io.h"

namespace kalemba {

std::filesystem::path package_destination(const InstallPlace& place, const Release&, std::string_view) {
  return place.executable;
}

Status prepare_package_place(const InstallPlace&, const std::filesystem::path& destination) {
  // An install that the learner cannot replace (a system package) is left to whatever
  // installed it.
  const std::filesystem::path folder = destination.parent_path().empty() ? "." : destination.parent_path();
  if (auto refused = cannot_create_in(folder)) {
    const std::u8string text = folder.u8string();
    return error("update", "cannot replace the executable in " + std::string(text.begin(), text.end()) + ": " + *refused);
  }
  return ok_status();
}

Result<AfterInstall> start_package(const InstallPlace&, const std::filesystem::path&, const Release&, std::string_view) {
  // The rename has already put the new version where the program starts from.
  return AfterInstall::restart;
}

}  // namespace kalemba
