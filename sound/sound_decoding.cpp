#include "sound/sound_decoding.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include "script/engine_config.h"
#include "sound/sound_stream.h"

namespace {

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// The fields of a "fmt " chunk, read as if it were at least 18 bytes long
// (missing bytes count as 0).
SoundWaveFormat format_of(const uint8_t* fmt, uint32_t size) {
  uint8_t block[18] = {};
  std::memcpy(block, fmt, std::min<uint32_t>(size, sizeof block));
  SoundWaveFormat f;
  f.tag = le16(block);
  f.channels = le16(block + 2);
  f.rate = le32(block + 4);
  f.average_bytes = le32(block + 8);
  f.block_align = le16(block + 12);
  f.bits = le16(block + 14);
  f.extra_size = le16(block + 16);
  return f;
}

// One chunk of a RIFF body; sizes are cut to the bytes that [.., end) holds.
struct Chunk {
  char id[4];
  const uint8_t* body;
  uint32_t size;        // bytes present
  const uint8_t* next;  // the following chunk (the size rounded up to even), or end
};

bool chunk_at(const uint8_t* p, const uint8_t* end, Chunk* c) {
  if (end - p < 8) return false;
  std::memcpy(c->id, p, 4);
  const uint64_t declared = le32(p + 4);
  c->body = p + 8;
  const uint64_t present = static_cast<uint64_t>(end - c->body);
  c->size = static_cast<uint32_t>(std::min(declared, present));
  const uint64_t step = declared + (declared & 1);
  c->next = step >= present ? end : c->body + step;
  return true;
}

// Finds chunk `id` among the chunks from p on.
bool find_chunk(const uint8_t* p, const uint8_t* end, const char* id, Chunk* out) {
  Chunk c;
  while (chunk_at(p, end, &c)) {
    if (std::memcmp(c.id, id, 4) == 0) {
      *out = c;
      return true;
    }
    p = c.next;
  }
  return false;
}

SoundRiff riff_of(const Chunk& fmt, const Chunk& data) {
  SoundRiff r;
  r.format = format_of(fmt.body, fmt.size);
  r.fmt = fmt.body;
  r.fmt_size = fmt.size;
  r.data = data.body;
  r.data_size = data.size;
  return r;
}

// End of the RIFF chunk's body within the image, or null when the image does
// not start with a RIFF chunk of form "WAVE" (the code says which part fails).
const uint8_t* riff_wave_end(const uint8_t* image, size_t size, int* code) {
  if (size < 12 || std::memcmp(image, "RIFF", 4) != 0) {
    *code = -10040;
    return nullptr;
  }
  if (std::memcmp(image + 8, "WAVE", 4) != 0) {
    *code = -10050;
    return nullptr;
  }
  const uint64_t declared = le32(image + 4);
  return image + std::min<uint64_t>(size, 8 + declared);
}

struct TagCodec {
  uint16_t tag;
  AVCodecID id;
};
// WAV format tags the converter takes, with the decoder of each.
constexpr TagCodec kConvertible[] = {
    {0x0002, AV_CODEC_ID_ADPCM_MS},  {0x0003, AV_CODEC_ID_PCM_F32LE},     {0x0006, AV_CODEC_ID_PCM_ALAW},
    {0x0007, AV_CODEC_ID_PCM_MULAW}, {0x0011, AV_CODEC_ID_ADPCM_IMA_WAV}, {0x0022, AV_CODEC_ID_TRUESPEECH},
    {0x0031, AV_CODEC_ID_GSM_MS},    {0x0050, AV_CODEC_ID_MP2},           {0x0055, AV_CODEC_ID_MP3},
};

AVCodecID codec_of(const SoundWaveFormat& f) {
  for (const TagCodec& t : kConvertible)
    if (t.tag == f.tag) return t.tag == 0x0003 && f.bits == 64 ? AV_CODEC_ID_PCM_F64LE : t.id;
  return AV_CODEC_ID_NONE;
}

int16_t to_s16(double v) { return static_cast<int16_t>(std::clamp(std::lrint(v * 32768.0), -32768L, 32767L)); }

// Sample `i` of channel `ch` of a decoded frame, as 16-bit.
int16_t frame_sample(const AVFrame* f, int ch, int i) {
  const int channels = f->ch_layout.nb_channels;
  const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(f->format));
  const uint8_t* base = planar ? f->extended_data[ch] : f->extended_data[0];
  const size_t k = planar ? static_cast<size_t>(i) : static_cast<size_t>(i) * channels + ch;
  switch (av_get_packed_sample_fmt(static_cast<AVSampleFormat>(f->format))) {
    case AV_SAMPLE_FMT_U8: return static_cast<int16_t>((base[k] - 128) * 256);
    case AV_SAMPLE_FMT_S16: {
      int16_t v;
      std::memcpy(&v, base + 2 * k, 2);
      return v;
    }
    case AV_SAMPLE_FMT_S32: {
      int32_t v;
      std::memcpy(&v, base + 4 * k, 4);
      return static_cast<int16_t>(v >> 16);
    }
    case AV_SAMPLE_FMT_FLT: {
      float v;
      std::memcpy(&v, base + 4 * k, 4);
      return to_s16(v);
    }
    case AV_SAMPLE_FMT_DBL: {
      double v;
      std::memcpy(&v, base + 8 * k, 8);
      return to_s16(v);
    }
    default: return 0;
  }
}

