// Conversion of mono recordings to the recogniser's 16 000 Hz.
#pragma once

#include <cstdint>
#include <vector>

namespace kalemba {

constexpr std::uint32_t kRecogniserRate = 16000;

// Linear interpolation without a low-pass filter, positions in 64-bit float and samples in
// 32-bit float: from 48 000 Hz it keeps every third sample exactly.
std::vector<float> resample_to_16k(const std::vector<float>& samples, std::uint32_t rate);

}  // namespace kalemba
