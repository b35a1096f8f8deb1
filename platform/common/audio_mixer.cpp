/*
 * Mixes looping PCM rings into 16-bit stereo at the device rate and carries out the buffer calls
 * made on them. One mutex guards the whole state, so a render and a buffer call never overlap.
 * Most buffer calls first let the backend bring the mix up to date, then take the lock, look the
 * buffer up by number and change it; the next render picks the change up. Volume, pan and
 * frequency are turned into gains and steps when they are set, which leaves the mixing loops only
 * additions and multiplications. Bytes written through a lock wait in a staging area, and the
 * mixer sees them only after the unlock.
 */
#include "platform/common/audio_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/common/backend_hooks.h"

namespace {

// Two bounds hold between calls and the mixing loops depend on them: index stays below frames, and
// fraction stays below the device rate.
struct MixBuffer {
  PlatAudioFormat format;
  uint32_t bytes = 0;
  uint32_t frames = 0;
  std::vector<uint8_t> ring;
  std::vector<uint8_t> staging;  // what a lock hands out
  bool locked = false;
  uint32_t locked_offset = 0;
  uint32_t locked_size1 = 0;
  uint32_t locked_size2 = 0;
  bool playing = false;
  uint32_t index = 0;  // next frame the mixer takes
  // Part of a frame beyond the index, in units of 1 / device rate: a
  // buffer moves on by exactly frequency / device rate frames per device
  // frame.
  uint32_t fraction = 0;
  uint64_t taken = 0;  // frames taken since the buffer was made
  uint32_t frequency = 0;
  uint32_t step_frames = 0;     // whole frames per device frame
  uint32_t step_remainder = 0;  // and the rest, in units of 1 / device rate
  int32_t volume = 0;
  int32_t pan = 0;
  float gain_left = 1.0f;
  float gain_right = 1.0f;
  uint64_t started_frame = 0;
};

// The mutex is not recursive, so code that holds it must not call another routine that takes it. A
// restart does not reset next_id, which keeps numbers from before it from naming new buffers.
struct Mixer {
  std::mutex m;
  bool running = false;
  uint32_t device_rate = 44100;
  uint32_t latency_frames = 0;
  uint64_t rendered = 0;
  uint32_t next_id = 1;
  std::unordered_map<uint32_t, std::unique_ptr<MixBuffer>> buffers;
};

Mixer& mixer() {
  static Mixer m;
  return m;
}

// Call with the lock held; the pointer is good only until the lock is released, since another
// thread may then erase the buffer.
MixBuffer* find(Mixer& mx, PlatAudioBuffer id) {
  if (!mx.running) return nullptr;
  auto it = mx.buffers.find(id);
  return it == mx.buffers.end() ? nullptr : it->second.get();
}

// Amplitude of an attenuation in hundredths of a decibel.
double gain_of(int32_t centibels) {
  // The lowest volume is exact silence, where the formula would still give 0.00001. Above it,
  // -2,000 gives 0.1 and 0 gives 1.
  if (centibels <= plat_audio_volume_min) return 0.0;
  return std::pow(10.0, centibels / 2000.0);
}

// Must run after each change of volume or pan. The two attenuations add up in decibels, so their
// gains multiply: volume -1,000 with pan 1,000 gives 0.1 on the left and about 0.316 on the right.
void update_gains(MixBuffer& b) {
  const double v = gain_of(b.volume);
  // A positive pan attenuates the left side, a negative one the right.
  b.gain_left = static_cast<float>(v * (b.pan > 0 ? gain_of(-b.pan) : 1.0));
  b.gain_right = static_cast<float>(v * (b.pan < 0 ? gain_of(b.pan) : 1.0));
}

// Splits the frequency into whole frames and a remainder, so that the position never drifts
// through rounding. At a device rate of 44,100, a 48,000 Hz buffer steps 1 frame and 3,900/44,100,
// a 22,050 Hz one 0 frames and 22,050/44,100.
void update_step(Mixer& mx, MixBuffer& b) {
  b.step_frames = b.frequency / mx.device_rate;
  b.step_remainder = b.frequency % mx.device_rate;
  if (b.fraction >= mx.device_rate) b.fraction = 0;
}

// One sample of the ring in 16-bit units: 8-bit samples are unsigned with
// 128 as silence.
template <int Bits>
inline float sample_at(const uint8_t* p) {
  if constexpr (Bits == 16) {
    int16_t s;
    std::memcpy(&s, p, 2);
    return static_cast<float>(s);
  } else {
    // Byte 0 becomes -32,768, 128 becomes 0 and 255 becomes 32,512.
    return static_cast<float>((static_cast<int>(*p) - 128) * 256);
  }
}

template <int Bits, int Channels>
inline void frame_at(const uint8_t* ring, uint32_t i, float* left, float* right) {
  constexpr uint32_t bytes = Bits / 8 * Channels;
  const uint8_t* p = ring + static_cast<size_t>(i) * bytes;
  *left = sample_at<Bits>(p);
  *right = Channels == 2 ? sample_at<Bits>(p + Bits / 8) : *left;
}

// Adds `n` device frames of buffer `b` into `acc` (stereo) and moves it on.
template <int Bits, int Channels>
void mix_into(MixBuffer& b, float* acc, uint32_t n, uint32_t device_rate) {
  const uint8_t* ring = b.ring.data();
  const uint32_t frames = b.frames;
  const float gl = b.gain_left, gr = b.gain_right;
  uint32_t idx = b.index, frac = b.fraction;
  const uint32_t step_int = b.step_frames;
  const uint32_t step_rem = b.step_remainder;
  uint64_t taken = 0;
  uint32_t k = 0;
  // True when the frequency equals the device rate and no fraction is left from an earlier
  // frequency. A leftover fraction never changes at this step, so such a buffer stays on the
  // interpolating path.
  if (step_int == 1 && step_rem == 0 && frac == 0) {
    // The buffer's own rate: frames are taken one for one.
    while (k < n) {
      // A run ends at the end of the ring: with 1,000 frames, index 900 and n 1,024, the first run
      // takes 100 frames and the next 924 start at frame 0.
      const uint32_t run = std::min(n - k, frames - idx);
      for (uint32_t j = 0; j < run; ++j) {
        float l, r;
        frame_at<Bits, Channels>(ring, idx + j, &l, &r);
        acc[2 * (k + j)] += l * gl;
        acc[2 * (k + j) + 1] += r * gr;
      }
      k += run;
      idx += run;
      taken += run;
      if (idx >= frames) idx = 0;
    }
  } else {
    const float inverse_rate = 1.0f / static_cast<float>(device_rate);
    for (; k < n; ++k) {
      // The last frame is blended with the first, so the loop joint is interpolated like any other
      // place.
      const uint32_t next = idx + 1 == frames ? 0 : idx + 1;
      float l0, r0, l1, r1;
      frame_at<Bits, Channels>(ring, idx, &l0, &r0);
      frame_at<Bits, Channels>(ring, next, &l1, &r1);
      const float f = static_cast<float>(frac) * inverse_rate;
      acc[2 * k] += (l0 + (l1 - l0) * f) * gl;
      acc[2 * k + 1] += (r0 + (r1 - r0) * f) * gr;
      uint32_t advance = step_int;
      frac += step_rem;
      // Both terms are below the device rate, so one subtraction is enough to bring the sum back
      // under it.
      if (frac >= device_rate) {
        frac -= device_rate;
        ++advance;
      }
      taken += advance;
      // A step may be longer than a very short ring, so the wrap repeats: 4 frames on from index 2
      // in a 3-frame ring gives 6, then 3, then 0.
      idx += advance;
      while (idx >= frames) idx -= frames;
    }
  }
  b.index = idx;
  b.fraction = frac;
  b.taken += taken;
}

// Picks the loop for the format once per call, so the loops themselves do not test it for each
// sample.
void mix_buffer(MixBuffer& b, float* acc, uint32_t n, uint32_t device_rate) {
  const bool stereo = b.format.channels == 2;
  if (b.format.bits == 16)
    stereo ? mix_into<16, 2>(b, acc, n, device_rate) : mix_into<16, 1>(b, acc, n, device_rate);
  else
    stereo ? mix_into<8, 2>(b, acc, n, device_rate) : mix_into<8, 1>(b, acc, n, device_rate);
}

bool valid_format(const PlatAudioFormat& f, uint32_t bytes) {
  if (f.channels < 1 || f.channels > 2 || (f.bits != 8 && f.bits != 16)) return false;
  if (f.block_align != f.channels * f.bits / 8) return false;
  if (f.rate < plat_audio_frequency_min || f.rate > plat_audio_frequency_max) return false;
  // Refusing zero bytes guarantees at least one frame, which the modulo and the frames - 1 in
  // heard_frame need.
  return bytes > 0 && bytes % f.block_align == 0;
}

// Play-cursor frame: the mixing position less what is still on its way to
// the speakers.
uint32_t heard_frame(const Mixer& mx, const MixBuffer& b) {
  // A latency of 1,024 device frames at 44,100 Hz is 512 frames of a 22,050 Hz buffer. The cap by
  // the frames taken keeps a new buffer's play cursor from falling behind its start: after 100
  // frames the lag is 100 and the cursor is 0.
  uint64_t lag = static_cast<uint64_t>(mx.latency_frames) * b.frequency / mx.device_rate;
  lag = std::min<uint64_t>({lag, b.taken, b.frames - 1u});
  return static_cast<uint32_t>((b.index + b.frames - lag) % b.frames);
}

}  // namespace

