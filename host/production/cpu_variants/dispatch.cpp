// The tensor library's processor backend is linked twice, its symbols prefixed per build (see
// whisper.cmake); this file is the one entry point the library itself calls,
// ggml_backend_cpu_reg, and picks the build this processor can run. Every other function of
// the backend is reached through the registration's function table, so it stays in that build.
#include <cpuid.h>

#include <ggml-backend.h>
#include <ggml-cpu.h>

#include "cpu_variant.h"

extern "C" {
ggml_backend_reg_t kalemba_cpu_x64_ggml_backend_cpu_reg(void);
ggml_backend_reg_t kalemba_cpu_haswell_ggml_backend_cpu_reg(void);
}

namespace kalemba {

namespace {

// AVX2, FMA, F16C and BMI2 in cpuid, and the AVX (YMM) state enabled by the operating system:
// without the latter the instructions exist but fault.
bool runs_haswell_kernels() {
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  const bool sse42 = ecx & bit_SSE4_2, fma = ecx & bit_FMA, osxsave = ecx & bit_OSXSAVE, avx = ecx & bit_AVX,
             f16c = ecx & bit_F16C;
  if (!(sse42 && fma && osxsave && avx && f16c)) return false;
  unsigned xcr0_low, xcr0_high;
  __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
  if ((xcr0_low & 0x6) != 0x6) return false;  // XMM and YMM state
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
  return (ebx & bit_AVX2) && (ebx & bit_BMI2);
}

}  // namespace

bool haswell_kernels() {
  static const bool haswell = runs_haswell_kernels();
  return haswell;
}

const char* active_cpu_variant() { return haswell_kernels() ? "haswell" : "x64"; }

std::vector<std::string> active_cpu_features() {
  std::vector<std::string> names;
  ggml_backend_reg_t reg = ggml_backend_cpu_reg();
  auto get_features = reinterpret_cast<ggml_backend_get_features_t>(
      ggml_backend_reg_get_proc_address(reg, "ggml_backend_get_features"));
  if (!get_features) return names;
  for (const ggml_backend_feature* f = get_features(reg); f && f->name; ++f)
    if (f->value && std::string(f->value) != "0") names.emplace_back(f->name);
  return names;
}

}  // namespace kalemba

extern "C" ggml_backend_reg_t ggml_backend_cpu_reg(void) {
  return kalemba::haswell_kernels() ? kalemba_cpu_haswell_ggml_backend_cpu_reg() : kalemba_cpu_x64_ggml_backend_cpu_reg();
}
