#include "sound/sound_stream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/process_state.h"
#include "core/resource_lookup.h"
#include "sound/sound_decoding.h"
#include "sound/sound_volume.h"

uint32_t sound_cycle_time = 0;

namespace {

constexpr int64_t kPiece = 4096;  // bytes decoded at a time
constexpr uint32_t kCarrySize = 4096;

// A channel in states 2 to 4. Folders fade too, so the walks that touch
// buffers pass over group nodes, which have none.
bool streaming(const SoundChannel* c) {
  const uint8_t s = c->state.load();
  return s >= snd_state_fading && s <= snd_state_fading_out;
}

// A channel the streaming walks leave alone: paused by a command, its
// buffer released by a pause (its own or a folder's), or the whole tree held.
bool held(const SoundChannel* c) { return c->paused != 0 || c->pause_stamp != 0 || sound_tree_paused.load() != 0; }

// A clock reading for a field where 0 means "none".
uint32_t stamp(uint32_t now) { return now ? now : 1; }

SoundChannel* request_channel(int32_t index, ObjectNode** node) {
  *node = sound_ring[index].node;
  return snd_channel(*node);
}

// Bytes of half `offset` of the buffer: an odd buffer size gives the second
// half the odd byte, so that every byte of the buffer is written.
uint32_t half_size(const SoundChannel* c, uint32_t offset) {
  return offset == 0 ? c->buffer_size / 2 : c->buffer_size - c->buffer_size / 2;
}

// Moves the decoder to t ms (snd_seek), on the open Ogg decoder `vf` when
// one is given.
int seek_to(SoundChannel* c, int64_t t, OggVorbis_File* vf) {
  if (t >= c->length) t = c->length - 10;
  const int64_t block = std::max<int64_t>(c->format.block_align, 1);
  if (t < 0) {
    int64_t silence = snd_bytes_for_ms(c, -t);
    c->pending_silence += silence - silence % block;
  }
  c->decode_position = snd_bytes_for_ms(c, t);
  t = std::max<int64_t>(t, 0);
  if (c->kind == snd_kind_ogg) {
    if (vf != nullptr) {
      if (ov_time_seek(vf, static_cast<double>(t) / 1000.0) != 0) return -2020;
      c->source_position = ov_pcm_tell(vf);
      return 0;
    }
    OggVorbis_File own;
    if (snd_ogg_open(c, &own) != 0) return -2010;
    // A seek that fails leaves the decoder where it was.
    if (ov_time_seek(&own, static_cast<double>(t) / 1000.0) == 0) c->source_position = ov_pcm_tell(&own);
    ov_clear(&own);
    return 0;
  }
  int64_t at = snd_bytes_for_ms(c, t);
  at -= at % block;
  at = std::min<int64_t>(at, static_cast<int64_t>(c->pcm_size) - block);
  c->source_position = std::max<int64_t>(at, 0);
  return 0;
}

// The play cursor's advance since the last reading (the buffer wraps).
int64_t cursor_advance(SoundChannel* c, uint32_t play) {
  int64_t advance = static_cast<int64_t>(play) - c->last_play_cursor;
  if (play < c->last_play_cursor) advance += c->buffer_size;
  c->last_play_cursor = play;
  return advance;
}

int refill_channel(ObjectNode* n) {
  SoundChannel* c = snd_channel(n);
  if (c == nullptr || n->group_flag || !streaming(c) || held(c)) return 0;
  if (quit_requested.load()) {
    snd_turn_down(n);
    return 0;
  }
  uint32_t write = 0;
  if (c->buffer == 0) return -330;
  if (!plat_audio_get_cursors(c->buffer, nullptr, &write)) return -340;
  const uint32_t half = c->buffer_size / 2;
  if (c->next_half == 1 && write < half) {
    c->next_half = 2;
    c->write_offset = half;
    return snd_refill(c);
  }
  if (c->next_half == 2 && write > half) {
    c->next_half = 1;
    c->write_offset = 0;
    return snd_refill(c);
  }
  return 0;
}

int advance_channel(ObjectNode* n) {
  SoundChannel* c = snd_channel(n);
  if (c == nullptr || n->group_flag || !streaming(c) || held(c)) return 0;
  if (quit_requested.load()) {
    snd_turn_down(n);
    return 0;
  }
  uint32_t play = 0;
  if (c->buffer == 0) return -310;
  if (!plat_audio_get_cursors(c->buffer, &play, nullptr)) return -320;
  const int64_t advance = cursor_advance(c, play);
  const int32_t end = c->tracker_loop_end != 0 ? c->tracker_loop_end : c->loop_end;
  const int32_t start = c->tracker_loop_start != 0 ? c->tracker_loop_start : c->loop_start;
  if (c->bytes_per_second > 0 && (c->bytes_played + advance) * 1000 / c->bytes_per_second < end) {
    c->bytes_played += advance;
    return 0;
  }
  // A loop has ended.
  c->tracker_loop_start = 0;
  c->tracker_loop_end = 0;
  // The last play ends the sound also when earlier loads left more plays
  // counted than this one asks for.
  if (c->loop_count != 0 && static_cast<int64_t>(c->loops_played) + 1 >= c->loop_count) {
    c->loop_count = 0;
    c->loops_played = 0;
    c->bytes_played = 0;
    snd_release_channel(c);
    c->state = snd_state_unloaded;
  } else {
    ++c->loops_played;
    c->bytes_played = snd_bytes_for_ms(c, start);
  }
  return 0;
}

// Resets what a play starts the stream from.
void reset_stream(SoundChannel* c) {
  c->last_play_cursor = 0;
  c->carry_length = 0;
  c->pending_silence = 0;
  c->fade_start = sound_cycle_time;
  c->fade_done = 0;
}

// Seeks to the start, fills the first half and sets the play position.
int start_stream(SoundChannel* c) {
  if (c->start >= c->loop_end) c->start = 0;
  int r = seek_to(c, c->start, nullptr);
  if (r != 0) return r;
  c->bytes_played = c->decode_position;
  c->next_half = 1;
  c->write_offset = 0;
  return snd_refill(c);
}

}  // namespace