void audio_mixer_start(uint32_t device_rate, uint32_t latency_frames) {
  Mixer& mx = mixer();
  std::lock_guard<std::mutex> g(mx.m);
  mx.buffers.clear();
  mx.running = true;
  // The rate is a divisor throughout, so zero is replaced here.
  mx.device_rate = device_rate ? device_rate : 44100;
  mx.latency_frames = latency_frames;
  mx.rendered = 0;
}

void audio_mixer_stop() {
  Mixer& mx = mixer();
  std::lock_guard<std::mutex> g(mx.m);
  mx.buffers.clear();
  mx.running = false;
}

// Works in chunks to keep the accumulator on the stack. When the mixer is stopped or nothing
// plays, the output is still written, as silence, and the frame count still advances.
void audio_mixer_render(int16_t* out, uint32_t frames) {
  constexpr uint32_t kChunk = 1024;
  float acc[2 * kChunk];
  Mixer& mx = mixer();
  std::lock_guard<std::mutex> g(mx.m);
  for (uint32_t done = 0; done < frames;) {
    const uint32_t n = std::min(kChunk, frames - done);
    std::fill(acc, acc + 2 * n, 0.0f);
    if (mx.running)
      for (auto& [id, b] : mx.buffers)
        if (b->playing) mix_buffer(*b, acc, n, mx.device_rate);
    int16_t* o = out + 2 * static_cast<size_t>(done);
    for (uint32_t i = 0; i < 2 * n; ++i) {
      // Clamping comes after all buffers are summed, so loud buffers that cancel each other lose
      // nothing, and the cast below stays in range.
      const float v = std::clamp(acc[i], -32768.0f, 32767.0f);
      o[i] = static_cast<int16_t>(std::lrint(v));
    }
    done += n;
  }
  mx.rendered += frames;
}

