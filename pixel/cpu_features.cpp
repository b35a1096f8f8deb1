/*
 * Reads the processor's CPUID registers and unpacks them into the shared cpu_features flags.
 * Decoding is kept apart from reading, so it can run on any register values; the AVX2 query stands
 * alone and does not touch the flags.
 */
#include "pixel/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

CpuFeatures cpu_features;

CpuFeatures pix_features_from_cpuid(uint32_t leaf1_edx, uint32_t leaf1_ecx, uint32_t ext1_edx, uint32_t ext1_ecx) {
  auto bit = [](uint32_t reg, int n) { return static_cast<uint8_t>((reg >> n) & 1); };
  CpuFeatures f{};
  f.mmx = bit(leaf1_edx, 23);
  f.amd_3dnow = bit(ext1_edx, 31);
  f.amd_3dnow_ext = bit(ext1_edx, 30);
  f.sse = bit(leaf1_edx, 25);
  f.sse2 = bit(leaf1_edx, 26);
  f.sse3 = bit(leaf1_ecx, 0);
  f.ssse3 = bit(leaf1_ecx, 9);
  f.sse41 = bit(leaf1_ecx, 19);
  f.sse42 = bit(leaf1_ecx, 20);
  f.sse4a = bit(ext1_ecx, 6);
  f.xop = bit(ext1_ecx, 11);
  return f;
}

void pix_detect_cpu_features() {
  // Cleared first, so the early return below leaves every flag at 0.
  cpu_features = CpuFeatures{};
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
#if defined(__i386__)
  // A 32-bit processor may lack CPUID: __get_cpuid_max tests whether the
  // EFLAGS.ID bit can be toggled and returns 0 when it cannot.
  if (__get_cpuid_max(0, nullptr) == 0) return;
#endif
  __cpuid(0, a, b, c, d);
  unsigned max_leaf = a;
  uint32_t l1_edx = 0, l1_ecx = 0, e1_edx = 0, e1_ecx = 0;
  if (max_leaf > 0) {
    __cpuid(1, a, b, c, d);
    // Copied out at once because the next CPUID call reuses the same four variables.
    l1_edx = d;
    l1_ecx = c;
  }
  unsigned max_ext = __get_cpuid_max(0x80000000u, nullptr);
  // __get_cpuid_max returns 0 when there are no extended leaves, which fails this test too.
  if (max_ext > 0x80000000u) {
    __cpuid(0x80000001u, a, b, c, d);
    e1_edx = d;
    e1_ecx = c;
  }
  cpu_features = pix_features_from_cpuid(l1_edx, l1_ecx, e1_edx, e1_ecx);
#endif
}

bool pix_cpu_has_avx2() {
#if defined(__x86_64__) || defined(__i386__)
  // Prepares the data that __builtin_cpu_supports reads; repeated calls are harmless.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}
