#include <fstream>

#include "model_file.h"

namespace kalemba {

namespace {

// The library reads the model through these, from a stream opened here: its own file opening
// takes a narrow path, which Windows reads in the ANSI code page, so a data folder under a user
// name outside that code page could not be opened.
std::size_t read_model(void* stream, void* output, std::size_t size) {
  auto* in = static_cast<std::ifstream*>(stream);
  in->read(static_cast<char*>(output), static_cast<std::streamsize>(size));
  return static_cast<std::size_t>(in->gcount());
}
bool model_ended(void* stream) { return static_cast<std::ifstream*>(stream)->eof(); }
void close_model(void* stream) { static_cast<std::ifstream*>(stream)->close(); }

}  // namespace

whisper_context* open_model_file(const std::filesystem::path& path, const whisper_context_params& params) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return nullptr;
  whisper_model_loader loader{};
  loader.context = &file;
  loader.read = read_model;
  loader.eof = model_ended;
  loader.close = close_model;
  return whisper_init_with_params_no_state(&loader, params);
}

}  // namespace kalemba
