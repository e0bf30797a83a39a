// Small COM objects of the program's own for WebView2 (MinGW has no WRL to make them): a
// handler that calls a function object, and the environment's options.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>

#include "WebView2.h"

namespace kalemba::platform {

// A reference-counted object implementing `Interface`, whose one method `Invoke(Args...)`
// calls `fn`. An exception never crosses into the web view: it becomes E_FAIL.
template <class Interface, const IID& kIid, class... Args>
class Handler final : public Interface {
 public:
  explicit Handler(std::function<HRESULT(Args...)> fn) : fn_(std::move(fn)) {}
  Handler(const Handler&) = delete;
  Handler& operator=(const Handler&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, kIid)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
    try {
      return fn_(args...);
    } catch (...) {
      return E_FAIL;
    }
  }

 private:
  ~Handler() = default;
  std::function<HRESULT(Args...)> fn_;
  std::atomic<ULONG> refs_{1};
};

// Makes a handler; the caller passes it to the view and then calls Release() on it.
template <class Interface, const IID& kIid, class... Args, class Fn>
Interface* make_handler(Fn&& fn) {
  return new Handler<Interface, kIid, Args...>(std::function<HRESULT(Args...)>(std::forward<Fn>(fn)));
}

// A copy of `text` in memory the caller frees with CoTaskMemFree, as COM getters hand out.
inline HRESULT com_string(const std::wstring& text, LPWSTR* out) {
  if (!out) return E_POINTER;
  *out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (!*out) return E_OUTOFMEMORY;
  std::copy(text.c_str(), text.c_str() + text.size() + 1, *out);
  return S_OK;
}

// The options the environment is created with: extra arguments for the browser processes and
// the oldest runtime the program needs.
class EnvironmentOptions final : public ICoreWebView2EnvironmentOptions {
 public:
  EnvironmentOptions(std::wstring arguments, std::wstring oldest_runtime)
      : arguments_(std::move(arguments)), oldest_runtime_(std::move(oldest_runtime)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ICoreWebView2EnvironmentOptions)) {
      *out = static_cast<ICoreWebView2EnvironmentOptions*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return com_string(arguments_, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    arguments_ = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return com_string(language_, value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
    language_ = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return com_string(oldest_runtime_, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    oldest_runtime_ = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* value) override {
    if (!value) return E_POINTER;
    *value = FALSE;  // the page signs in nowhere
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return S_OK; }

 private:
  ~EnvironmentOptions() = default;
  std::wstring arguments_, oldest_runtime_, language_;
  std::atomic<ULONG> refs_{1};
};

}  // namespace kalemba::platform
