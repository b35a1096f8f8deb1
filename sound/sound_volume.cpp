#include "sound/sound_volume.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "sound/sound_stream.h"

namespace {

// 4,000 x log10(x / 256), truncated toward zero, within -10,000..0; 0 or
// less (a logarithm without a value) is silence.
int32_t attenuation(int64_t x) {
  if (x <= 0) return plat_audio_volume_min;
  const double cb = std::trunc(std::log10(static_cast<double>(x) / 256.0) * 40.0 * 100.0);
  return static_cast<int32_t>(std::clamp(cb, -10000.0, 0.0));
}

bool named(const ObjectNode* n) { return n && n->name && n->name_length > 0; }

// Volume change per 1,024 ms that covers `delta` in the fade time.
int32_t fade_rate(int64_t delta, int32_t time) {
  const int64_t r = time != 0 ? delta * 1024 / time : delta * 1024;
  return static_cast<int32_t>(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX));
}

uint32_t stamp(uint32_t now) { return now ? now : 1; }

int update_fade(ObjectNode* n) {
  SoundChannel* c = snd_channel(n);
  if (c == nullptr) return 0;
  const uint8_t state = c->state.load();
  if (state != snd_state_fading && state != snd_state_fading_out) return 0;
  const uint32_t now = sound_cycle_time;
  // A sound whose buffer a pause released is as paused as one paused
  // itself; a fade held without a stamp yet starts counting from now.
  const bool held = c->paused || sound_tree_paused.load() || (!n->group_flag && c->pause_stamp != 0);
  if (held) {
    if (c->pause_stamp != 0) c->fade_start += now - c->pause_stamp;
    c->pause_stamp = stamp(now);
    return 0;
  }
  if (n->group_flag && c->pause_stamp != 0) {
    // A folder's hold has ended: its fade goes on where it stopped.
    c->fade_start += now - c->pause_stamp;
    c->pause_stamp = 0;
  }
  int64_t v = c->fade_target;
  if (c->fade_time <= 0) {
    // A fade without a time reaches its target in the cycle that starts it.
    c->fade_done = stamp(now);
  } else {
    const int64_t elapsed = static_cast<int32_t>(now - c->fade_start);
    v = c->fade_from + elapsed * c->fade_rate / 1024;
    if ((c->fade_rate < 0 && v <= c->fade_target) || (c->fade_rate >= 0 && v >= c->fade_target)) {
      v = c->fade_target;
      c->fade_done = stamp(now);
    }
  }
  const int32_t volume = static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  snd_set_volume(n, volume);
  c->volume = volume;
  if (c->fade_done != 0) {
    // A folder's sounds follow its volume a cycle late: at the end of its
    // fade they get the final one now, as no later cycle moves the fade.
    if (n->group_flag && direct_sound_device) snd_apply_volume_tree(n);
    c->fade_done = 0;
    if (state == snd_state_fading) {
      c->state = snd_state_playing;
    } else {
      c->volume = c->fade_target = c->level = 256;
      c->fade_from = 0;
      c->state = snd_state_unloaded;
      snd_release_channel(c);
    }
  }
  return 0;
}

}  // namespace

int32_t snd_volume_centibels(int32_t v) { return attenuation(v); }

int32_t snd_pan_centibels(int64_t p) {
  if (p < 0 || p > 512) return 0;
  const int32_t a = attenuation(p <= 256 ? p : 512 - p);
  return p <= 256 ? a : -a;
}

uint32_t snd_pitch_frequency(uint32_t rate, int64_t p) {
  if (p < 0 || p > 512) p = 256;
  const int64_t r = rate;
  return static_cast<uint32_t>(r + (p - 256) * (r / 2) / 256);
}