struct Converter {
  AVCodecContext* ctx = nullptr;
  AVCodecParserContext* parser = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  std::vector<uint8_t>* out = nullptr;
  int channels = 0;  // of the output, taken from the first frame
  int rate = 0;
  bool no_memory = false;

  ~Converter() {
    av_parser_close(parser);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
  }

  // Appends every frame the decoder has ready.
  void drain() {
    while (avcodec_receive_frame(ctx, frame) == 0) {
      const int ch = frame->ch_layout.nb_channels;
      if (channels == 0 && ch > 0) {
        channels = ch;
        rate = frame->sample_rate;
      }
      // Frames of another layout than the first are left out.
      if (ch == channels && frame->sample_rate == rate && ch > 0) {
        const size_t at = out->size();
        const size_t n = static_cast<size_t>(frame->nb_samples) * ch;
        if (out->max_size() - at < 2 * n) {
          no_memory = true;
        } else {
          try {
            out->resize(at + 2 * n);
          } catch (const std::bad_alloc&) {
            no_memory = true;
          }
        }
        if (!no_memory) {
          uint8_t* o = out->data() + at;
          for (int i = 0; i < frame->nb_samples; ++i)
            for (int c = 0; c < ch; ++c) {
              const int16_t v = frame_sample(frame, c, i);
              std::memcpy(o, &v, 2);
              o += 2;
            }
        }
      }
      av_frame_unref(frame);
      if (no_memory) return;
    }
  }

  // Decodes one packet; a packet the decoder refuses is passed over, as a
  // damaged block of a stream converts to nothing.
  void decode(const uint8_t* data, int size) {
    packet->data = const_cast<uint8_t*>(data);
    packet->size = size;
    if (avcodec_send_packet(ctx, packet) == AVERROR(EAGAIN)) {
      drain();
      avcodec_send_packet(ctx, packet);
    }
    drain();
  }
};

}  // namespace

size_t snd_ogg_read(void* ptr, size_t size, size_t count, void* channel) {
  auto* c = static_cast<SoundChannel*>(channel);
  if (c == nullptr || !c->file_image || ptr == nullptr || size == 0 || count == 0) return 0;
  const int64_t remain = c->image_size - c->read_position;
  if (remain <= 0 || c->read_position < 0) return 0;
  const size_t want =
      count > std::numeric_limits<size_t>::max() / size ? std::numeric_limits<size_t>::max() : size * count;
  size_t n = std::min<size_t>(want, static_cast<size_t>(remain));
  n -= n % size;
  std::memcpy(ptr, c->file_image.get() + c->read_position, n);
  c->read_position += static_cast<int64_t>(n);
  return n / size;
}

