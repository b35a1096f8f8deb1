// Writes sound files for tests, the benchmarks and the demo game: WAV
// (PCM of 8 or 16 bits in mono or stereo, IMA ADPCM, extra chunks, odd
// sizes, any field written wrong on purpose) and Ogg Vorbis through
// libvorbisenc (mono, stereo, chained streams), from signals whose samples
// tell their position.
//
//   WavSpec w;                      // 16-bit mono PCM at 8,000 Hz
//   w.channels = 2;
//   auto file = wav_file(w, pcm_ramp(w.channels, w.bits, 8000));
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A chunk written as given (the size field may lie).
struct WavChunk {
  std::string id;  // four characters
  std::vector<uint8_t> body;
  std::optional<uint32_t> size;  // written in place of body.size()
};

struct WavSpec {
  std::string riff = "RIFF";
  std::string form = "WAVE";
  uint16_t tag = 1;
  uint16_t channels = 1;
  uint32_t rate = 8000;
  uint16_t bits = 16;
  std::optional<uint16_t> block_align;           // channels x bits / 8 unless given
  std::optional<uint32_t> average_bytes;         // rate x block align unless given
  std::vector<uint8_t> extra;                    // bytes behind the 18-byte header
  bool extended = false;                         // write the 18-byte form (with its extra size) for PCM too
  std::optional<uint16_t> extra_size;            // written in place of extra.size()
  std::optional<std::vector<uint8_t>> fmt_body;  // the whole "fmt " body, written instead
  std::optional<uint32_t> fmt_size;
  std::optional<uint32_t> data_size;
  std::optional<uint32_t> riff_size;
  bool omit_fmt = false;
  bool omit_data = false;
  bool data_before_fmt = false;
  std::vector<WavChunk> before_fmt;  // chunks between "WAVE" and "fmt "
  std::vector<WavChunk> before_data;
  std::vector<WavChunk> after_data;
  std::vector<uint8_t> trailing;  // bytes behind the RIFF chunk
};

// The WAV file holding `data` as its "data" chunk (chunks of odd size are
// followed by a pad byte).
std::vector<uint8_t> wav_file(const WavSpec& format, const std::vector<uint8_t>& data);

// PCM whose samples tell their frame: 16-bit channel 0 is frame mod 32,768
// and channel 1 frame / 32,768 (mod 32,768); 8-bit channel 0 is frame mod
// 256 and channel 1 frame / 256 (mod 256).
std::vector<uint8_t> pcm_ramp(uint16_t channels, uint16_t bits, uint32_t frames, uint32_t first_frame = 0);
// The frame a sample frame of pcm_ramp tells.
uint32_t pcm_ramp_frame(const uint8_t* frame, uint16_t channels, uint16_t bits);
// `frames` frames of one value in every sample.
std::vector<uint8_t> pcm_constant(uint16_t channels, uint16_t bits, uint32_t frames, int value);

// IMA ADPCM (tag 0x11, 4 bits) of interleaved 16-bit samples, and the
// samples a decoder gives back for it (the last block padded with silence).
struct AdpcmWav {
  std::vector<uint8_t> file;
  std::vector<int16_t> decoded;
  uint32_t samples_per_block = 0;
};
AdpcmWav ima_adpcm_wav(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate, uint16_t block_align = 0);
// A tone whose pitch changes with the position (interleaved 16-bit), so
// that positions differ when encoded lossily.
std::vector<int16_t> sweep_signal(uint16_t channels, uint32_t rate, uint32_t frames);

// One Ogg Vorbis stream of interleaved 16-bit samples.
std::vector<uint8_t> ogg_vorbis_file(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate,
                                     int serial = 1, float quality = 0.3f);
// What a continuous decode of a whole Ogg Vorbis file gives (16-bit
// little-endian interleaved bytes); empty when it does not open.
std::vector<uint8_t> ogg_decode_all(const std::vector<uint8_t>& file);
