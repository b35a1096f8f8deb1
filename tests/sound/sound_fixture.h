// Shared set-up of the sound tests: a temporary game folder for the sound
// files, the sound tree with its "S0" folder, the headless device and the
// request ring, and helpers that step the sound thread's cycle on the
// virtual clock (the device renders the mix between the cycles):
//
//   ObjectNode* n = sound("bgm", "bgm.wav");   // loaded in one cycle
//   post(n, snd_request_play, 0);
//   run_for(2000);                              // 20 ms cycles
//   auto bytes = streamed(n);                   // every lock's bytes, in order
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/messages.h"
#include "core/process_state.h"
#include "platform/clock.h"
#include "platform/headless/headless.h"
#include "platform/text_encoding.h"
#include "script/engine_config.h"
#include "script/script_task.h"
#include "sound/sound_commands.h"
#include "sound/sound_decoding.h"
#include "sound/sound_stream.h"
#include "sound/sound_thread.h"
#include "sound/sound_volume.h"
#include "tests/script/program_fixture.h"
#include "tests/support/pack_writer.h"
#include "tests/support/sound_writer.h"

// Sound on, the tree, the headless device and the ring, no thread yet; and
// everything of it gone again.
inline void sound_test_begin() {
  sound_enabled = 1;
  inactive_pause = 0;
  run_in_background = 1;
  snd_main_window_active = nullptr;
  ASSERT_EQ(snd_create_root_tree(), 0);
  ASSERT_EQ(snd_create_device(), 1);
  snd_alloc_request_ring();
}
inline void sound_test_end() {
  snd_stop_thread();
  snd_free_sound_tree();
  snd_release_device();
  sound_thread_state = -1;
  sound_enabled = 0;
}

class SoundTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    plat_headless_reset();
    sound_test_begin();
  }
  void TearDown() override {
    sound_test_end();
    plat_headless_reset();
    ProgramTest::TearDown();
  }

  void file(const std::string& name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(pack_writer_save(root, name, bytes));
  }

  // A sound object below "S0" (a folder when `group`), with a channel.
  static ObjectNode* node(const std::string& path, uint8_t group = 0) {
    std::lock_guard<EngineLock> g(engine_lock);
    ObjectNode* n = obj_create_node(sound_tree_root, ("S0/" + path).c_str(), 1, group);
    if (n && obj_attach_sound(n) == nullptr) return nullptr;
    return n;
  }
  // A sound object holding `file_name` (its kind from the extension),
  // loaded by one cycle.
  ObjectNode* sound(const std::string& path, const std::string& file_name) {
    ObjectNode* n = node(path);
    if (n == nullptr) return nullptr;
    channel(n)->kind = file_name.ends_with(".ogg") ? snd_kind_ogg : snd_kind_wav;
    snd_post_request_name(n, snd_request_load, file_name);
    cycle(0);
    return n;
  }
  static SoundChannel* channel(const ObjectNode* n) { return snd_channel(n); }
  static int32_t post(ObjectNode* n, uint8_t kind, int32_t value = 0) { return snd_post_request(n, kind, value); }

  // Moves the clock on and runs one cycle: its result (1 = the thread ends).
  static int cycle(uint32_t ms = 20) {
    plat_headless_advance(ms);
    return snd_thread_loop(plat_time_ms());
  }
  // Cycles of `step` ms for `ms` ms, stopping early when a cycle ends the
  // thread: the last result.
  static int run_for(uint32_t ms, uint32_t step = 20) {
    for (uint32_t t = 0; t < ms; t += step)
      if (int r = cycle(step)) return r;
    return 0;
  }
  // Cycles until `done` holds (at most `limit` ms): true when it did.
  template <typename F>
  static bool run_until(F done, uint32_t limit = 60000, uint32_t step = 20) {
    for (uint32_t t = 0; t < limit; t += step) {
      if (done()) return true;
      if (cycle(step)) return done();
    }
    return done();
  }

  // Plays the sound once (loop count 1) until it has ended: the buffer it
  // played in; `started_frame` receives the frame of the mix it started at.
  static PlatAudioBuffer play_to_end(ObjectNode* n, uint64_t* started_frame = nullptr) {
    SoundChannel* c = channel(n);
    c->loop_count = 1;
    post(n, snd_request_loop_count, 1);
    post(n, snd_request_play, 0);
    cycle(0);
    const PlatAudioBuffer b = c->buffer;
    if (started_frame) *started_frame = plat_headless_audio_buffer(b).started_frame;
    EXPECT_TRUE(run_until([&] { return c->state.load() == snd_state_unloaded; }));
    return b;
  }

  // Every byte the locks put into the buffers of the channel's life, in
  // order (buffers made later for it included): `buffers` names them.
  static std::vector<uint8_t> streamed(const std::vector<PlatAudioBuffer>& buffers) {
    std::vector<uint8_t> out;
    for (const PlatHeadlessAudioLock& l : plat_headless_audio_locks())
      if (std::find(buffers.begin(), buffers.end(), l.buffer) != buffers.end())
        out.insert(out.end(), l.bytes.begin(), l.bytes.end());
    return out;
  }
  static std::vector<PlatHeadlessAudioLock> locks_of(PlatAudioBuffer b) {
    std::vector<PlatHeadlessAudioLock> out;
    for (const PlatHeadlessAudioLock& l : plat_headless_audio_locks())
      if (l.buffer == b) out.push_back(l);
    return out;
  }

  // The boxes shown so far, as UTF-8 "caption: text".
  static std::vector<std::string> boxes() {
    msg_drain_pending();
    std::vector<std::string> out;
    for (const PlatHeadlessBox& b : plat_headless_boxes())
      out.push_back(plat_sjis_to_utf8(b.caption_sjis) + ": " + plat_sjis_to_utf8(b.text_sjis));
    return out;
  }

  static std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  }
  static std::vector<uint8_t> slice(const std::vector<uint8_t>& v, size_t from, size_t to) {
    to = std::min(to, v.size());
    from = std::min(from, to);
    return std::vector<uint8_t>(v.begin() + static_cast<std::ptrdiff_t>(from),
                                v.begin() + static_cast<std::ptrdiff_t>(to));
  }
};
