#include "model_file.h"

namespace kalemba {

// A Linux path is bytes, handed to the library as they are (the caller has checked that they
// are UTF-8). The library reads the file itself, in its own large reads.
whisper_context* open_model_file(const std::filesystem::path& path, const whisper_context_params& params) {
  return whisper_init_from_file_with_params_no_state(path.c_str(), params);
}

}  // namespace kalemba
