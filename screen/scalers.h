// The CPU scalers of the presentation, shared with the CG resize.
//
// Each writes every pixel of a destination of dw x dh pixels (stride dw * 4):
// pixels whose source position falls outside the source are cleared to 0
// (all four bytes). The source is sw x sh pixels with one spare row and four
// spare bytes behind it, as every pixel buffer of the engine has, since the
// bilinear forms read one pixel right of and one row below each sampled
// position. A destination side below 1 or above 8192 (the maps' size)
// leaves the destination untouched.
//
// They run on the thread of the frame tick and use the scaling maps of
// pixel/scale_maps.h; the nearest and multi-thread forms hand their rows to
// the worker pool (jobs 11 and 21) and return when it is done.
#pragma once
#include <cstdint>

// Nearest scaling of the source rectangle x0, y0 .. x1, y1 (inclusive,
// pixels, may reach outside the source).
void scr_scale_nearest(uint8_t* dst, const uint8_t* src, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t sw,
                       int32_t sh, int32_t dw, int32_t dh);
// Bilinear scaling, on the calling thread, of the source from x0, y0 to
// x1, y1 (in 1/100 pixel: the first and last destination pixels sample
// these) to a destination extent of dw100 x dh100 (1/100 pixel; the pixel
// counts are these / 100). Horizontal weights are sharpened.
void scr_scale_bilinear(uint8_t* dst, const uint8_t* src, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t sw,
                        int32_t sh, int32_t dw100, int32_t dh100);
// The same on the worker pool (job 21), which rounds its sums its own way.
void scr_scale_bilinear_mt(uint8_t* dst, const uint8_t* src, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t sw,
                           int32_t sh, int32_t dw100, int32_t dh100);

// The sharpening tables of the horizontal and vertical weights (equal):
// entry f = clamp(trunc((f - 128) * 1.25 + 128), 0, 255). Built by the
// first bilinear scaling.
extern uint8_t scale_sharpen_horizontal[256];
extern uint8_t scale_sharpen_vertical[256];
