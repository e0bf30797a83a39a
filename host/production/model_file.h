// Opens a speech model file for the library: the path as the system names files.
#pragma once

#include <filesystem>

#include "whisper.h"

namespace kalemba {

// The library's context for the model at `path` (no decoding state yet), or nullptr with the
// library's description logged.
whisper_context* open_model_file(const std::filesystem::path& path, const whisper_context_params& params);

}  // namespace kalemba
