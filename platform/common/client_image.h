// A window's client area as a picture, and the three drawing operations of
// the presenter on it; each backend keeps one per window and shows it.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/presenter.h"

struct PlatClientImage {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;  // width * 4 bytes a row
};

// Gives the image the client's size; a change of size leaves it black.
void plat_image_fit(PlatClientImage& image, int32_t width, int32_t height);

// The operations of platform/presenter.h on the image. Each returns the
// rectangle it changed (empty: right <= left or bottom <= top).
PlatRect plat_image_copy(PlatClientImage& image, const PlatPicture& source, int32_t sx, int32_t sy, int32_t width,
                         int32_t height, int32_t dx, int32_t dy);
PlatRect plat_image_stretch(PlatClientImage& image, const PlatPicture& source, int32_t dx, int32_t dy, int32_t width,
                            int32_t height);
PlatRect plat_image_fill(PlatClientImage& image, int32_t x, int32_t y, int32_t width, int32_t height);
