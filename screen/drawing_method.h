// How the game's picture is drawn, from the player's settings.
#pragma once
#include <cstdint>

// 3 GPU bicubic, 2 GPU bilinear, 1 CPU bilinear, 0 CPU nearest.
extern uint8_t drawing_method;
extern uint8_t cpu_bilinear;  // the CPU scaler filters bilinearly
extern uint8_t gpu_drawing;   // the picture is drawn through the GPU
// Full screen changes the display's resolution.
extern uint8_t change_resolution_in_full_screen;

// The GPU path's options, forced once a settings file was read: layer
// textures in format code 21 with 32 bits per texel, the device-creation
// option off, the three sampler-state options 1, 1 and 0 and the four
// layer-texture options off. Zero until then.
extern int32_t layer_texture_format;
extern int32_t layer_texture_bits;
extern uint8_t gpu_device_option;
extern uint8_t gpu_sampler_options[3];
extern uint8_t layer_texture_options[4];

// Puts every value above back to its built-in default.
void drawing_settings_defaults();
