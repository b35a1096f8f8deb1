// Processor features, detected once at start-up by CPUID.
#pragma once
#include <cstdint>

// Eleven byte flags (0 or 1), filled once by pix_detect_cpu_features and
// read-only afterwards.
struct CpuFeatures {
  uint8_t mmx;
  uint8_t amd_3dnow;
  uint8_t amd_3dnow_ext;
  uint8_t sse;
  uint8_t sse2;
  uint8_t sse3;
  uint8_t ssse3;
  uint8_t sse41;
  uint8_t sse42;
  uint8_t sse4a;
  uint8_t xop;
};

extern CpuFeatures cpu_features;

// Reads the CPUID leaves into cpu_features. Leaf 1 is read only when leaf 0
// reports a maximum leaf above 0, leaf 0x80000001 only when the maximum
// extended leaf is above 0x80000000. Without CPUID every flag stays 0.
void pix_detect_cpu_features();

// The flags as a given set of CPUID registers sets them (leaf 1 EDX/ECX,
// leaf 0x80000001 EDX/ECX), for the detection and its tests.
CpuFeatures pix_features_from_cpuid(uint32_t leaf1_edx, uint32_t leaf1_ecx, uint32_t ext1_edx, uint32_t ext1_ecx);

// True when the running processor and system can execute AVX2 code. Not one
// of the eleven flags: it only picks faster forms of the same routines.
bool pix_cpu_has_avx2();
