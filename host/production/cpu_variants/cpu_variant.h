// Which build of the tensor library's processor kernels this program runs: the x86-64 baseline
// or the one for processors with AVX2, FMA, F16C and BMI2, chosen once from cpuid.
#pragma once

#include <string>
#include <vector>

namespace kalemba {

// "haswell" (AVX2, FMA, F16C, BMI2 and the operating system saves the AVX registers) or "x64".
const char* active_cpu_variant();

// The instruction-set features that the active kernels were compiled for, as the tensor
// library reports them ("SSE3", "AVX2", ...).
std::vector<std::string> active_cpu_features();

}  // namespace kalemba
