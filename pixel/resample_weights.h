// Lanczos-2 resampling weights, built once per axis for the separable
// resize: per destination position, the weights (x 65536) of the source
// pixels of its window.
#pragma once
#include <cstdint>

// State of the axis last built.
extern double lanczos_scale;          // destination-to-source scale
extern double lanczos_support;        // window radius in source pixels
extern double lanczos_inverse_scale;  // 1 / scale
extern int32_t lanczos_max_taps;
extern int32_t lanczos_stride;  // destination size + 1
extern int32_t lanczos_rows;    // max taps + 3
// lanczos_rows rows of lanczos_stride entries; tap k of destination i at
// k * stride + i. Entries past a position's tap count are 0.
extern int32_t* lanczos_weight_table;
extern uint32_t lanczos_capacity;  // bytes of the block

double resample_sinc(double x);
double resample_lanczos2(double x);

// Builds the table for the widths (horizontal) or the heights. Returns 0, or
// -1 when a size is below 1 or the table cannot be allocated (the table is
// then freed and null, and the resize must not run).
int resample_build_weights(bool horizontal, int32_t source_width, int32_t source_height, int32_t dest_width,
                           int32_t dest_height);
// Frees the table (after the resize's second pass).
void resample_free_weights();
// The window of destination position i on the axis last built: first source
// pixel and tap count.
void resample_window(int32_t i, int32_t* left, int32_t* taps);
