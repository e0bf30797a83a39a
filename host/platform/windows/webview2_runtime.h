// The WebView2 loader, shipped beside the executable, and the runtime it finds on the system.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

#include "../../result.h"
#include "WebView2.h"

namespace kalemba::platform {

// "<the system's text> (0x80070002)".
std::string hresult_text(HRESULT hr);

class WebView2Runtime {
 public:
  // Loads "WebView2Loader.dll" from `folder` (the executable's, never the search path) and asks
  // it for an installed runtime: "webview2: ..." when the loader is missing or broken or no
  // runtime is installed (the loader answers 0x80070002 then).
  Status load(const std::filesystem::path& folder);

  // The version of the runtime found by load(), as the loader names it.
  const std::string& version() const { return version_; }

  HRESULT create_environment(PCWSTR user_data, ICoreWebView2EnvironmentOptions* options,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) const;

 private:
  using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                     ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
  using AvailableVersion = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);
  HMODULE loader_ = nullptr;  // kept for the life of the process
  CreateEnvironment create_ = nullptr;
  std::string version_;
};

}  // namespace kalemba::platform