int64_t snd_bytes_for_ms(const SoundChannel* c, int64_t ms) { return ms * c->bytes_per_second / 1000; }

int snd_load_file(SoundChannel* c, ObjectNode* node) {
  if (c->file_image) return -1010;
  if (node->order_key == kSoundRootKey) {
    const std::vector<uint8_t> image = snd_root_image();
    c->file_image.reset(static_cast<uint8_t*>(std::malloc(image.size())));
    if (!c->file_image) return -1020;
    std::memcpy(c->file_image.get(), image.data(), image.size());
    c->image_size = static_cast<int64_t>(image.size());
  } else {
    ResourceLocation loc;
    std::string found;
    // The command resolved the name: it is fetched exactly, a cached file
    // copied out under the hold of engine_lock that found it.
    if (res_fetch_resolved(&loc, &found, c->name.c_str(), res_class_exact) != 0) return -1020;
    // An empty file is an empty image, refused by the format's reader.
    if (!loc.data) loc.data.reset(static_cast<uint8_t*>(std::malloc(1)));
    if (!loc.data) return -1020;
    c->file_image.reset(loc.data.release());
    c->image_size = std::max(loc.size, 0);
  }
  c->read_position = 0;
  return snd_open_format(c);
}

int snd_create_buffer(SoundChannel* c, uint16_t channels, uint32_t rate, uint32_t average_bytes, uint16_t block_align,
                      uint16_t bits) {
  c->format = SoundWaveFormat{1, channels, rate, average_bytes, block_align, bits, 0};
  const uint64_t size = static_cast<uint64_t>(rate) * block_align;
  c->bytes_per_second = static_cast<int64_t>(size);
  // A size no device takes is refused before anything is allocated for it.
  const bool possible = size > 0 && size <= uint64_t{plat_audio_frequency_max} * 4;
  c->buffer_size = possible ? static_cast<uint32_t>(size) : 0;
  if (c->carry_buffer) return -1060;
  c->carry_buffer.reset(static_cast<uint8_t*>(std::malloc(kCarrySize)));
  if (!c->carry_buffer) return -1070;
  if (c->work_buffer) return -1080;
  if (!possible) return -1120;
  c->work_buffer.reset(static_cast<uint8_t*>(std::calloc(half_size(c, 1) + kCarrySize, 1)));
  if (!c->work_buffer) return -1090;
  const PlatAudioFormat f{channels, rate, block_align, bits};
  c->buffer = plat_audio_create_buffer(f, c->buffer_size);
  return c->buffer ? 0 : -1120;
}

