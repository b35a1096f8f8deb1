/*
 * Builds WAV and Ogg Vorbis files in memory and decodes Vorbis back to PCM. WAV bytes go through
 * small little-endian append helpers into chunks, which are then wrapped in a RIFF header. The
 * ADPCM writer picks each nibble by running its own decoder model on trial copies, records what
 * that model yields and passes the finished blocks to the WAV writer. Vorbis encoding drives
 * libvorbisenc and libogg by hand, while decoding hands vorbisfile callbacks that read from a byte
 * vector.
 */
#include "tests/support/sound_writer.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

namespace {

void put16(std::vector<uint8_t>* w, uint16_t v) {
  w->push_back(static_cast<uint8_t>(v));
  w->push_back(static_cast<uint8_t>(v >> 8));
}
// Low half first, so 0x11223344 is appended as 44 33 22 11.
void put32(std::vector<uint8_t>* w, uint32_t v) {
  put16(w, static_cast<uint16_t>(v));
  put16(w, static_cast<uint16_t>(v >> 16));
}
// Short ids are padded with spaces and long ones cut, so an id takes exactly four bytes.
void put_id(std::vector<uint8_t>* w, const std::string& id) {
  std::string t = id;
  t.resize(4, ' ');
  w->insert(w->end(), t.begin(), t.end());
}

void put_chunk(std::vector<uint8_t>* w, const WavChunk& c) {
  put_id(w, c.id);
  put32(w, c.size.value_or(static_cast<uint32_t>(c.body.size())));
  w->insert(w->end(), c.body.begin(), c.body.end());
  // Padding follows the real body size, even when the size field was overridden, and is not
  // counted in that field: a 3-byte body writes size 3 and takes 12 bytes with its header.
  if (c.body.size() % 2) w->push_back(0);
}

// IMA ADPCM step sizes and index changes.
constexpr int16_t kImaSteps[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the whole nibble. Magnitudes 0 to 3 step down one table entry, 4 to 7 step up by 2 to
// 8; the second half repeats the first because bit 3 is only the sign.
constexpr int kImaIndex[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

struct ImaState {
  int predictor = 0;
  int index = 0;
  // The decoder's step for nibble n (the difference computed in one
  // product, as common decoders do); the state moves on as a decoder's does.
  int16_t decode(int n) {
    const int step = kImaSteps[index];
    // From the initial state the step is 7, so nibble 7 gives (15 * 7) >> 3 = 13, and nibble 15
    // gives the same difference downwards. Either one moves the index to 8, where the step is 16.
    const int diff = ((2 * (n & 7) + 1) * step) >> 3;
    predictor = std::clamp(n & 8 ? predictor - diff : predictor + diff, -32768, 32767);
    // The clamp keeps the next lookup inside the 89 table entries.
    index = std::clamp(index + kImaIndex[n], 0, 88);
    return static_cast<int16_t>(predictor);
  }
  // The nibble whose decoded value comes closest to `sample`.
  int encode(int sample) {
    // Trials run on copies, so this leaves the state unchanged; the caller must pass the result to
    // decode() to move on. On equal errors the lowest nibble wins.
    int best = 0, best_error = INT32_MAX;
    for (int n = 0; n < 16; ++n) {
      ImaState trial = *this;
      const int error = std::abs(trial.decode(n) - sample);
      if (error < best_error) {
        best = n;
        best_error = error;
      }
    }
    return best;
  }
};

}  // namespace

std::vector<uint8_t> wav_file(const WavSpec& s, const std::vector<uint8_t>& data) {
  const uint16_t block_align = s.block_align.value_or(static_cast<uint16_t>(s.channels * s.bits / 8));
  std::vector<uint8_t> fmt;
  // A given body replaces all the fields below, including the derived block align.
  if (s.fmt_body) {
    fmt = *s.fmt_body;
  } else {
    put16(&fmt, s.tag);
    put16(&fmt, s.channels);
    put32(&fmt, s.rate);
    put32(&fmt, s.average_bytes.value_or(s.rate * block_align));
    put16(&fmt, block_align);
    put16(&fmt, s.bits);
    // Tags other than 1 get the extra-size field even with no extra bytes, which makes the body 18
    // bytes instead of 16.
    if (s.extended || s.tag != 1 || !s.extra.empty()) {
      put16(&fmt, s.extra_size.value_or(static_cast<uint16_t>(s.extra.size())));
      fmt.insert(fmt.end(), s.extra.begin(), s.extra.end());
    }
  }
  const WavChunk fmt_chunk{"fmt ", fmt, s.fmt_size};
  const WavChunk data_chunk{"data", data, s.data_size};

  std::vector<uint8_t> body;
  put_id(&body, s.form);
  for (const WavChunk& c : s.before_fmt) put_chunk(&body, c);
  if (s.data_before_fmt && !s.omit_data) put_chunk(&body, data_chunk);
  if (!s.omit_fmt) put_chunk(&body, fmt_chunk);
  for (const WavChunk& c : s.before_data) put_chunk(&body, c);
  if (!s.data_before_fmt && !s.omit_data) put_chunk(&body, data_chunk);
  for (const WavChunk& c : s.after_data) put_chunk(&body, c);

  std::vector<uint8_t> w;
  put_id(&w, s.riff);
  // Counts the form id and the padded chunks, but neither this 8-byte header nor the trailing
  // bytes. Default PCM with 100 data bytes gives 4 + 24 + 108 = 136.
  put32(&w, s.riff_size.value_or(static_cast<uint32_t>(body.size())));
  w.insert(w.end(), body.begin(), body.end());
  w.insert(w.end(), s.trailing.begin(), s.trailing.end());
  return w;
}

std::vector<uint8_t> pcm_ramp(uint16_t channels, uint16_t bits, uint32_t frames, uint32_t first_frame) {
  std::vector<uint8_t> w;
  w.reserve(static_cast<size_t>(frames) * channels * bits / 8);
  for (uint32_t k = 0; k < frames; ++k) {
    const uint32_t f = first_frame + k;
    for (uint16_t c = 0; c < channels; ++c) {
      if (bits == 16) {
        // Frame 32,770 gives 2 in channel 0 and 1 in channel 1. Staying below 32,768 keeps the
        // samples non-negative when read as signed.
        put16(&w, static_cast<uint16_t>(c == 0 ? f % 32768 : f / 32768 % 32768));
      } else {
        w.push_back(static_cast<uint8_t>(c == 0 ? f % 256 : f / 256 % 256));
      }
    }
  }
  return w;
}

// Inverse of pcm_ramp. Mono has no high part, so its result is the frame modulo 32,768 or 256, and
// callers must allow for the wrap.
uint32_t pcm_ramp_frame(const uint8_t* frame, uint16_t channels, uint16_t bits) {
  if (bits == 16) {
    const uint32_t low = static_cast<uint32_t>(frame[0] | frame[1] << 8);
    const uint32_t high = channels == 2 ? static_cast<uint32_t>(frame[2] | frame[3] << 8) : 0;
    return high * 32768 + low;
  }
  return (channels == 2 ? frame[1] * 256u : 0u) + frame[0];
}

// The value is cut to the sample width. WAV stores 8-bit samples unsigned, so silence there is
// 128, while for 16 bits it is 0.
std::vector<uint8_t> pcm_constant(uint16_t channels, uint16_t bits, uint32_t frames, int value) {
  std::vector<uint8_t> w;
  for (uint32_t k = 0; k < frames * channels; ++k) {
    if (bits == 16)
      put16(&w, static_cast<uint16_t>(value));
    else
      w.push_back(static_cast<uint8_t>(value));
  }
  return w;
}

AdpcmWav ima_adpcm_wav(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate, uint16_t block_align) {
  // The default gives 505 samples per block for mono ((256 - 4) * 2 + 1) and for stereo alike.
  // Channels must be 1 or 2, as there are two states, and a block must hold whole 4-byte groups
  // for each channel.
  if (block_align == 0) block_align = static_cast<uint16_t>(256 * channels);
  AdpcmWav out;
  // Each channel: a 4-byte header holding the first sample, then groups of
  // 4 bytes (8 samples) interleaved channel by channel.
  const uint32_t per_block = (block_align - 4u * channels) * 2u / channels + 1u;
  out.samples_per_block = per_block;
  const size_t frames = samples.size() / channels;
  const size_t blocks = (frames + per_block - 1) / per_block;
  auto sample = [&](size_t frame, int c) -> int { return frame < frames ? samples[frame * channels + c] : 0; };
  std::vector<uint8_t> data;
  out.decoded.assign(blocks * per_block * channels, 0);
  ImaState state[2];
  for (size_t b = 0; b < blocks; ++b) {
    const size_t first = b * per_block;
    for (int c = 0; c < channels; ++c) {
      // The predictor restarts from the exact sample at each block, while the step index carries
      // over. The header stores both, so a block can be decoded without the ones before it.
      state[c].predictor = sample(first, c);
      put16(&data, static_cast<uint16_t>(state[c].predictor));
      data.push_back(static_cast<uint8_t>(state[c].index));
      data.push_back(0);
      out.decoded[first * channels + c] = static_cast<int16_t>(state[c].predictor);
    }
    for (uint32_t g = 0; g < (per_block - 1) / 8; ++g) {
      for (int c = 0; c < channels; ++c) {
        for (int m = 0; m < 4; ++m) {
          uint8_t byte = 0;
          for (int half = 0; half < 2; ++half) {
            // The 1 skips the header's sample. Group 1, byte 2, second half is sample first + 1 +
            // 8 + 4 + 1 = first + 14.
            const size_t f = first + 1 + g * 8 + m * 2 + half;
            const int n = state[c].encode(sample(f, c));
            // Advancing with the decoded value, not the wanted one, lets later nibbles correct
            // earlier errors and keeps this state equal to a decoder's.
            out.decoded[f * channels + c] = state[c].decode(n);
            // The earlier sample takes the low half: nibbles 3 then 10 make 0xA3.
            byte |= static_cast<uint8_t>(n << (4 * half));
          }
          data.push_back(byte);
        }
      }
    }
  }
  WavSpec wav;
  wav.tag = 0x11;
  wav.channels = channels;
  wav.rate = rate;
  wav.bits = 4;
  wav.block_align = block_align;
  // The product is taken in 64 bits so that it cannot overflow. Mono at 8,000 Hz with the default
  // block gives 8000 * 256 / 505 = 4055.
  wav.average_bytes = static_cast<uint32_t>(static_cast<uint64_t>(rate) * block_align / per_block);
  // ADPCM readers expect the samples per block here, low byte first: 505 is F9 01.
  wav.extra = {static_cast<uint8_t>(per_block), static_cast<uint8_t>(per_block >> 8)};
  out.file = wav_file(wav, data);
  return out;
}

std::vector<int16_t> sweep_signal(uint16_t channels, uint32_t rate, uint32_t frames) {
  std::vector<int16_t> s;
  s.reserve(static_cast<size_t>(frames) * channels);
  double phase = 0;
  for (uint32_t k = 0; k < frames; ++k) {
    // From 200 Hz rising by 300 Hz a second, repeating every 4 seconds.
    const double t = static_cast<double>(k % (rate * 4)) / rate;
    // Summing the phase keeps the wave continuous when the pitch drops from nearly 1,400 Hz back
    // to 200 Hz.
    phase += 2 * std::numbers::pi * (200.0 + 300.0 * t) / rate;
    for (uint16_t c = 0; c < channels; ++c)
      s.push_back(static_cast<int16_t>(std::lrint(12000.0 * std::sin(phase + c * 1.3))));
  }
  return s;
}

std::vector<uint8_t> ogg_vorbis_file(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate, int serial,
                                     float quality) {
  std::vector<uint8_t> out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  // Settings the encoder refuses give an empty result.
  if (vorbis_encode_init_vbr(&vi, channels, static_cast<long>(rate), quality) != 0) {
    vorbis_info_clear(&vi);
    return out;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  // Streams chained into one file need different serials.
  ogg_stream_init(&os, serial);
  ogg_page og;
  ogg_packet op;
  auto put_page = [&] {
    out.insert(out.end(), og.header, og.header + og.header_len), out.insert(out.end(), og.body, og.body + og.body_len);
  };
  {
    ogg_packet header, comment, code;
    vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comment);
    // Flushing after the three header packets makes the audio start on a fresh page, as Vorbis in
    // Ogg requires.
    ogg_stream_packetin(&os, &code);
    while (ogg_stream_flush(&os, &og) != 0) put_page();
  }
  const size_t frames = samples.size() / channels;
  size_t done = 0;
  bool eos = false;
  while (!eos) {
    const size_t n = std::min<size_t>(1024, frames - done);
    if (n == 0) {
      // Writing zero samples tells the encoder that the input has ended, so it can emit the last
      // blocks and mark the final packet.
      vorbis_analysis_wrote(&vd, 0);
    } else {
      // The encoder wants one float array per channel, so the samples are de-interleaved and
      // scaled to -1 up to just under 1.
      float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (size_t k = 0; k < n; ++k)
        for (int c = 0; c < channels; ++c) buffer[c][k] = samples[(done + k) * channels + c] / 32768.0f;
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      done += n;
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (!eos && ogg_stream_pageout(&os, &og) != 0) {
          put_page();
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
    // If no end page came out after the input ended, the remaining data is flushed and the loop
    // still stops.
    if (n == 0 && !eos) {
      while (ogg_stream_flush(&os, &og) != 0) put_page();
      eos = true;
    }
  }
  // The info is cleared last because the encoder state refers to it.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

namespace {

// Only points at the bytes, so the vector must outlive the decoder and stay unchanged.
struct MemoryFile {
  const std::vector<uint8_t>* bytes;
  size_t at = 0;
};

size_t memory_read(void* p, size_t size, size_t count, void* source) {
  auto* m = static_cast<MemoryFile*>(source);
  // Rounds down to whole elements; at the end this gives 0, which vorbisfile takes as end of file.
  const size_t n = std::min(size * count, m->bytes->size() - m->at) / size * size;
  std::memcpy(p, m->bytes->data() + m->at, n);
  m->at += n;
  return n / size;
}
int memory_seek(void* source, ogg_int64_t offset, int origin) {
  auto* m = static_cast<MemoryFile*>(source);
  const int64_t base = origin == SEEK_SET   ? 0
                       : origin == SEEK_CUR ? static_cast<int64_t>(m->at)
                                            : static_cast<int64_t>(m->bytes->size());
  const int64_t at = base + offset;
  // The position just behind the last byte is allowed, since vorbisfile seeks to the end to learn
  // the length.
  if (at < 0 || at > static_cast<int64_t>(m->bytes->size())) return -1;
  m->at = static_cast<size_t>(at);
  return 0;
}
long memory_tell(void* source) { return static_cast<long>(static_cast<MemoryFile*>(source)->at); }

}  // namespace

std::vector<uint8_t> ogg_decode_all(const std::vector<uint8_t>& file) {
  std::vector<uint8_t> out;
  MemoryFile m{&file};
  OggVorbis_File vf;
  // No close callback: the caller owns the bytes.
  const ov_callbacks cb{memory_read, memory_seek, nullptr, memory_tell};
  if (ov_open_callbacks(&m, &vf, nullptr, 0, cb) != 0) return out;
  char buffer[4096];
  int stream = 0;
  for (;;) {
    const long r = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &stream);
    // Zero is the end and a negative value an error; both stop here and keep what was decoded so
    // far. Chained streams are read on in the same loop.
    if (r <= 0) break;
    out.insert(out.end(), buffer, buffer + r);
  }
  ov_clear(&vf);
  return out;
}
