// Drawing pictures into a window's client area.
//
// Each window keeps its client area as a 32-bit picture of the client's size
// (bytes B, G, R, A, rows top-down). It is black when the window is made and
// again after every change of the client's size, as the window's black
// background is painted over whatever it showed. The engine draws into it
// with three operations, each clipped to the client area: a 1:1 copy of a
// rectangle, a nearest-neighbour stretch, and a black fill. The fourth byte
// of a pixel is kept but never shown.
//
// Desktop: the picture is shown 1:1 in the SDL window, unfiltered, after
// every operation, and shown again by the backend itself whenever the window
// is uncovered, without a message to the engine. Headless: tests read the
// picture back (plat_headless_window, `frame`).
//
// Main thread only.
#pragma once
#include <cstdint>

#include "platform/window.h"

// A source picture: rows top-down, `stride` bytes apart; every pixel of
// width x height must be readable.
struct PlatPicture {
  const uint8_t* pixels = nullptr;
  int32_t width = 0, height = 0;
  int64_t stride = 0;
};

// Copies the rectangle (sx, sy, width, height) of the source to (dx, dy).
// Parts outside the source or the client area are left out.
void plat_present_copy(PlatWindowId id, const PlatPicture& source, int32_t sx, int32_t sy, int32_t width,
                       int32_t height, int32_t dx, int32_t dy);
// Stretches the whole source over the rectangle (dx, dy, width, height):
// destination column d of the rectangle's `width` shows source column
// floor((2d + 1) * source width / (2 * width)), rows alike. A size below 1
// draws nothing.
void plat_present_stretch(PlatWindowId id, const PlatPicture& source, int32_t dx, int32_t dy, int32_t width,
                          int32_t height);
// Fills the rectangle with zero pixels.
void plat_present_fill_black(PlatWindowId id, int32_t x, int32_t y, int32_t width, int32_t height);
