/*
 * Holds the drawing settings as globals whose starting values the reset function repeats, so a
 * changed default must be edited in both places.
 */
#include "screen/drawing_method.h"

uint8_t drawing_method = 0;
uint8_t cpu_bilinear = 1;
uint8_t gpu_drawing = 0;
uint8_t change_resolution_in_full_screen = 1;
int32_t layer_texture_format = 0;
int32_t layer_texture_bits = 0;
uint8_t gpu_device_option = 0;
uint8_t gpu_sampler_options[3] = {};
uint8_t layer_texture_options[4] = {};

void drawing_settings_defaults() {
  // draw_frame switches to these same three values when a GPU present fails.
  drawing_method = 0;
  cpu_bilinear = 1;
  gpu_drawing = 0;
  change_resolution_in_full_screen = 1;
  layer_texture_format = 0;
  layer_texture_bits = 0;
  gpu_device_option = 0;
  for (uint8_t& o : gpu_sampler_options) o = 0;
  for (uint8_t& o : layer_texture_options) o = 0;
}
