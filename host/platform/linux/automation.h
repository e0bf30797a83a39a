// WebDriver automation of the window. Only the test build links the real implementation;
// the shipped executable links automation_off.cpp, so automation cannot be reached there.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>

#include "../platform.h"

namespace kalemba::platform::automation {

// Allows automation on the context and hands the window's view to a WebDriver session.
// Returns whether the view must be created as controlled by automation.
bool enable(WebKitWebContext* context, std::function<WebKitWebView*()> view, const Identity& identity);

}  // namespace kalemba::platform::automation
