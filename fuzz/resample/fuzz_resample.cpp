// The resampler on arbitrary recordings: the first four bytes are the device's rate (never 0:
// capture refuses a device without one), the rest 32-bit float samples. The output has
// round(n × 16000 / rate) samples; for samples of a microphone (within ±1) every output lies
// between its two neighbouring inputs, and 48 000 Hz keeps every third sample exactly.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "../fuzz_check.h"
#include "production/resample.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  std::uint32_t rate;
  std::memcpy(&rate, data, 4);
  if (rate == 0) return 0;
  std::vector<float> samples((size - 4) / 4);
  if (!samples.empty()) std::memcpy(samples.data(), data + 4, samples.size() * 4);

  const double expected = std::round(static_cast<double>(samples.size()) * 16000.0 / rate);
  if (expected > 1 << 20) return 0;  // a rate far below any device's, on a long input: only slow
  const std::vector<float> out = kalemba::resample_to_16k(samples, rate);
  FUZZ_CHECK(out.size() == static_cast<std::size_t>(expected));

  const bool microphone_range =
      std::all_of(samples.begin(), samples.end(), [](float s) { return std::isfinite(s) && std::fabs(s) <= 1.0f; });
  if (!microphone_range) return 0;
  const double ratio = 16000.0 / rate;
  for (std::size_t i = 0; i < out.size(); ++i) {
    FUZZ_CHECK(std::isfinite(out[i]));
    const auto k = static_cast<std::size_t>(std::floor(static_cast<double>(i) / ratio));
    const float a = k < samples.size() ? samples[k] : 0.0f;
    const float b = k + 1 < samples.size() ? samples[k + 1] : a;
    FUZZ_CHECK(out[i] >= std::min(a, b) - 1e-6f && out[i] <= std::max(a, b) + 1e-6f);
  }
  if (rate == 48000)
    for (std::size_t i = 0; i < out.size(); ++i) FUZZ_CHECK(out[i] == samples[3 * i]);
  if (rate == 16000) FUZZ_CHECK(out == samples);
  return 0;
}
