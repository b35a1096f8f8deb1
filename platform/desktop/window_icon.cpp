// The program's icon, drawn here: a white ring with a tail (a "Q") on a
// deep blue disc, 32 x 32 pixels.
#include <SDL.h>

#include <cstdint>
#include <vector>

#include "platform/desktop/desktop_windows.h"

namespace {

constexpr int kSide = 32;

uint32_t icon_pixel(int x, int y) {
  // Distances in half pixels from the centre, so the shapes are symmetric.
  const int dx = 2 * x + 1 - kSide, dy = 2 * y + 1 - kSide;
  const int d2 = dx * dx + dy * dy;
  const bool disc = d2 <= 31 * 31;
  const bool ring = d2 <= 21 * 21 && d2 >= 13 * 13;
  // The tail: a short bar from the ring's lower right towards the corner.
  const bool tail = dx >= 8 && dx <= 24 && dy >= 8 && dy <= 24 && (dx - dy <= 5 && dy - dx <= 5);
  if (ring || (tail && disc)) return 0xFFFFFFFFu;
  if (disc) return 0xFF203A8Cu;
  return 0x00000000u;
}

}  // namespace

void desktop_set_icon(SDL_Window* window) {
  std::vector<uint32_t> pixels(kSide * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) pixels[static_cast<size_t>(y) * kSide + x] = icon_pixel(x, y);
  SDL_Surface* icon =
      SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), kSide, kSide, 32, kSide * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!icon) return;
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}
