// The mixer core shared by both audio backends: the buffers of platform/audio.h
// and the routine that mixes the playing ones into 16-bit stereo at the
// device rate. The desktop backend calls audio_mixer_render from its SDL
// callback; the headless backend calls it as the virtual clock advances.
//
// Every routine takes the mixer's own lock, so the render thread and the
// callers of platform/audio.h may run at the same time.
#pragma once
#include <cstdint>

#include "platform/audio.h"

// Starts mixing for a device of `device_rate` frames per second whose
// output is heard `latency_frames` device frames after it was mixed (the
// play cursor lags the mixing position by that much). Forgets every buffer.
void audio_mixer_start(uint32_t device_rate, uint32_t latency_frames);
// Forgets every buffer; buffer calls fail until the next start.
void audio_mixer_stop();

// Mixes `frames` stereo frames into `out` (2 x frames samples) and moves
// every playing buffer on.
void audio_mixer_render(int16_t* out, uint32_t frames);

// What a buffer holds, for the headless backend's read-back.
struct AudioMixerBufferInfo {
  PlatAudioFormat format;
  uint32_t bytes = 0;
  bool playing = false;
  int32_t volume = 0;
  int32_t pan = 0;
  uint32_t frequency = 0;
  uint64_t started_frame = 0;  // device frame at which it last started playing
  uint64_t frames_played = 0;  // buffer frames the mixer has taken since it was made
};
bool audio_mixer_buffer_info(PlatAudioBuffer buffer, AudioMixerBufferInfo* out);
