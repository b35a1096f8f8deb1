// Per-pixel formulas of the row routines, shared by the scalar reference
// and by the vector forms for the pixels they handle one at a time.
//
// d and s are bytes of the destination and source pixel, sa and da their
// alpha bytes. Every floor of a possibly negative value is an arithmetic
// shift, which rounds toward minus infinity.
#pragma once
#include <cstdint>

namespace pixf {

inline int clamp_weight(int32_t w) { return w < 0 ? 0 : (w > 256 ? 256 : w); }
inline int clamp_byte(int64_t v) { return v < 0 ? 0 : (v > 255 ? 255 : static_cast<int>(v)); }
// d + floor((s - d) * w / 256), w in 0..256.
inline int mix(int d, int s, int w) { return d + ((s - d) * w >> 8); }
inline int ravg(int x, int y) { return (x + y + 1) >> 1; }
inline int min_i(int a, int b) { return a < b ? a : b; }
inline int max_i(int a, int b) { return a > b ? a : b; }
// floor(256 * s / a), 0 for a = 0 (the division table's rule).
inline int div_q(int a, int s) { return a > 0 ? (256 * s) / a : 0; }

// Slots 4 and 8, pixel pairs: the level decides how w = 128 rounds.
template <int L>
inline int crossfade_pair(int d, int s, int w) {
  if (w == 128) return L == 1 ? (d >> 1) + (s >> 1) : ravg(d, s);
  return mix(d, s, w);
}

// Slot 5, one single pixel (leading or trailing): colour bytes only.
inline void alpha_blend_single(uint8_t* d, const uint8_t* s) {
  int w = s[3] + 1;
  for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(mix(d[c], s[c], w));
}

// Slot 6, one single pixel.
template <int L>
inline void alpha_opacity_single(uint8_t* d, const uint8_t* s, int o) {
  int u = (s[3] * o) >> 8;
  for (int c = 0; c < 3; ++c) {
    if (L == 1)
      d[c] = static_cast<uint8_t>(((d[c] * (256 - u)) >> 8) + ((s[c] * (u + 1)) >> 8));
    else
      d[c] = static_cast<uint8_t>(mix(d[c], s[c], u + 1));
  }
}

// Slot 10, the trailing pixel: all bytes.
inline void add_opacity_single(uint8_t* d, const uint8_t* s, int o) {
  for (int c = 0; c < 4; ++c) d[c] = static_cast<uint8_t>(d[c] + (((min_i(255, d[c] + s[c]) - d[c]) * o) >> 8));
}

// Slot 15, the trailing pixel: all bytes.
inline void screen_single(uint8_t* d, const uint8_t* s) {
  for (int c = 0; c < 4; ++c) d[c] = static_cast<uint8_t>(s[c] + d[c] - (s[c] * d[c]) / 255);
}

// Slot 22: over onto a target with alpha.
inline void over_pixel(uint8_t* d, const uint8_t* s) {
  int sa = s[3], da = d[3];
  int a = da + sa - (da * sa) / 255;
  int w = div_q(a, sa);
  for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(mix(d[c], s[c], w));
  d[3] = static_cast<uint8_t>(a);
}

// Slot 23: over x opacity. The weight Q(a', sa) * o can push the sum out of
// the byte range when a' is small against sa; the result is clamped to
// 0..255 instead of keeping the low 8 bits (which turns white into black).
inline void over_opacity_pixel(uint8_t* d, const uint8_t* s, int o) {
  int sa = s[3], da = d[3];
  int a = da + (((sa - (da * sa) / 255) * o) >> 8);
  int64_t w = static_cast<int64_t>(div_q(a, sa)) * o;
  for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(clamp_byte(d[c] + (((s[c] - d[c]) * w) >> 16)));
  d[3] = static_cast<uint8_t>(a);
}

// Slot 24: over with the target's alpha scaled by o.
inline void over_target_scaled_pixel(uint8_t* d, const uint8_t* s, int o) {
  int sa = s[3];
  int t = (d[3] * o) >> 8;
  int a = t + sa - (t * sa) / 255;
  int w = div_q(a, sa);
  for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(mix(d[c], s[c], w));
  d[3] = static_cast<uint8_t>(a);
}

// Slot 25: over with two opacities; the colour result is clamped to 0..255.
inline void over_two_opacities_pixel(uint8_t* d, const uint8_t* s, int o1, int o2) {
  int sa = s[3];
  int t = (d[3] * o1) >> 8;
  int a = t + (((sa - (((sa + 1) * t) >> 8)) * o2) >> 8);
  for (int c = 0; c < 3; ++c) {
    int q = ((s[c] - d[c]) * o2) >> 8;
    d[c] = static_cast<uint8_t>(clamp_byte(d[c] + (q * sa) / (a + 1)));
  }
  d[3] = static_cast<uint8_t>(clamp_byte(a));
}

// Slot 7's weight for one byte on the soft path (levels 2/3, V != 256):
// clamp(r * floor(V/2) + k, 0, 255) + 1, with k = L + L*floor(V/2) - 128*V,
// worked in 64 bits so any level and softness a script sets stays exact.
inline int rule_soft_weight(int r, int64_t half_v, int64_t k) {
  int64_t x = r * half_v + k;
  return (x < 0 ? 0 : (x > 255 ? 255 : static_cast<int>(x))) + 1;
}

}  // namespace pixf
