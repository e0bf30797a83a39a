/*
 * Compares the kernels chosen at run time with a second detection of the processor's abilities,
 * through both the reported variant name and the tensor library's own feature list. Without
 * KALEMBA_CPU_VARIANTS it holds no test.
 */
#include <gtest/gtest.h>

#if defined(KALEMBA_CPU_VARIANTS)

#include <algorithm>
#include <iostream>

#include "cpu_variants/cpu_variant.h"

namespace kalemba {
namespace {

bool has(const std::vector<std::string>& features, const char* name) {
  return std::find(features.begin(), features.end(), name) != features.end();
}

// The processor is asked again here through the compiler's own detection, not the dispatcher's.
TEST(CpuVariant, TheKernelsMatchTheProcessor) {
  __builtin_cpu_init();
  const bool haswell = __builtin_cpu_supports("avx") && __builtin_cpu_supports("avx2") &&
                       __builtin_cpu_supports("fma") && __builtin_cpu_supports("f16c") &&
                       __builtin_cpu_supports("bmi2");
  const std::vector<std::string> features = active_cpu_features();
  std::string list;
  for (const auto& f : features) list += " " + f;
  std::cout << "processor kernels: " << active_cpu_variant() << " (compiled for:" << list << ")\n";

  EXPECT_STREQ(active_cpu_variant(), haswell ? "haswell" : "x64");
  // The comparison works both ways: on a baseline processor all five must be absent, so kernels
  // compiled for too much fail here as well.
  for (const char* feature : {"AVX", "AVX2", "FMA", "F16C", "BMI2"})
    EXPECT_EQ(has(features, feature), haswell) << feature;
}

}  // namespace
}  // namespace kalemba

#endif
