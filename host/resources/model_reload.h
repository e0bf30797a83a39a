// How the speech module learns that a new model file has been installed: it registers a
// hook at start, and a finished download of the model runs it.
#pragma once

#include <functional>

namespace kalemba {

// Replaces the hook; an empty function removes it. The hook runs on the thread of the
// download that installed the model, after the install record is saved, and should only
// start the reload (it must not wait for it).
void set_model_installed_hook(std::function<void()> hook);

// Runs the hook, if one is set.
void notify_model_installed();

}  // namespace kalemba
