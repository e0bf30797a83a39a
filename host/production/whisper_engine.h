// The recogniser: whisper.cpp on the processor. Everything that touches the library is behind
// these two calls (whisper_engine.cpp is the only file that includes its header).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../result.h"

namespace kalemba {

class LoadedModel;  // a whisper.cpp context, freed when the last reference goes

// Loads a ggml model file: "model_load: invalid path" when the path is not Unicode text,
// "model_load: " and the library's description when it cannot load the file.
Result<std::shared_ptr<LoadedModel>> load_model_file(const std::filesystem::path& path);

// Greedy decoding of 16 000 Hz mono samples in the language `lang` (never detected), on a
// decoding state of its own: the joined, trimmed segment texts, possibly empty.
// "recognition: …" when no state can be made, the input is empty or decoding fails.
Result<std::string> recognise(LoadedModel& model, const std::vector<float>& samples, const std::string& lang);

}  // namespace kalemba
