// Sound output: one mixing device and the looping PCM buffers that the
// sound thread streams into.
//
// A buffer is a ring of PCM bytes (1 or 2 channels, 8 or 16 bits, any rate
// from 100 to 200,000 Hz) that plays in a loop once started. Its play cursor
// is the byte offset of the frame being heard; its write cursor the first
// offset that may still be written without touching what the device has
// already taken. Both are frame-aligned. A lock gives a staging area for any
// byte range of the ring (two parts when the range wraps); the bytes reach
// the ring when the lock is released. Volume and pan are attenuations in
// hundredths of a decibel (volume -10,000..0; pan -10,000 full left to
// 10,000 full right, where the far side is attenuated); the frequency is the
// rate the buffer plays at.
//
// Every device mixes with the same core: each playing buffer resampled
// linearly to the device rate, scaled by 10^(cB/2000) per side, and summed
// with saturation into 16-bit stereo.
//
// Threads: any thread may call these; the sound thread is the engine's only
// caller. Buffers are known by small numbers (0 is "no buffer"); a number
// whose buffer is gone makes every call fail harmlessly.
//
// Desktop: an SDL2 audio device whose callback runs the mixer. Headless: the
// device renders the mix into memory as the virtual clock advances (at
// 44,100 Hz) and records the bytes of every lock (headless.h).
#pragma once
#include <cstdint>

struct PlatAudioDevice;
using PlatAudioBuffer = uint32_t;

struct PlatAudioFormat {
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t block_align = 0;
  uint16_t bits = 0;
};

constexpr int32_t plat_audio_volume_min = -10000;  // silence
constexpr int32_t plat_audio_pan_left = -10000;
constexpr int32_t plat_audio_pan_right = 10000;
constexpr uint32_t plat_audio_frequency_min = 100;
constexpr uint32_t plat_audio_frequency_max = 200000;

// Opens the default output device; null when there is none.
PlatAudioDevice* plat_audio_open();
// Releases every buffer and closes the device.
void plat_audio_close(PlatAudioDevice* device);

// A silent, stopped buffer of `bytes` bytes at the start of the ring; 0 when
// the format is refused (channels other than 1 or 2, bits other than 8 or
// 16, a block align other than channels x bits / 8, a rate outside the
// frequency range, a size that is not a whole number of frames) or no device
// is open.
PlatAudioBuffer plat_audio_create_buffer(const PlatAudioFormat& format, uint32_t bytes);
// Stops and frees the buffer.
void plat_audio_release_buffer(PlatAudioBuffer buffer);
// Plays from the current position, wrapping at the end of the ring.
bool plat_audio_play_looping(PlatAudioBuffer buffer);
// Stops; the position stays where it was.
bool plat_audio_stop(PlatAudioBuffer buffer);
bool plat_audio_get_cursors(PlatAudioBuffer buffer, uint32_t* play, uint32_t* write);

struct PlatAudioLock {
  uint8_t* part1 = nullptr;
  uint32_t size1 = 0;
  uint8_t* part2 = nullptr;  // the start of the ring when the range wraps
  uint32_t size2 = 0;
};
// Locks `bytes` bytes from `offset` (both below the ring's size); false when
// the range is bad or the buffer is already locked.
bool plat_audio_lock(PlatAudioBuffer buffer, uint32_t offset, uint32_t bytes, PlatAudioLock* lock);
// Copies the locked parts into the ring.
bool plat_audio_unlock(PlatAudioBuffer buffer, const PlatAudioLock& lock);

bool plat_audio_set_volume(PlatAudioBuffer buffer, int32_t centibels);
bool plat_audio_set_pan(PlatAudioBuffer buffer, int32_t centibels);
// 0 restores the buffer's own rate.
bool plat_audio_set_frequency(PlatAudioBuffer buffer, uint32_t hz);
// Copies the frame at the play cursor (at most `size` bytes): the bytes
// copied, 0 on failure.
uint32_t plat_audio_read_frame(PlatAudioBuffer buffer, uint8_t* out, uint32_t size);