int snd_ogg_seek(void* channel, ogg_int64_t offset, int origin) {
  auto* c = static_cast<SoundChannel*>(channel);
  if (c == nullptr) return -1;
  int64_t base = 0;
  switch (origin) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = c->read_position; break;
    case SEEK_END: base = c->image_size; break;
    default: return -1;
  }
  if ((offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) ||
      (offset < 0 && base < std::numeric_limits<int64_t>::min() - offset))
    return -1;
  const int64_t at = base + offset;
  if (at < 0 || at > c->image_size) return -1;
  c->read_position = at;
  return 0;
}

int snd_ogg_close(void*) { return 0; }

long snd_ogg_tell(void* channel) {
  auto* c = static_cast<SoundChannel*>(channel);
  return c ? static_cast<long>(c->read_position) : -1;
}

int snd_ogg_open(SoundChannel* channel, OggVorbis_File* vf) {
  channel->read_position = 0;
  const ov_callbacks callbacks{snd_ogg_read, snd_ogg_seek, snd_ogg_close, snd_ogg_tell};
  return ov_open_callbacks(channel, vf, nullptr, 0, callbacks);
}

std::vector<uint8_t> snd_root_image() {
  std::vector<uint8_t> w(4044, 0x80);
  uint8_t* p = w.data();
  auto u16 = [&](uint16_t v) {
    *p++ = static_cast<uint8_t>(v);
    *p++ = static_cast<uint8_t>(v >> 8);
  };
  auto u32 = [&](uint32_t v) {
    u16(static_cast<uint16_t>(v));
    u16(static_cast<uint16_t>(v >> 16));
  };
  auto tag = [&](const char* t) {
    std::memcpy(p, t, 4);
    p += 4;
  };
  tag("RIFF");
  u32(4036);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);     // PCM
  u16(1);     // mono
  u32(8000);  // samples per second
  u32(8000);  // bytes per second
  u16(1);     // block align
  u16(8);     // bits
  tag("data");
  u32(4000);  // then 4,000 bytes of silence
  return w;
}

int snd_read_wav(const uint8_t* image, size_t size, SoundRiff* out) {
  if (image == nullptr || size == 0) return -10030;
  int code = 0;
  const uint8_t* end = riff_wave_end(image, size, &code);
  if (end == nullptr) return code;
  Chunk fmt, data;
  if (!find_chunk(image + 12, end, "fmt ", &fmt)) return -10060;
  // The "data" chunk is looked for behind "fmt ", as a reader that descends
  // into one chunk after the other finds it.
  if (!find_chunk(fmt.next, end, "data", &data)) return -10080;
  *out = riff_of(fmt, data);
  return 0;
}

int snd_parse_riff(const uint8_t* image, size_t size, SoundRiff* out) {
  int code = 0;
  const uint8_t* end = image ? riff_wave_end(image, size, &code) : nullptr;
  if (end == nullptr) return -10090;
  Chunk fmt, data;
  if (!find_chunk(image + 12, end, "fmt ", &fmt) || fmt.size < 14) return -10090;
  if (!find_chunk(image + 12, end, "data", &data)) return -10090;
  *out = riff_of(fmt, data);
  return 0;
}

int snd_acm_error(int failure) {
  switch (failure) {
    case snd_convert_invalid_handle: return -10330;
    case snd_convert_no_memory: return -10350;
    case snd_convert_invalid_flag: return -10320;
    case snd_convert_invalid_parameter: return -10340;
    case snd_convert_not_possible: return -10310;
    default: return 0;
  }
}

