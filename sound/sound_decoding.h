// Opening a sound file held whole in memory: Ogg Vorbis through
// libvorbisfile over the file image, WAV by the project's RIFF reader, PCM
// used in place, any other WAV format tag converted once to 16-bit PCM.
//
// Results are 0 or positive on success and the sound thread's negative
// error codes on failure.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include "sound/sound_thread.h"

// The reader callbacks over a channel's file image (the datasource is the
// channel): reads never pass the image's end, seeks stay inside it.
size_t snd_ogg_read(void* ptr, size_t size, size_t count, void* channel);
int snd_ogg_seek(void* channel, ogg_int64_t offset, int origin);
int snd_ogg_close(void* channel);
long snd_ogg_tell(void* channel);
// A decoder over the channel's image from its start: 0, or the result of
// ov_open_callbacks.
int snd_ogg_open(SoundChannel* channel, OggVorbis_File* vf);

// The 4,044-byte WAV of 500 ms of 8 kHz 8-bit mono silence that the ROOT
// sound plays.
std::vector<uint8_t> snd_root_image();

// What the RIFF reader found in a WAV image: the "fmt " chunk's fields and
// bytes and the "data" chunk, both cut to what the image holds.
struct SoundRiff {
  SoundWaveFormat format;
  const uint8_t* fmt = nullptr;
  uint32_t fmt_size = 0;
  const uint8_t* data = nullptr;
  uint32_t data_size = 0;
};
// The outer RIFF "WAVE" chunk, its "fmt " chunk and a "data" chunk after
// it: 0, or -10030 (no image), -10040 (not RIFF), -10050 (not WAVE), -10060
// (no "fmt "), -10080 (no "data").
int snd_read_wav(const uint8_t* image, size_t size, SoundRiff* out);
// The chunks walked from the first one after "WAVE" (sizes rounded up to
// even) for "fmt " and "data": 0, or -10090 when the image is not RIFF WAVE
// or its "fmt " chunk is shorter than 14 bytes or missing, or "data" is
// missing.
int snd_parse_riff(const uint8_t* image, size_t size, SoundRiff* out);

// Error code of a failed conversion step: invalid handle -10330, out of
// memory -10350, invalid flag -10320, invalid parameter -10340, conversion
// not possible -10310; any other value counts as success (0).
enum SoundConvertFailure : int {
  snd_convert_ok = 0,
  snd_convert_invalid_handle,
  snd_convert_no_memory,
  snd_convert_invalid_flag,
  snd_convert_invalid_parameter,
  snd_convert_not_possible,
};
int snd_acm_error(int failure);
// Converts a non-PCM "data" chunk to 16-bit PCM of the same channels and
// rate: 0 with `out` holding the samples and `pcm` their format, or -10200
// (a tag or format it cannot take), -10220 (out of memory) or a conversion
// error of snd_acm_error.
int snd_convert_wav(const SoundRiff& riff, std::vector<uint8_t>* out, SoundWaveFormat* pcm);

// Opens the channel's file image by its kind (nothing when sound_enabled is
// 0): fills the format, length and loop end and creates the buffer.
int snd_open_format(SoundChannel* channel);
int snd_open_ogg(SoundChannel* channel);
int snd_open_wav(SoundChannel* channel);
