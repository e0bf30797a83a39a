#include "app.h"

#include <cstdio>
#include <optional>

#include "assets.h"
#include "commands.h"
#include "csp.h"
#include "platform/web_routes.h"
#include "resources/http_client.h"
#include "resources/model_reload.h"
#include "services.h"
#include "storage_journal.h"
#include "update/update_outcome.h"

namespace kalemba {

Dispatcher dispatcher_for(AppHandle& app) {
  auto& platform = app.platform();
  auto& pool = app.pool();
  auto& serial = app.serial();
  return Dispatcher{
      [&pool](std::function<void()> job) { pool.spawn(std::move(job)); },
      [&platform](std::function<void()> job) { platform.post_to_main(std::move(job)); },
      [&platform](std::int64_t channel, const std::string& message) {
        platform.deliver_to_page(channel, message);
      },
      [&serial](std::function<void()> job) { serial.spawn(std::move(job)); }};
}

namespace {

int launch_failure(const std::string& description) {
  std::fprintf(stderr, "erreur au lancement de Kalemba: %s\n", description.c_str());
  std::fflush(stderr);
  return 1;
}

platform::SchemeResponse to_scheme(Reply reply) {
  return platform::SchemeResponse{reply.status, std::move(reply.content_type), std::move(reply.body), {}};
}

// Builds the application on `platform` and runs it until the window closes. Everything it
// builds is gone when it returns.
int run_window(const BuildConfig& config, platform::Platform& platform) {
  // Services, then the managed states, then the start-up hook and the command handler.
  // Learner data written through to the data folder; declared first so that it is written
  // out last, after everything that may still record a change.
  std::optional<StorageJournal> journal;
  if (auto data = platform.data_dir(); data) journal.emplace(data.value() / "storage-journal");

  AppHandle app(config, platform);
  Bridge services(dispatcher_for(app));
  SavePaths save_paths;
  register_services(services, app, save_paths);
  if (journal) register_storage_journal(services, *journal);
  Bridge commands(dispatcher_for(app));
  register_commands(commands, app);

  const std::string csp =
      content_security_policy(kEmbeddedFrontEnd.inline_script_hashes(), platform::native_origins().ipc);
  platform::Hooks hooks;
  hooks.serve_asset = [&csp](std::string_view path) {
    AssetResponse r = serve_asset(kEmbeddedFrontEnd, path, csp);
    return platform::SchemeResponse{r.status, std::move(r.mime), std::move(r.body), std::move(r.headers)};
  };
  hooks.ipc = [&services, &commands](std::string_view name, std::string_view body,
                                     std::function<void(platform::SchemeResponse)> reply) {
    auto answer = [reply = std::move(reply)](Reply r) { reply(to_scheme(std::move(r))); };
    constexpr std::string_view kService = "service/";
    if (name.substr(0, kService.size()) == kService)
      services.handle(name.substr(kService.size()), body, std::move(answer));
    else
      commands.handle(name, body, std::move(answer));
  };
  hooks.on_loop_start = [&app] { app.run_startup_actions(); };
  hooks.site_host = config.site_host;
  if (journal) hooks.start_script = storage_restore_script(journal->at_start());

  if (auto opened = platform.open_window(config.window, std::move(hooks)); !opened)
    return launch_failure(opened.error());
  int code = platform.run();

  // The window is gone and the process ends with it: running transfers stop at their next
  // progress callback (a download keeps its partial file, resumed at the next start), a
  // finished model download no longer reloads the model, and the pools, destroyed before the
  // states, let running commands finish and drop queued ones.
  cancel_transfers();
  set_model_installed_hook(nullptr);
  return code;
}

}  // namespace

int run_application(const BuildConfig& config) {
  auto made = platform::make_platform(config.identity);
  if (!made) return launch_failure(made.error());
  platform::Platform& platform = *made.value();

  auto only = platform.become_only_instance();
  if (!only) return launch_failure(only.error());
  if (!only.value()) return 0;  // the running instance shows its window instead
  // Whether an update handed to an installer at the last run took; a failure is reported by the
  // next update check.
  if (auto data = platform.data_dir(); data) settle_pending_update(data.value(), config.identity.version);

  int code = run_window(config, platform);
  platform.finish();
  return code;
}

}  // namespace kalemba