void snd_release_buffer(SoundChannel* c) {
  snd_stop_buffer(c);
  if (c->buffer) plat_audio_release_buffer(c->buffer);
  c->buffer = 0;
  c->work_buffer.reset();
  c->carry_buffer.reset();
}

void snd_release_channel(SoundChannel* c) {
  snd_release_buffer(c);
  c->file_image.reset();
  c->image_size = 0;
  c->pcm_data = nullptr;
  c->pcm_size = 0;
  c->start = 0;
  c->loop_start = 0;
  // A channel without a buffer has nothing left to resume.
  c->pause_stamp = 0;
}

int snd_seek(SoundChannel* c, int32_t ms) { return seek_to(c, ms, nullptr); }

int snd_refill(SoundChannel* c) {
  if (!c->work_buffer || !c->carry_buffer || c->buffer_size < 2) return -1;
  const int64_t half = half_size(c, c->write_offset);
  const int64_t block = std::max<int64_t>(c->format.block_align, 1);
  // Unsigned 8-bit samples are silent at 128: zero bytes would be a thump.
  const uint8_t silence = c->format.bits == 8 ? 0x80 : 0x00;
  uint8_t* work = c->work_buffer.get();
  const int64_t carried = std::clamp<int64_t>(c->carry_length, 0, kCarrySize);
  std::memcpy(work, c->carry_buffer.get(), static_cast<size_t>(carried));
  int64_t filled = carried;

  const bool ogg = c->kind == snd_kind_ogg;
  OggVorbis_File vf;
  if (ogg) {
    if (snd_ogg_open(c, &vf) != 0) return -3010;
    if (ov_pcm_seek(&vf, c->source_position) != 0) {
      ov_clear(&vf);
      return -3020;
    }
  }
  int64_t produced = 0;
  // Where the last loop wrap of this refill left the half: a wrap that adds
  // nothing before the next one means the loop holds no sound at all.
  int64_t filled_at_wrap = -1;
  while (filled < half) {
    if (c->pending_silence > 0) {
      const int64_t n = std::min(c->pending_silence, half - filled);
      std::memset(work + filled, silence, static_cast<size_t>(n));
      c->pending_silence -= n;
      filled += n;
      // Silence counts as produced, so the decode position runs from the
      // negative start up through 0.
      produced += n;
      continue;
    }
    const int64_t end = snd_bytes_for_ms(c, c->loop_end);
    const int64_t at = c->decode_position + produced;
    int64_t piece = kPiece;
    if (at + kPiece >= end) {
      // A loop end moved before the position gives no piece, not a negative one.
      piece = std::max<int64_t>(end - at, 0);
      piece -= piece % block;
    }
    int64_t got = 0;
    if (ogg) {
      if (piece >= 32) {
        int stream = 0;
        const long r = ov_read(&vf, reinterpret_cast<char*>(work + filled), static_cast<int>(piece), 0, 2, 1, &stream);
        if (r < 0) {
          c->work_buffer.reset();
          ov_clear(&vf);
          return r == OV_HOLE ? -90001 : r == OV_EBADLINK ? -90002 : static_cast<int>(r);
        }
        got = r;
      }
    } else {
      got = std::clamp<int64_t>(static_cast<int64_t>(c->pcm_size) - c->source_position, 0, piece);
      if (got > 0) std::memcpy(work + filled, c->pcm_data + c->source_position, static_cast<size_t>(got));
      c->source_position += got;
    }
    if (got > 0) {
      filled += got;
      produced += got;
      continue;
    }
    // The loop end or the stream's end.
    if (c->loops_left == 1 || filled == filled_at_wrap) {
      std::memset(work + filled, silence, static_cast<size_t>(half - filled));
      filled = half;
      break;
    }
    filled_at_wrap = filled;
    c->loops_left = std::max(0, c->loops_left - 1);
    c->tracker_loop_end = c->loop_end;
    c->tracker_loop_start = c->loop_start;
    if (c->loop_start >= c->loop_end) c->loop_start = 0;
    const int r = seek_to(c, c->loop_start, ogg ? &vf : nullptr);
    if (r != 0) {
      if (ogg) ov_clear(&vf);
      return r;
    }
    produced = 0;
  }
  c->decode_position += produced;
  if (ogg) {
    c->source_position = ov_pcm_tell(&vf);
    ov_clear(&vf);
  }
  c->carry_length = static_cast<int32_t>(filled - half);
  std::memcpy(c->carry_buffer.get(), work + half, static_cast<size_t>(c->carry_length));
  return snd_write_half(c);
}

