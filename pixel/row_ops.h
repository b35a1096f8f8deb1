// The table of pixel-row routines: every other part of the engine reaches
// the row arithmetic through pixel_row_ops.
//
// Pixels are 32-bit B, G, R, A. Counts are byte counts (one pixel = 4 bytes;
// a count below one pixel, or a negative count, leaves the row untouched),
// except slot 21, which takes a source stride in pixels and a number of
// destination pixels. Weights and opacities run 0..256 and are clamped into
// that range. Every slot produces exactly the bytes of its processor level;
// two levels exist: 1 (the plain set) and 2/3 (the extended set). Rows are
// walked in pixel pairs; the last pixel of an odd count (and, at levels 2/3
// in slots 5 and 6, a leading pixel whose destination address is not a
// multiple of 8) is a single pixel, which some slots treat with their own
// formula.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pixel/cpu_features.h"

using RowZeroFn = void (*)(uint8_t* dst, int32_t n);
using RowFillByteFn = void (*)(uint8_t* dst, int32_t n, uint8_t value);
using RowFillWordFn = void (*)(uint8_t* dst, int32_t n, uint32_t value);
using RowCopyFn = void (*)(uint8_t* dst, const uint8_t* src, int32_t n);
using RowWeightFn = void (*)(uint8_t* dst, const uint8_t* src, int32_t weight, int32_t n);
using RowRuleFn = void (*)(uint8_t* dst, const uint8_t* src, const uint8_t* rule, int32_t level, int32_t vagueness,
                           int32_t n);
using RowMixFn = void (*)(uint8_t* out, const uint8_t* a, const uint8_t* b, int32_t weight, int32_t n);
using RowBoxFn = void (*)(uint8_t* dst, const uint8_t* src, int32_t source_stride_pixels, int32_t dst_pixels);
using RowTwoOpacityFn = void (*)(uint8_t* dst, const uint8_t* src, int32_t o1, int32_t o2, int32_t n);

// The 26 slots, in slot order.
struct PixelRowOps {
  RowZeroFn zero_fill;                 // 0: every byte 0
  RowFillByteFn fill_bytes;            // 1: every byte = value
  RowFillWordFn fill_words;            // 2: every 32-bit word = value
  RowCopyFn copy;                      // 3: dst = src
  RowWeightFn crossfade;               // 4: crossfade by weight
  RowCopyFn alpha_blend;               // 5: source-alpha blend
  RowWeightFn alpha_opacity;           // 6: source alpha x opacity
  RowRuleFn rule_wipe;                 // 7: rule wipe
  RowMixFn crossfade_into;             // 8: crossfade of two rows into a third
  RowCopyFn add;                       // 9
  RowWeightFn add_opacity;             // 10
  RowWeightFn add_alpha;               // 11 (weight ignored)
  RowWeightFn add_alpha_opacity;       // 12
  RowCopyFn subtract;                  // 13: source minus destination
  RowCopyFn multiply;                  // 14
  RowCopyFn screen;                    // 15
  RowWeightFn screen_opacity;          // 16
  RowCopyFn maximum;                   // 17
  RowCopyFn minimum;                   // 18
  RowCopyFn linear_burn;               // 19
  RowCopyFn linear_light;              // 20
  RowBoxFn box_average;                // 21: 2x2 average
  RowCopyFn over;                      // 22: over onto a target with alpha
  RowWeightFn over_opacity;            // 23
  RowWeightFn over_target_scaled;      // 24
  RowTwoOpacityFn over_two_opacities;  // 25
};

// Written only by pix_init_row_ops / pix_install_row_ops, before any worker
// exists; read-only afterwards.
extern PixelRowOps pixel_row_ops;
// The level the table was filled for (1, 2 or 3; 0 before the first fill).
extern int pix_row_level;
// True when the table holds the vector forms (SSE2) rather than the scalar
// reference; the blend spans follow the same choice.
extern bool pix_fast_forms;

// Level choice: 1, then 2 with SSE and the setting on, then 3 with SSE2 and
// its setting on (independently of the SSE test).
int pix_choose_level(const CpuFeatures& features, bool use_sse, bool use_sse2);

// Detects the processor and fills the table from the two settings ("use
// SSE", "use SSE2"; both on when the settings file is absent).
void pix_init_row_ops(bool use_sse, bool use_sse2);

// Fills the table for the given features and settings: the vector forms when
// the processor has SSE2 (and the build targets it), else the reference.
void pix_install_row_ops(const CpuFeatures& features, bool use_sse, bool use_sse2);

// The complete sets for a level (level 1, or 2/3): the scalar reference,
// which is the definition of each slot's bytes, and the vector forms, which
// give the same bytes. pix_fast_row_ops is the fastest vector set the
// processor runs: the SSE2 set (the reference on a build without SSE2),
// with the AVX2 forms in the slots that have one when pix_avx2_usable().
// pix_avx2_row_ops may be called only when pix_avx2_usable() is true.
PixelRowOps pix_reference_row_ops(int level);
PixelRowOps pix_fast_row_ops(int level);
PixelRowOps pix_sse2_row_ops(int level);
PixelRowOps pix_avx2_row_ops(int level);
// True when the AVX2 forms are built in and the processor runs them.
bool pix_avx2_usable();

// n bytes from the C heap, cleared through slot 0; null when the heap
// refuses (nothing is reported). Freed with free().
void* pix_alloc_zeroed(size_t n);
