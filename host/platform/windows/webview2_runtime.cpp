/*
 * Loads the WebView2 loader library at run time and turns its failures into readable errors.
 * load() must succeed before create_environment() is used: it looks up the function that the
 * latter calls, and confirms that a runtime is installed.
 */
#include "webview2_runtime.h"

#include <cstdio>

#include "../../windows_text.h"

namespace kalemba::platform {

// Example: ERROR_FILE_NOT_FOUND as an HRESULT gives the system's text followed by (0x80070002), or
// the bare code when there is no text.
std::string hresult_text(HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  std::string text = system_message(static_cast<DWORD>(hr));
  return text.empty() ? std::string(code) : text + " (" + code + ")";
}

Status WebView2Runtime::load(const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / L"WebView2Loader.dll";
  loader_ = LoadLibraryExW(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!loader_)
    return error("webview2", "cannot load " + utf8_from_wide(file.wstring()) + ": " + hresult_text(HRESULT_FROM_WIN32(GetLastError())));
  create_ = reinterpret_cast<CreateEnvironment>(
      reinterpret_cast<void*>(GetProcAddress(loader_, "CreateCoreWebView2EnvironmentWithOptions")));
  auto available = reinterpret_cast<AvailableVersion>(
      reinterpret_cast<void*>(GetProcAddress(loader_, "GetAvailableCoreWebView2BrowserVersionString")));
  if (!create_ || !available) return error("webview2", "WebView2Loader.dll lacks the loader's functions");
  LPWSTR version = nullptr;
  HRESULT hr = available(nullptr, &version);
  // The loader allocates the string, so it is freed here once copied.
  if (version) {
    version_ = utf8_from_wide(version);
    CoTaskMemFree(version);
  }
  if (FAILED(hr) || version_.empty())
    return error("webview2", "no WebView2 runtime is installed: " + hresult_text(FAILED(hr) ? hr : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)));
  return ok_status();
}

HRESULT WebView2Runtime::create_environment(PCWSTR user_data, ICoreWebView2EnvironmentOptions* options,
                                            ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) const {
  if (!create_) return E_UNEXPECTED;
  return create_(nullptr, user_data, options, done);
}

}  // namespace kalemba::platform