int snd_write_half(SoundChannel* c) {
  const uint32_t half = half_size(c, c->write_offset);
  PlatAudioLock lock;
  if (!plat_audio_lock(c->buffer, c->write_offset, half, &lock)) return -3040;
  const uint8_t* work = c->work_buffer.get();
  std::memcpy(lock.part1, work, lock.size1);
  if (lock.part2) std::memcpy(lock.part2, work + lock.size1, lock.size2);
  const bool whole = lock.size1 + lock.size2 >= half;
  if (!plat_audio_unlock(c->buffer, lock)) return -3050;
  return whole ? 0 : -3030;
}

int snd_refill_due() { return snd_walk(snd_tree_first(), refill_channel); }

int snd_advance_positions() { return snd_walk(snd_tree_first(), advance_channel); }

int snd_pause_channel(ObjectNode* n) {
  SoundChannel* c = snd_channel(n);
  if (c == nullptr || n->group_flag || !streaming(c) || c->pause_stamp != 0) return 0;
  if (quit_requested.load()) {
    snd_turn_down(n);
    return 0;
  }
  uint32_t play = 0;
  if (c->buffer == 0) return -410;
  if (!plat_audio_get_cursors(c->buffer, &play, nullptr)) return -420;
  c->bytes_played += cursor_advance(c, play);
  snd_release_buffer(c);
  c->pause_stamp = stamp(sound_cycle_time);
  return 0;
}

int snd_resume_channel(ObjectNode* n) {
  SoundChannel* c = snd_channel(n);
  if (c == nullptr || n->group_flag || !streaming(c) || c->pause_stamp == 0) return 0;
  c->next_half = 1;
  c->start = c->bytes_per_second > 0 ? static_cast<int32_t>(std::clamp<int64_t>(
                                           c->bytes_played * 1000 / c->bytes_per_second, INT32_MIN, INT32_MAX))
                                     : 0;
  c->bytes_played = 0;
  c->last_play_cursor = 0;
  c->carry_length = 0;
  c->pending_silence = 0;
  c->source_position = 0;
  // Whatever buffer a play made while the channel was paused goes first.
  snd_release_buffer(c);
  int r = 0;
  if (c->opened_format == snd_opened_converted) {
    // The image now holds only the converted samples: the buffer is made
    // again from the format kept in the channel.
    const SoundWaveFormat f = c->format;
    r = snd_create_buffer(c, f.channels, f.rate, f.average_bytes, f.block_align, f.bits);
  } else {
    const int32_t loop_end = c->loop_end;
    r = snd_open_format(c);
    c->loop_end = loop_end;
  }
  if (r < 0) return r;
  r = start_stream(c);
  if (r < 0) return r;
  snd_set_volume(n, c->fade_target);
  snd_apply_pan(c, c->pan);
  snd_apply_pitch(c, c->pitch);
  if (c->buffer == 0) return -430;
  if (!plat_audio_play_looping(c->buffer)) return -440;
  c->pause_stamp = 0;
  return 0;
}

bool snd_group_enabled(const ObjectNode* node) {
  for (const ObjectNode* n = node; n && n->name && n->name_length > 0; n = n->parent) {
    const SoundChannel* c = snd_channel(n);
    if (c == nullptr || c->group_enable != 1) return false;
  }
  return true;
}

bool snd_pause_inherited(const ObjectNode* node) {
  for (const ObjectNode* n = node; n && n->name && n->name_length > 0; n = n->parent) {
    const SoundChannel* c = snd_channel(n);
    if (c && c->paused) return true;
  }
  return false;
}

int snd_pause_node(ObjectNode* node, int32_t value) {
  if (value == 1) return snd_pause_channel(node);
  if (value == 0 && snd_group_enabled(node) && !snd_pause_inherited(node)) return snd_resume_channel(node);
  return 0;
}