// Does not call the sync hook, so it reports the state as of the last render.
bool audio_mixer_buffer_info(PlatAudioBuffer buffer, AudioMixerBufferInfo* out) {
  Mixer& mx = mixer();
  std::lock_guard<std::mutex> g(mx.m);
  MixBuffer* b = find(mx, buffer);
  if (b == nullptr) return false;
  out->format = b->format;
  out->bytes = b->bytes;
  out->playing = b->playing;
  out->volume = b->volume;
  out->pan = b->pan;
  out->frequency = b->frequency;
  out->started_frame = b->started_frame;
  out->frames_played = b->taken;
  return true;
}

PlatAudioBuffer plat_audio_create_buffer(const PlatAudioFormat& format, uint32_t bytes) {
  if (!valid_format(format, bytes)) return 0;
  // Must come before the lock: a backend may render in this hook, and rendering takes the same
  // mutex.
  plat_backend_audio_sync();
  Mixer& mx = mixer();
  std::lock_guard<std::mutex> g(mx.m);
  if (!mx.running) return 0;
  auto b = std::make_unique<MixBuffer>();
  b->format = format;
  b->bytes = bytes;
  b->frames = bytes / format.block_align;
  // Silence is 0x80 for unsigned 8-bit samples and 0 for 16-bit ones.
  b->ring.assign(bytes, format.bits == 8 ? 0x80 : 0);
  b->frequency = format.rate;
  update_step(mx, *b);
  const uint32_t id = mx.next_id++;
  // Skips 0 when the counter wraps, as 0 means "no buffer".
  if (mx.next_id == 0) mx.next_id = 1;
  mx.buffers[id] = std::move(b);
  return id;
}

void plat_audio_release_buffer(PlatAudioBuffer buffer) {
  plat_backend_audio_sync();
  Mixer& mx = mixer();
  std::lock_guard<std::mutex> g(mx.m);
  // An unknown number erases nothing. The staging area goes with the buffer, so pointers from a
  // lock still held become invalid.
  mx.buffers.erase(buffer);
}

namespace {

// Runs f on the buffer under the mixer's lock, once the mix has caught up:
// false when there is no such buffer, else f's result.
template <typename F>
bool with_buffer(PlatAudioBuffer buffer, F&& f) {
  plat_backend_audio_sync();
  Mixer& mx = mixer();
  std::lock_guard<std::mutex> g(mx.m);
  MixBuffer* b = find(mx, buffer);
  return b != nullptr && f(mx, *b);
}

}  // namespace

bool plat_audio_play_looping(PlatAudioBuffer buffer) {
  return with_buffer(buffer, [](Mixer& mx, MixBuffer& b) {
    // Playing a buffer that already plays keeps its first start frame.
    if (!b.playing) b.started_frame = mx.rendered;
    b.playing = true;
    return true;
  });
}

