// The parts of the WASAPI audio layer that are plain logic: which sample type a shared-mode mix
// format holds, its conversion to 32-bit float, and how a failed call reads in an error text.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <mmreg.h>

#include <cstddef>
#include <string>
#include <vector>

#include "../result.h"

namespace kalemba {

// The sample types the layer hands on: 32-bit float as it comes, 16-bit integers converted.
enum class MixSample { float32, int16 };

// The sample type of a mix format whose frames are packed (block size = channels × sample
// size), or a description of why the layer cannot record it.
Result<MixSample> mix_sample(const WAVEFORMATEX& format);

// Replaces `out` with `count` 16-bit samples from `data` as floats in [-1, 1).
void int16_to_float(const BYTE* data, std::size_t count, std::vector<float>& out);

// "<the system's message> (0x80070005)" in UTF-8, the audio client's own code name for its
// errors (which have no system message), or "error 0x…" when nothing is known about the code.
std::string describe_hresult(HRESULT code);

}  // namespace kalemba