int snd_pause_tree(ObjectNode* first, int32_t value) {
  return snd_walk(first, [value](ObjectNode* n) { return snd_pause_node(n, value); });
}

void snd_turn_down(ObjectNode* node) {
  snd_set_volume(node, 2);
  if (SoundChannel* c = snd_channel(node)) c->state = snd_state_unloaded;
}

int snd_play_stream(ObjectNode* node) {
  SoundChannel* c = snd_channel(node);
  const bool from_unloaded = c->state.load() == snd_state_unloaded;
  if (from_unloaded) {
    if (c->name.empty()) return 1;
    c->next_half = 1;
    c->start = 0;
    c->bytes_played = 0;
    reset_stream(c);
    const int r = snd_load_file(c, node);
    if (r < 0) return r;
  } else {
    // A start set while loaded stays in force.
    reset_stream(c);
  }
  const int r = start_stream(c);
  if (r < 0) return r;
  // Silence to begin the fade-in.
  snd_apply_volume(node, 0);
  snd_apply_pan(c, c->pan);
  if (c->buffer == 0) return -1;
  if (!plat_audio_play_looping(c->buffer)) return from_unloaded ? -110 : -120;
  return 0;
}

int snd_req_load(int32_t index) {
  ObjectNode* node = nullptr;
  SoundChannel* c = request_channel(index, &node);
  if (c == nullptr || node->group_flag) return 1;
  if (c->state.load() != snd_state_unloaded) {
    // Unloaded in this cycle, loaded in the next.
    snd_apply_volume(node, 0);
    snd_release_channel(c);
    c->state = snd_state_unloaded;
    return 0;
  }
  c->name = sound_ring[index].name;
  c->loops_left = 0;
  c->next_half = 1;
  c->pan = 256;
  c->pitch = 256;
  c->start = c->loop_start = c->loop_end = 0;
  c->bytes_played = 0;
  c->tracker_loop_start = c->tracker_loop_end = 0;
  // A new sound counts its plays from 0, so its last loop ends it.
  c->loops_played = 0;
  c->loop_count = 0;
  const int r = snd_load_file(c, node);
  if (r < 0) return r;
  c->state = snd_state_loaded;
  return 1;
}

int snd_req_pause(int32_t index) {
  ObjectNode* node = nullptr;
  SoundChannel* c = request_channel(index, &node);
  if (c == nullptr) return 1;
  const int32_t value = sound_ring[index].value;
  c->paused = static_cast<uint8_t>(value);
  int r = snd_pause_node(node, value);
  if (r >= 0 && node->group_flag) r = snd_pause_tree(node->first_child, value);
  return r < 0 ? r : 1;
}

int snd_req_loop_count(int32_t index) {
  ObjectNode* node = nullptr;
  SoundChannel* c = request_channel(index, &node);
  if (c && c->state.load() != snd_state_unloaded) c->loops_left = sound_ring[index].value;
  return 1;
}

int snd_req_loop_end(int32_t index) {
  ObjectNode* node = nullptr;
  SoundChannel* c = request_channel(index, &node);
  if (c && c->state.load() != snd_state_unloaded)
    c->loop_end = static_cast<int32_t>(std::min<int64_t>(sound_ring[index].value, c->length));
  return 1;
}

namespace {

// A start (or loop start) request: the value when it lies before the end,
// else 0; nothing before a file is loaded.
int set_start(int32_t index, int32_t SoundChannel::*field) {
  ObjectNode* node = nullptr;
  SoundChannel* c = request_channel(index, &node);
  const int32_t v = sound_ring[index].value;
  if (c && c->state.load() != snd_state_unloaded) c->*field = v < c->length ? v : 0;
  return 1;
}

}  // namespace

int snd_req_start(int32_t index) { return set_start(index, &SoundChannel::start); }

int snd_req_loop_start(int32_t index) { return set_start(index, &SoundChannel::loop_start); }

int snd_req_unload(int32_t index) {
  ObjectNode* node = nullptr;
  SoundChannel* c = request_channel(index, &node);
  if (c && c->state.load() != snd_state_unloaded) {
    c->name.clear();
    snd_apply_volume(node, 0);
    snd_release_channel(c);
    c->state = snd_state_unloaded;
  }
  return 1;
}