int32_t snd_effective_volume(const ObjectNode* node) {
  const SoundChannel* c = snd_channel(node);
  int64_t v = c && c->group_enable == 1 ? c->volume : 0;
  if (named(node->parent)) v = v * snd_effective_volume(node->parent) >> 8;
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

void snd_apply_volume(ObjectNode* node, int32_t v) {
  SoundChannel* c = snd_channel(node);
  if (c && c->buffer) plat_audio_set_volume(c->buffer, snd_volume_centibels(v));
}

void snd_apply_volume_tree(ObjectNode* folder) {
  snd_walk(folder->first_child, [](ObjectNode* n) {
    snd_apply_volume(n, snd_effective_volume(n));
    return 0;
  });
}

void snd_set_volume(ObjectNode* node, int32_t v) {
  if (direct_sound_device == nullptr || node == nullptr) return;
  if (node->group_flag) {
    snd_apply_volume_tree(node);
    return;
  }
  int64_t scaled = v;
  if (named(node->parent)) scaled = scaled * snd_effective_volume(node->parent) / 256;
  snd_apply_volume(node, static_cast<int32_t>(std::clamp<int64_t>(scaled, INT32_MIN, INT32_MAX)));
}

void snd_apply_pan(SoundChannel* c, int64_t p) {
  if (direct_sound_device == nullptr || c == nullptr || c->buffer == 0) return;
  plat_audio_set_pan(c->buffer, snd_pan_centibels(p));
}

void snd_apply_pitch(SoundChannel* c, int64_t p) {
  if (direct_sound_device == nullptr || c == nullptr || c->buffer == 0) return;
  plat_audio_set_frequency(c->buffer, snd_pitch_frequency(c->format.rate, p));
}

void snd_update_fades() { snd_walk(snd_tree_first(), update_fade); }

int snd_req_play(int32_t index) {
  ObjectNode* node = sound_ring[index].node;
  SoundChannel* c = snd_channel(node);
  if (c == nullptr) return 1;
  const int32_t time = sound_ring[index].value;
  const uint8_t state = c->state.load();
  if (state == snd_state_fading_out) {
    // Stopped now; played from its start in the next cycle, fading in to
    // the volume at which the fade-out began.
    std::swap(c->fade_from, c->fade_target);
    if (node->group_flag)
      snd_apply_volume_tree(node);
    else
      snd_apply_volume(node, 0);
    snd_release_channel(c);
    c->state = snd_state_unloaded;
    return 0;
  }
  c->fade_time = time;
  if (state == snd_state_unloaded || state == snd_state_loaded) {
    if (node->group_flag) {
      // A folder has nothing to stream: only its fade starts.
      c->fade_start = sound_cycle_time;
      c->fade_done = 0;
    } else {
      const int r = snd_play_stream(node);
      if (r < 0) return r;
      if (r == 1) return 1;
    }
    c->fade_from = 0;
    c->fade_rate = fade_rate(c->fade_target, time);
    c->state = snd_state_fading;
    return 1;
  }
  c->fade_start = sound_cycle_time;
  c->fade_done = 0;
  c->fade_from = c->volume;
  int64_t delta = static_cast<int64_t>(c->fade_target) - c->volume;
  if (state == snd_state_fading) {
    // Towards the target from the level, unless that would not move the
    // volume towards the target at all (a fade that never ends).
    const int64_t from_level = static_cast<int64_t>(c->fade_target) - c->level;
    if (from_level != 0 && (from_level > 0) == (delta > 0) && delta != 0) delta = from_level;
  }
  c->fade_rate = fade_rate(delta, time);
  c->state = snd_state_fading;
  return 1;
}

int snd_req_fade_out(int32_t index) {
  ObjectNode* node = sound_ring[index].node;
  SoundChannel* c = snd_channel(node);
  if (c == nullptr) return 1;
  const uint8_t state = c->state.load();
  if (state < snd_state_fading || state > snd_state_fading_out) return 1;
  const int32_t time = sound_ring[index].value;
  c->fade_time = time;
  c->fade_start = sound_cycle_time;
  c->fade_done = 0;
  c->fade_from = c->volume;
  c->fade_target = 0;
  c->fade_rate = fade_rate(-static_cast<int64_t>(state == snd_state_fading ? c->level : c->volume), time);
  c->state = snd_state_fading_out;
  return 1;
}

int snd_req_volume(int32_t index) {
  ObjectNode* node = sound_ring[index].node;
  SoundChannel* c = snd_channel(node);
  if (c == nullptr) return 1;
  const int32_t v = sound_ring[index].value;
  c->volume = c->fade_target = c->level = v;
  snd_set_volume(node, v);
  return 1;
}

int snd_req_fade_target(int32_t index) {
  SoundChannel* c = snd_channel(sound_ring[index].node);
  if (c == nullptr) return 1;
  c->level = c->fade_target;
  c->fade_target = sound_ring[index].value;
  return 1;
}

int snd_req_pan(int32_t index) {
  SoundChannel* c = snd_channel(sound_ring[index].node);
  if (c && c->state.load() != snd_state_unloaded) {
    c->pan = static_cast<uint32_t>(sound_ring[index].value);
    snd_apply_pan(c, sound_ring[index].value);
  }
  return 1;
}

int snd_req_pitch(int32_t index) {
  SoundChannel* c = snd_channel(sound_ring[index].node);
  if (c && c->state.load() != snd_state_unloaded) {
    c->pitch = static_cast<uint32_t>(sound_ring[index].value);
    snd_apply_pitch(c, sound_ring[index].value);
  }
  return 1;
}
