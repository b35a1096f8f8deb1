// The sound paths against real time: processor time as a share of the
// audio's own duration (a ratio of 0.01 is 1 % of one core while playing).
//
// - 16 playing 16-bit stereo buffers, some at other rates or pitches, each
//   with its own volume and pan, mixed into 44,100 Hz stereo by the mixer
//   core the devices run.
// - The refills of 16 Ogg Vorbis streams, each half a second decoded by a
//   decoder opened over the file image and seeked anew, as the sound thread
//   does; beside it, the same streams decoded by decoders kept open (what
//   the reopening costs).
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/audio.h"
#include "platform/common/audio_mixer.h"
#include "platform/headless/headless.h"
#include "script/engine_config.h"
#include "sound/sound_decoding.h"
#include "sound/sound_stream.h"
#include "sound/sound_thread.h"
#include "tests/support/sound_writer.h"

namespace {

double thread_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void BM_Mix16Buffers(benchmark::State& state) {
  plat_headless_reset();
  PlatAudioDevice* device = plat_audio_open();
  std::mt19937 random(7);
  // Rates: 10 at the device's, 3 at 48 kHz, 2 at 22,050 Hz, 1 at 32 kHz;
  // four of them pitched.
  const uint32_t rates[16] = {44100, 44100, 44100, 44100, 44100, 44100, 44100, 44100,
                              44100, 44100, 48000, 48000, 48000, 22050, 22050, 32000};
  for (int k = 0; k < 16; ++k) {
    const PlatAudioFormat f{2, rates[k], 4, 16};
    const PlatAudioBuffer b = plat_audio_create_buffer(f, rates[k] * 4);
    PlatAudioLock l;
    plat_audio_lock(b, 0, rates[k] * 4, &l);
    for (uint32_t i = 0; i < l.size1; i += 2) {
      const int16_t s = static_cast<int16_t>(random() % 20000 - 10000);
      std::memcpy(l.part1 + i, &s, 2);
    }
    plat_audio_unlock(b, l);
    plat_audio_set_volume(b, -static_cast<int32_t>(k * 150));
    plat_audio_set_pan(b, static_cast<int32_t>(k * 600) - 4500);
    if (k % 4 == 3) plat_audio_set_frequency(b, rates[k] + rates[k] / 7);
    plat_audio_play_looping(b);
  }
  constexpr uint32_t kFrames = 1024;  // one device period
  std::vector<int16_t> out(2 * kFrames);
  double cpu = 0;
  uint64_t frames = 0;
  for (auto _ : state) {
    const double t0 = thread_seconds();
    audio_mixer_render(out.data(), kFrames);
    cpu += thread_seconds() - t0;
    frames += kFrames;
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["ratio_to_audio_time"] = cpu / (static_cast<double>(frames) / 44100.0);
  state.SetItemsProcessed(static_cast<int64_t>(frames));
  plat_audio_close(device);
}
BENCHMARK(BM_Mix16Buffers)->MinTime(2.0);

// 16 channels holding the same 20-second stereo Ogg Vorbis file, opened as
// the sound thread opens them and looping endlessly.
struct OggChannels {
  std::vector<uint8_t> file;
  std::vector<ObjectNode*> nodes;

  OggChannels() {
    plat_headless_reset();
    sound_enabled = 1;
    snd_create_root_tree();
    snd_create_device();
    file = ogg_vorbis_file(sweep_signal(2, 44100, 20 * 44100), 2, 44100, 1, 0.4f);
    for (int k = 0; k < 16; ++k) {
      ObjectNode* n = obj_new_node("s", 1, 1, 0);
      obj_attach_sound(n);
      obj_insert_child(sound_tree_root->first_child, n, 1);
      SoundChannel* c = snd_channel(n);
      c->kind = snd_kind_ogg;
      c->file_image.reset(static_cast<uint8_t*>(std::malloc(file.size())));
      std::memcpy(c->file_image.get(), file.data(), file.size());
      c->image_size = static_cast<int64_t>(file.size());
      snd_open_format(c);
      snd_seek(c, static_cast<int32_t>(k * 1100));
      nodes.push_back(n);
    }
  }
  ~OggChannels() {
    snd_free_sound_tree();
    snd_release_device();
  }
};

void BM_OggRefills16Streams(benchmark::State& state) {
  OggChannels ogg;
  double cpu = 0;
  uint64_t halves = 0;
  for (auto _ : state) {
    const double t0 = thread_seconds();
    for (ObjectNode* n : ogg.nodes) {
      SoundChannel* c = snd_channel(n);
      c->write_offset = c->write_offset ? 0 : c->buffer_size / 2;
      if (snd_refill(c) != 0) state.SkipWithError("refill failed");
    }
    cpu += thread_seconds() - t0;
    halves += ogg.nodes.size();
  }
  state.counters["ratio_to_audio_time"] = cpu / (static_cast<double>(halves) * 0.5);
}
BENCHMARK(BM_OggRefills16Streams)->MinTime(2.0);

void BM_OggDecodersKeptOpen16Streams(benchmark::State& state) {
  OggChannels ogg;
  std::vector<OggVorbis_File> decoders(ogg.nodes.size());
  for (size_t k = 0; k < ogg.nodes.size(); ++k) snd_ogg_open(snd_channel(ogg.nodes[k]), &decoders[k]);
  std::vector<char> half(44100 * 2);
  double cpu = 0;
  uint64_t halves = 0;
  for (auto _ : state) {
    const double t0 = thread_seconds();
    for (OggVorbis_File& vf : decoders) {
      int stream = 0;
      for (size_t got = 0; got < half.size();) {
        const long r = ov_read(&vf, half.data() + got, static_cast<int>(std::min<size_t>(4096, half.size() - got)), 0,
                               2, 1, &stream);
        if (r <= 0) {
          ov_pcm_seek(&vf, 0);
          continue;
        }
        got += static_cast<size_t>(r);
      }
    }
    cpu += thread_seconds() - t0;
    halves += decoders.size();
  }
  for (OggVorbis_File& vf : decoders) ov_clear(&vf);
  state.counters["ratio_to_audio_time"] = cpu / (static_cast<double>(halves) * 0.5);
}
BENCHMARK(BM_OggDecodersKeptOpen16Streams)->MinTime(2.0);

}  // namespace