int snd_convert_wav(const SoundRiff& riff, std::vector<uint8_t>* out, SoundWaveFormat* pcm) {
  const SoundWaveFormat& f = riff.format;
  const AVCodecID id = codec_of(f);
  // Nothing to suggest for a tag without a decoder or a format without
  // channels or rate.
  if (id == AV_CODEC_ID_NONE || f.channels == 0 || f.channels > 8 || f.rate == 0 || f.rate > 1000000) return -10200;
  const AVCodec* codec = avcodec_find_decoder(id);
  if (codec == nullptr) return -10200;
  // The decoders' console messages would only reach standard error.
  av_log_set_level(AV_LOG_QUIET);

  Converter cv;
  cv.out = out;
  out->clear();
  cv.ctx = avcodec_alloc_context3(codec);
  cv.packet = av_packet_alloc();
  cv.frame = av_frame_alloc();
  if (cv.ctx == nullptr || cv.packet == nullptr || cv.frame == nullptr) return snd_acm_error(snd_convert_no_memory);
  cv.ctx->sample_rate = static_cast<int>(f.rate);
  av_channel_layout_default(&cv.ctx->ch_layout, f.channels);
  cv.ctx->block_align = f.block_align;
  cv.ctx->bits_per_coded_sample = f.bits;
  cv.ctx->bit_rate = static_cast<int64_t>(f.average_bytes) * 8;
  // The format's extra bytes (behind its 18-byte header) go to the decoder.
  const uint32_t extra = riff.fmt_size > 18 ? std::min<uint32_t>(f.extra_size, riff.fmt_size - 18) : 0;
  if (extra > 0) {
    cv.ctx->extradata = static_cast<uint8_t*>(av_mallocz(extra + AV_INPUT_BUFFER_PADDING_SIZE));
    if (cv.ctx->extradata == nullptr) return snd_acm_error(snd_convert_no_memory);
    std::memcpy(cv.ctx->extradata, riff.fmt + 18, extra);
    cv.ctx->extradata_size = static_cast<int>(extra);
  }
  const bool blocks = id == AV_CODEC_ID_ADPCM_MS || id == AV_CODEC_ID_ADPCM_IMA_WAV || id == AV_CODEC_ID_GSM_MS ||
                      id == AV_CODEC_ID_TRUESPEECH;
  if (blocks && f.block_align == 0) return snd_acm_error(snd_convert_invalid_parameter);
  if (avcodec_open2(cv.ctx, codec, nullptr) < 0) return snd_acm_error(snd_convert_not_possible);

  // The decoders read a little past a packet's end: the chunk is copied into
  // a padded block.
  std::vector<uint8_t> input;
  try {
    input.assign(riff.data, riff.data + riff.data_size);
    input.resize(input.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  } catch (const std::bad_alloc&) {
    return -10220;
  }
  const uint8_t* p = input.data();
  int left = static_cast<int>(std::min<uint32_t>(riff.data_size, INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE));
  cv.parser = av_parser_init(id);
  if (cv.parser) {
    // Frame-based streams are cut into frames by the parser.
    while (left > 0 && !cv.no_memory) {
      uint8_t* frame_data = nullptr;
      int frame_size = 0;
      const int used =
          av_parser_parse2(cv.parser, cv.ctx, &frame_data, &frame_size, p, left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
      if (used < 0) break;
      p += used;
      left -= used;
      if (frame_size > 0) cv.decode(frame_data, frame_size);
      if (used == 0 && frame_size == 0) break;
    }
    uint8_t* frame_data = nullptr;
    int frame_size = 0;
    av_parser_parse2(cv.parser, cv.ctx, &frame_data, &frame_size, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (frame_size > 0 && !cv.no_memory) cv.decode(frame_data, frame_size);
  } else {
    // Block-based streams go block by block (a partial last block is left
    // out); sample-based ones in runs of whole blocks.
    const bool blocks = id == AV_CODEC_ID_ADPCM_MS || id == AV_CODEC_ID_ADPCM_IMA_WAV || id == AV_CODEC_ID_GSM_MS ||
                        id == AV_CODEC_ID_TRUESPEECH;
    const int block = f.block_align > 0 ? f.block_align : 1;
    const int piece = blocks ? block : std::max(block, 4096 / block * block);
    if (blocks && f.block_align == 0) return snd_acm_error(snd_convert_invalid_parameter);
    while (left >= (blocks ? piece : 1) && !cv.no_memory) {
      const int n = std::min(piece, left) / block * block;
      if (n == 0) break;
      cv.decode(p, n);
      p += n;
      left -= n;
    }
  }
  if (!cv.no_memory) {
    avcodec_send_packet(cv.ctx, nullptr);
    cv.drain();
  }
  if (cv.no_memory) return -10220;
  if (cv.channels == 0) {
    // Nothing came out: the stream converts to no samples of the file's
    // own layout.
    cv.channels = f.channels;
    cv.rate = static_cast<int>(f.rate);
  }
  if (out->size() > UINT32_MAX || cv.rate <= 0 || cv.channels > 0xFFFF) return snd_acm_error(snd_convert_not_possible);
  pcm->tag = 1;
  pcm->channels = static_cast<uint16_t>(cv.channels);
  pcm->rate = static_cast<uint32_t>(cv.rate);
  pcm->block_align = static_cast<uint16_t>(cv.channels * 2);
  pcm->average_bytes = pcm->rate * pcm->block_align;
  pcm->bits = 16;
  pcm->extra_size = 0;
  return 0;
}

int snd_open_ogg(SoundChannel* c) {
  OggVorbis_File vf;
  if (snd_ogg_open(c, &vf) != 0) return -1030;
  int code = 0;
  vorbis_info* vi = nullptr;
  if (!ov_seekable(&vf))
    code = -1040;
  else if (ov_streams(&vf) != 1)
    code = -1045;
  else if ((vi = ov_info(&vf, -1)) == nullptr)
    code = -1050;
  if (code != 0) {
    ov_clear(&vf);
    return code;
  }
  const double total = ov_time_total(&vf, -1);
  c->length = total > 0 ? static_cast<int64_t>(total * 1000.0) : 0;
  c->loop_end = static_cast<int32_t>(std::min<int64_t>(c->length, INT32_MAX));
  c->opened_format = snd_opened_ogg;
  // Layouts the device cannot play are passed on as refused formats.
  const uint16_t channels = vi->channels > 0 && vi->channels <= 0xFFFF ? static_cast<uint16_t>(vi->channels) : 0;
  const uint32_t rate = vi->rate > 0 && vi->rate <= INT32_MAX ? static_cast<uint32_t>(vi->rate) : 0;
  ov_clear(&vf);
  const uint16_t block_align = static_cast<uint16_t>(channels * 2);
  return snd_create_buffer(c, channels, rate, rate * block_align, block_align, 16);
}

int snd_open_wav(SoundChannel* c) {
  SoundRiff riff;
  const uint8_t* image = c->file_image.get();
  const size_t size = static_cast<size_t>(std::max<int64_t>(c->image_size, 0));
  int r = snd_read_wav(image, size, &riff);
  if (r != 0) return r;
  SoundWaveFormat f = riff.format;
  if (f.tag == 1) {
    r = snd_parse_riff(image, size, &riff);
    if (r != 0) return r;
    f = riff.format;
    c->pcm_data = riff.data;
    c->pcm_size = riff.data_size;
    c->opened_format = snd_opened_pcm;
  } else {
    std::vector<uint8_t> pcm;
    r = snd_convert_wav(riff, &pcm, &f);
    if (r != 0) return r;
    SoundBytes converted(static_cast<uint8_t*>(std::malloc(std::max<size_t>(pcm.size(), 1))));
    if (!converted) return -10220;
    if (!pcm.empty()) std::memcpy(converted.get(), pcm.data(), pcm.size());
    // The converted samples replace the file image.
    c->file_image = std::move(converted);
    c->image_size = static_cast<int64_t>(pcm.size());
    c->pcm_data = c->file_image.get();
    c->pcm_size = static_cast<uint32_t>(pcm.size());
    c->opened_format = snd_opened_converted;
  }
  // In milliseconds from the byte count, so that sounds shorter than a
  // second (and the fractions of longer ones) keep their length.
  const uint64_t per_second = static_cast<uint64_t>(f.block_align) * f.rate;
  c->length = per_second ? static_cast<int64_t>(static_cast<uint64_t>(c->pcm_size) * 1000 / per_second) : 0;
  c->loop_end = static_cast<int32_t>(std::min<int64_t>(c->length, INT32_MAX));
  return snd_create_buffer(c, f.channels, f.rate, f.average_bytes, f.block_align, f.bits);
}

int snd_open_format(SoundChannel* c) {
  if (!sound_enabled) return 0;
  if (c->kind == snd_kind_ogg) return snd_open_ogg(c);
  if (c->kind == snd_kind_wav) return snd_open_wav(c);
  return 0;
}
