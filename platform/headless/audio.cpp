// The headless audio device: the mixer core renders 16-bit stereo at
// 44,100 Hz into memory, as far as the virtual clock has moved since the
// device was opened, each time a buffer is touched or the mix is read. So
// a run with the same calls at the same virtual times gives the same bytes.
#include "platform/audio.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/common/audio_mixer.h"
#include "platform/common/backend_hooks.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_state.h"

struct PlatAudioDevice {
  bool open = false;
};

namespace {

// Bounds on what is kept for tests: the first minutes of the mix and of the
// locked bytes.
constexpr size_t kMixKeptFrames = static_cast<size_t>(plat_headless_audio_rate) * 180;
constexpr size_t kLockKeptBytes = size_t{64} << 20;

// The lock is recursive, so a thread that already holds it can enter another of these functions
// without deadlock.
struct HeadlessAudio {
  std::recursive_mutex m;
  PlatAudioDevice device;
  bool fail_open = false;
  uint32_t last_ms = 0;
  uint64_t elapsed_ms = 0;
  // Counts frames since the open, including those past the limit of the kept mix, so it can exceed
  // what `mix` holds.
  uint64_t rendered = 0;
  std::vector<int16_t> mix;
  std::vector<PlatHeadlessAudioLock> locks;
  size_t lock_bytes = 0;
};

HeadlessAudio& audio() {
  static HeadlessAudio a;
  return a;
}

// Call with the lock held. Does nothing on a closed device, so time that passes while it is closed
// adds no sound.
void render_to_clock(HeadlessAudio& a) {
  if (!a.device.open) return;
  const uint32_t now = plat_time_ms();
  // The signed difference survives the 32-bit clock's wrap: from 0xFFFFFFF0 to 0x10 gives 32 ms.
  const int32_t d = static_cast<int32_t>(now - a.last_ms);
  // Stored even when the clock went back, so that the next forward step is measured from the new
  // time.
  a.last_ms = now;
  // A clock set back renders nothing.
  if (d <= 0) return;
  a.elapsed_ms += static_cast<uint32_t>(d);
  // Taken from the total time, not step by step, so that rounding cannot add up: ten steps of 1 ms
  // give 441 frames, where 44 a step would give 440.
  const uint64_t due = a.elapsed_ms * plat_headless_audio_rate / 1000;
  std::vector<int16_t> out;
  while (a.rendered < due) {
    // Blocks of at most 65,536 frames bound the scratch buffer: 2 s are 88,200 frames, rendered as
    // 65,536 and then 22,664.
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(due - a.rendered, 1u << 16));
    out.resize(2 * static_cast<size_t>(n));
    audio_mixer_render(out.data(), n);
    // Counted in samples, two a frame. Once the mix is full this is 0, yet rendering goes on so
    // that the mixer's buffers keep advancing.
    const size_t keep = std::min<size_t>(out.size(), 2 * kMixKeptFrames - std::min(a.mix.size(), 2 * kMixKeptFrames));
    a.mix.insert(a.mix.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(keep));
    a.rendered += n;
  }
}

}  // namespace

PlatAudioDevice* plat_audio_open() {
  HeadlessAudio& a = audio();
  std::lock_guard<std::recursive_mutex> g(a.m);
  if (a.fail_open) return nullptr;
  // Opening an open device returns the same one and keeps its mix, locks and frame count; only an
  // open after a close starts afresh.
  if (!a.device.open) {
    audio_mixer_start(plat_headless_audio_rate, 0);
    a.device.open = true;
    a.last_ms = plat_time_ms();
    a.elapsed_ms = 0;
    a.rendered = 0;
    a.mix.clear();
    a.locks.clear();
    a.lock_bytes = 0;
  }
  return &a.device;
}

void plat_audio_close(PlatAudioDevice* d) {
  HeadlessAudio& a = audio();
  std::lock_guard<std::recursive_mutex> g(a.m);
  if (d == nullptr || !d->open) return;
  // Must come before `open` is cleared, or the sound up to the closing time would be missing. The
  // mix stays readable until the next open or reset.
  render_to_clock(a);
  d->open = false;
  audio_mixer_stop();
}

void plat_backend_audio_sync() {
  HeadlessAudio& a = audio();
  std::lock_guard<std::recursive_mutex> g(a.m);
  render_to_clock(a);
}

void plat_backend_audio_unlocked(uint32_t buffer, uint32_t offset, const uint8_t* part1, uint32_t size1,
                                 const uint8_t* part2, uint32_t size2) {
  HeadlessAudio& a = audio();
  std::lock_guard<std::recursive_mutex> g(a.m);
  // A lock that would pass the limit is left out whole, never cut short.
  if (a.lock_bytes + size1 + size2 > kLockKeptBytes) return;
  a.lock_bytes += size1 + size2;
  PlatHeadlessAudioLock l{buffer, offset, std::vector<uint8_t>(part1, part1 + size1)};
  // Both parts become one run of bytes, recorded under the offset of the lock.
  l.bytes.insert(l.bytes.end(), part2, part2 + size2);
  a.locks.push_back(std::move(l));
}

void headless_audio_reset() {
  HeadlessAudio& a = audio();
  std::lock_guard<std::recursive_mutex> g(a.m);
  if (a.device.open) audio_mixer_stop();
  a.device.open = false;
  a.fail_open = false;
  a.mix.clear();
  a.locks.clear();
  a.lock_bytes = 0;
  a.rendered = 0;
  a.elapsed_ms = 0;
}

void plat_headless_audio_fail_open(bool fail) {
  HeadlessAudio& a = audio();
  std::lock_guard<std::recursive_mutex> g(a.m);
  a.fail_open = fail;
}

std::vector<int16_t> plat_headless_audio_mix() {
  HeadlessAudio& a = audio();
  std::lock_guard<std::recursive_mutex> g(a.m);
  render_to_clock(a);
  return a.mix;
}

std::vector<PlatHeadlessAudioLock> plat_headless_audio_locks() {
  HeadlessAudio& a = audio();
  std::lock_guard<std::recursive_mutex> g(a.m);
  return a.locks;
}

PlatHeadlessAudioBuffer plat_headless_audio_buffer(PlatAudioBuffer id) {
  HeadlessAudio& a = audio();
  std::lock_guard<std::recursive_mutex> g(a.m);
  render_to_clock(a);
  PlatHeadlessAudioBuffer out;
  AudioMixerBufferInfo info;
  // A closed device or an unknown number gives the default result, with `exists` false.
  if (!a.device.open || !audio_mixer_buffer_info(id, &info)) return out;
  out.exists = true;
  out.playing = info.playing;
  out.format = info.format;
  out.bytes = info.bytes;
  out.volume = info.volume;
  out.pan = info.pan;
  out.frequency = info.frequency;
  out.started_frame = info.started_frame;
  out.frames_played = info.frames_played;
  return out;
}
