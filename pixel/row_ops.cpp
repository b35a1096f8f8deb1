#include "pixel/row_ops.h"

#include <cstdlib>
#include <cstring>

PixelRowOps pixel_row_ops;
int pix_row_level = 0;
bool pix_fast_forms = false;

int pix_choose_level(const CpuFeatures& features, bool use_sse, bool use_sse2) {
  int level = 1;
  if (features.sse && use_sse) level = 2;
  if (features.sse2 && use_sse2) level = 3;
  // The MMX flag is not tested: level 1 assumes at least MMX.
  return level;
}

// Defined by the AVX2 file: whether it was compiled for AVX2.
extern const bool pix_avx2_compiled;

bool pix_avx2_usable() {
  static const bool usable = pix_avx2_compiled && pix_cpu_has_avx2();
  return usable;
}

PixelRowOps pix_fast_row_ops(int level) {
  return pix_avx2_usable() ? pix_avx2_row_ops(level) : pix_sse2_row_ops(level);
}

void pix_install_row_ops(const CpuFeatures& features, bool use_sse, bool use_sse2) {
  pix_row_level = pix_choose_level(features, use_sse, use_sse2);
#if defined(__SSE2__)
  pix_fast_forms = features.sse2 != 0;
#else
  pix_fast_forms = false;
#endif
  pixel_row_ops = pix_fast_forms ? pix_fast_row_ops(pix_row_level) : pix_reference_row_ops(pix_row_level);
}

void pix_init_row_ops(bool use_sse, bool use_sse2) {
  pix_detect_cpu_features();
  pix_install_row_ops(cpu_features, use_sse, use_sse2);
}

void* pix_alloc_zeroed(size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) return nullptr;
  // Slot 0 takes a 32-bit count; larger blocks are cleared in pieces.
  uint8_t* b = static_cast<uint8_t*>(p);
  constexpr size_t kPiece = size_t{1} << 30;
  for (size_t done = 0; done < n; done += kPiece) {
    size_t len = n - done < kPiece ? n - done : kPiece;
    if (pixel_row_ops.zero_fill != nullptr)
      pixel_row_ops.zero_fill(b + done, static_cast<int32_t>(len));
    else
      std::memset(b + done, 0, len);
  }
  return p;
}
