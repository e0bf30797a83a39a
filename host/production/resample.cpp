/*
 * Computes each output sample by mapping its index back to a position in the input and
 * interpolating between the two samples around it.
 */
#include "resample.h"

#include <cmath>
#include <limits>

namespace kalemba {

namespace {

// A 64-bit float as an unsigned 64-bit count: negative (or NaN) gives 0, too large the largest.
std::uint64_t saturating_count(double x) {
  if (!(x > 0.0)) return 0;
  // The literal is 2^64; casting a double that large to 64 bits is undefined.
  if (x >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(x);
}

}  // namespace

std::vector<float> resample_to_16k(const std::vector<float>& samples, std::uint32_t rate) {
  const double ratio = static_cast<double>(kRecogniserRate) / static_cast<double>(rate);
  const std::uint64_t n = samples.size();
  const std::uint64_t m = saturating_count(std::round(static_cast<double>(n) * ratio));
  std::vector<float> out;
  out.reserve(m);
  for (std::uint64_t i = 0; i < m; ++i) {
    // From 24 000 Hz the ratio is 2/3, so output 1 lies at position 1.5, halfway between samples 1
    // and 2.
    const double pos = static_cast<double>(i) / ratio;
    const std::uint64_t k = saturating_count(std::floor(pos));
    const float a = k < n ? samples[k] : 0.0f;
    // After the last sample its value is held; k + 1 is 0 only when k has saturated.
    const float b = k + 1 < n && k + 1 != 0 ? samples[k + 1] : a;
    const float f = static_cast<float>(pos - static_cast<double>(k));
    out.push_back((b - a) * f + a);
  }
  return out;
}

}  // namespace kalemba