bool plat_audio_stop(PlatAudioBuffer buffer) {
  return with_buffer(buffer, [](Mixer&, MixBuffer& b) {
    b.playing = false;
    return true;
  });
}

bool plat_audio_get_cursors(PlatAudioBuffer buffer, uint32_t* play, uint32_t* write) {
  return with_buffer(buffer, [&](Mixer& mx, MixBuffer& b) {
    const uint32_t ba = b.format.block_align;
    if (play) *play = heard_frame(mx, b) * ba;
    if (write) *write = b.index * ba;
    return true;
  });
}

bool plat_audio_lock(PlatAudioBuffer buffer, uint32_t offset, uint32_t bytes, PlatAudioLock* lock) {
  return with_buffer(buffer, [&](Mixer&, MixBuffer& b) {
    if (lock == nullptr || b.locked || offset >= b.bytes || bytes == 0 || bytes > b.bytes) return false;
    // Bytes from an earlier lock may remain here; the caller has to fill what it unlocks.
    b.staging.resize(bytes);
    b.locked = true;
    b.locked_offset = offset;
    // With a ring of 1,000 bytes, offset 900 and 300 bytes, part 1 has 100 bytes and part 2 has
    // 200, directly behind it in the staging area.
    b.locked_size1 = std::min(bytes, b.bytes - offset);
    b.locked_size2 = bytes - b.locked_size1;
    lock->part1 = b.staging.data();
    lock->size1 = b.locked_size1;
    lock->part2 = b.locked_size2 ? b.staging.data() + b.locked_size1 : nullptr;
    lock->size2 = b.locked_size2;
    return true;
  });
}

bool plat_audio_unlock(PlatAudioBuffer buffer, const PlatAudioLock& lock) {
  uint32_t offset = 0, n1 = 0, n2 = 0;
  const uint8_t *part1 = nullptr, *part2 = nullptr;
  plat_backend_audio_sync();
  {
    Mixer& mx = mixer();
    std::lock_guard<std::mutex> g(mx.m);
    MixBuffer* b = find(mx, buffer);
    // Only the lock last handed out for this buffer is accepted; on a mismatch the buffer stays
    // locked.
    if (b == nullptr || !b->locked || lock.part1 != b->staging.data()) return false;
    // The caller may pass smaller sizes to commit less than it locked; larger ones are cut to the
    // locked range.
    n1 = std::min(lock.size1, b->locked_size1);
    n2 = lock.part2 ? std::min(lock.size2, b->locked_size2) : 0;
    part1 = b->staging.data();
    part2 = b->staging.data() + b->locked_size1;
    std::memcpy(b->ring.data() + b->locked_offset, part1, n1);
    if (n2) std::memcpy(b->ring.data(), part2, n2);
    b->locked = false;
    offset = b->locked_offset;
  }
  // The staging area stays as it is until the caller locks this buffer
  // again.
  plat_backend_audio_unlocked(buffer, offset, part1, n1, part2, n2);
  return true;
}

bool plat_audio_set_volume(PlatAudioBuffer buffer, int32_t centibels) {
  if (centibels < plat_audio_volume_min || centibels > 0) return false;
  return with_buffer(buffer, [&](Mixer&, MixBuffer& b) {
    b.volume = centibels;
    update_gains(b);
    return true;
  });
}

bool plat_audio_set_pan(PlatAudioBuffer buffer, int32_t centibels) {
  if (centibels < plat_audio_pan_left || centibels > plat_audio_pan_right) return false;
  return with_buffer(buffer, [&](Mixer&, MixBuffer& b) {
    b.pan = centibels;
    update_gains(b);
    return true;
  });
}

bool plat_audio_set_frequency(PlatAudioBuffer buffer, uint32_t hz) {
  if (hz != 0 && (hz < plat_audio_frequency_min || hz > plat_audio_frequency_max)) return false;
  return with_buffer(buffer, [&](Mixer& mx, MixBuffer& b) {
    b.frequency = hz ? hz : b.format.rate;
    update_step(mx, b);
    return true;
  });
}

uint32_t plat_audio_read_frame(PlatAudioBuffer buffer, uint8_t* out, uint32_t size) {
  uint32_t n = 0;
  with_buffer(buffer, [&](Mixer& mx, MixBuffer& b) {
    if (out == nullptr) return false;
    // A short `out` gets only the first bytes of the frame. On failure n keeps its 0, which is the
    // result.
    n = std::min<uint32_t>(size, b.format.block_align);
    std::memcpy(out, b.ring.data() + static_cast<size_t>(heard_frame(mx, b)) * b.format.block_align, n);
    return true;
  });
  return n;
}
