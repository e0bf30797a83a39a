// Plays the front end's two update calls as an installed Kalemba would make them, through the
// program's own updater and install step: the check, then the download and install of what it
// offered. The window cannot run under Wine, so this is how the update path runs end to end.
// Prints one line per step:
//
//   check: {"version":"1.0.1",...} | check: null | check: error <text>
//   install: started the installer | install: error <text>
//   settle: none | took | failed
//
//   kalemba_update_driver [--version V] [--executable PATH] [--data DIR] [--settle]
//
// --version is the running version (default: this build's), --executable the installed program
// (default: %LOCALAPPDATA%\Programs\Kalemba\kalemba.exe), --data the data folder (default: the
// program's). --settle does what a start does with the record of the last install, and nothing
// else. Exits 0 when the installer started (or --settle ran), 1 on a failure, 2 on bad
// arguments, 3 when no update was offered.
#include <windows.h>
#include <shlobj.h>

#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../soak/child_process.h"
#include "platform/data_folder.h"
#include "update/update_outcome.h"
#include "update/updater.h"
#include "windows_text.h"

namespace {

using kalemba::tools::path_of_utf8;

int usage(const std::string& why) {
  std::cerr << "kalemba_update_driver: " << why << "\n"
            << "usage: kalemba_update_driver [--version V] [--executable PATH] [--data DIR] [--settle]\n";
  return 2;
}

std::filesystem::path installed_executable() {
  PWSTR local = nullptr;
  std::filesystem::path out;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local)))
    out = std::filesystem::path(local) / L"Programs" / L"Kalemba" / L"kalemba.exe";
  CoTaskMemFree(local);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments = kalemba::tools::utf8_arguments(argc, argv);
  std::map<std::string, std::string> args;
  bool settle = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    if (name == "--settle") {
      settle = true;
      continue;
    }
    if (name.rfind("--", 0) != 0 || i + 1 >= arguments.size()) return usage("bad argument " + name);
    args[name.substr(2)] = arguments[++i];
  }
  for (const auto& [name, value] : args)
    if (name != "version" && name != "executable" && name != "data") return usage("unknown option --" + name);

  const std::string version = args.count("version") ? args["version"] : KALEMBA_VERSION;
  std::filesystem::path data;
  if (args.count("data")) {
    data = path_of_utf8(args["data"]);
  } else {
    auto folder = kalemba::platform::user_data_folder("be.meltrova.kalemba");
    if (!folder) return usage(folder.error());
    data = folder.value();
  }
  const std::filesystem::path executable =
      args.count("executable") ? path_of_utf8(args["executable"]) : installed_executable();

  if (settle) {
    const char* names[] = {"none", "took", "failed"};
    std::cout << "settle: " << names[static_cast<int>(kalemba::settle_pending_update(data, version))] << std::endl;
    return 0;
  }

  kalemba::UpdaterConfig config;
  config.server_url = KALEMBA_SERVER_URL;
  config.current_version = version;
  config.public_key = KALEMBA_UPDATE_PUBKEY;
  config.target = "windows";
  config.arch = "x86_64";
  kalemba::Updater updater(config);

  // The check, answered as the update service answers the front end.
  auto found = updater.check();
  if (!found) {
    std::cout << "check: error " << found.error() << std::endl;
    return 1;
  }
  if (!found.value()) {
    std::cout << "check: null" << std::endl;
    return 3;
  }
  const kalemba::Release& release = *found.value();
  nlohmann::json answer{{"version", release.version}, {"notes", release.notes}, {"pubDate", release.pub_date}};
  if (auto failure = kalemba::update_failure(data); failure && failure->version == release.version)
    answer["failed"] = {{"version", failure->version}, {"detail", failure->detail}};
  std::cout << "check: " << answer.dump() << std::endl;

  auto installed = updater.download_and_install(kalemba::InstallPlace{executable, data});
  if (!installed) {
    std::cout << "install: error " << installed.error() << std::endl;
    return 1;
  }
  std::cout << (installed.value() == kalemba::AfterInstall::exit ? "install: started the installer"
                                                                 : "install: replaced the executable")
            << std::endl;
  return 0;
}
