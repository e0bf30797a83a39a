// Checks a speech model file before the recogniser reads it. The recogniser trusts the sizes
// written in the file (a tensor's dimension count fills a four-slot array on its stack), so a
// damaged or hostile file could crash the process at every start; this walks the same layout
// and refuses anything that the small multilingual model and its smaller test cousins never hold.
#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>

#include "../result.h"

namespace kalemba {

// Reads the whole layout of a ggml speech model of `length` bytes: magic, hyper-parameters
// within the small model's shape, mel filters, vocabulary, and every tensor (its dimension
// count, name, type, shape and data), each bounded by the file. The tensor data itself is
// skipped, not read. "model_load: " and what is wrong.
Status check_model_stream(std::istream& in, std::uint64_t length);

// The same for a file; "model_load: " also when it cannot be opened or measured.
Status check_model_file(const std::filesystem::path& path);

}  // namespace kalemba
