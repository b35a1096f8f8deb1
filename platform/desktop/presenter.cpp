// The presenter on SDL windows: each window's client picture is kept here
// and copied 1:1 into the window's framebuffer surface after every drawing,
// and again whenever the window is uncovered.
#include "platform/presenter.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/common/client_image.h"
#include "platform/desktop/desktop_windows.h"
#include "platform/trace.h"

namespace {

std::map<PlatWindowId, PlatClientImage> images;  // main thread only
bool picture_shown = false;                      // a first picture was drawn

// The picture of a window, fitted to its client size now.
PlatClientImage* image_of(PlatWindowId id, SDL_Window** window) {
  *window = desktop_sdl_window(id);
  if (!*window) return nullptr;
  int w = 0, h = 0;
  SDL_GetWindowSize(*window, &w, &h);
  PlatClientImage& image = images[id];
  plat_image_fit(image, w, h);
  return &image;
}

// Copies the rectangle of the picture into the window's surface and shows it.
void show(SDL_Window* window, const PlatClientImage& image, PlatRect r) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!surface) return;
  r.right = std::min({r.right, image.width, surface->w});
  r.bottom = std::min({r.bottom, image.height, surface->h});
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  if (r.right <= r.left || r.bottom <= r.top) return;
  const int w = r.right - r.left, h = r.bottom - r.top;
  const uint8_t* src = image.pixels.data() + (static_cast<size_t>(r.top) * image.width + r.left) * 4;
  const int src_pitch = image.width * 4;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  uint8_t* dst = static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(r.top) * surface->pitch +
                 static_cast<size_t>(r.left) * surface->format->BytesPerPixel;
  const Uint32 format = surface->format->format;
  if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
    // B, G, R, X in memory: the picture's own layout.
    for (int y = 0; y < h; ++y)
      std::memcpy(dst + static_cast<size_t>(y) * surface->pitch, src + static_cast<size_t>(y) * src_pitch,
                  static_cast<size_t>(w) * 4);
  } else {
    SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGB888, src, src_pitch, format, dst, surface->pitch);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  SDL_Rect rect{r.left, r.top, w, h};
  SDL_UpdateWindowSurfaceRects(window, &rect, 1);
}

// The first picture the program shows is worth a trace line.
void note_picture() {
  if (picture_shown) return;
  picture_shown = true;
  plat_trace("frame presented");
}

}  // namespace

void plat_present_copy(PlatWindowId id, const PlatPicture& source, int32_t sx, int32_t sy, int32_t width,
                       int32_t height, int32_t dx, int32_t dy) {
  SDL_Window* window = nullptr;
  if (PlatClientImage* image = image_of(id, &window)) {
    show(window, *image, plat_image_copy(*image, source, sx, sy, width, height, dx, dy));
    note_picture();
  }
}

void plat_present_stretch(PlatWindowId id, const PlatPicture& source, int32_t dx, int32_t dy, int32_t width,
                          int32_t height) {
  SDL_Window* window = nullptr;
  if (PlatClientImage* image = image_of(id, &window)) {
    show(window, *image, plat_image_stretch(*image, source, dx, dy, width, height));
    note_picture();
  }
}

void plat_present_fill_black(PlatWindowId id, int32_t x, int32_t y, int32_t width, int32_t height) {
  SDL_Window* window = nullptr;
  if (PlatClientImage* image = image_of(id, &window))
    show(window, *image, plat_image_fill(*image, x, y, width, height));
}

void desktop_presenter_show(PlatWindowId id) {
  SDL_Window* window = nullptr;
  if (PlatClientImage* image = image_of(id, &window)) show(window, *image, PlatRect{0, 0, image->width, image->height});
}

void desktop_presenter_forget(PlatWindowId id) { images.erase(id); }
