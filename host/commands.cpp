#include "commands.h"

#include <filesystem>
#include <memory>
#include <optional>

#include "app.h"
#include "production/production_commands.h"
#include "resources/model_reload.h"
#include "resources/resource_commands.h"

namespace kalemba {

namespace {

// The folder of the files installed with the application: the executable's own folder, as
// the program started from it.
std::optional<std::filesystem::path> application_folder(AppHandle& app) {
  auto exe = app.platform().executable_path();
  if (!exe) return std::nullopt;
  return exe.value().parent_path();
}

}  // namespace

// Each module adds its commands here as it lands; a name not registered is unknown to the
// bridge.
void register_commands(Bridge& bridge, AppHandle& app) {
  auto resources = std::make_shared<ResourceContext>();
  resources->data_dir = [&app] { return app.data_dir(); };
  resources->server_url = app.config().server_url;
  resources->public_key = app.config().update_public_key;
  resources->http.user_agent = app.config().identity.product_name + "/" + app.config().identity.version;
  resources->downloads = &app.downloads();
  resources->bundled_dir = application_folder(app);
  resources->model_installed = notify_model_installed;
  register_resource_commands(bridge, std::move(resources));
  register_production_commands(bridge, app);
}

}  // namespace kalemba
