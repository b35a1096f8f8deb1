// The request ring, the sound thread's cycle and life, its error box, the
// ROOT sound, the inactivity pause and the device's absence.
#include <gtest/gtest.h>

#include "tests/sound/sound_fixture.h"

namespace {

using SoundThread = SoundTest;

// A cycle serves the ring from its read end and stops at a request that is not finished yet, so
// nothing overtakes a load that needs two cycles.
TEST_F(SoundThread, RequestsRunInOrderAndWaitBehindAnUnfinishedOne) {
  WavSpec w;
  file("a.wav", wav_file(w, pcm_ramp(1, 16, 8000)));
  file("b.wav", wav_file(w, pcm_ramp(1, 16, 4000)));
  ObjectNode* n = sound("a", "a.wav");
  SoundChannel* c = channel(n);
  ASSERT_EQ(c->state.load(), snd_state_loaded);

  // A request without a node is done without a handler.
  const int32_t empty = snd_post_request(nullptr, snd_request_load, 0);
  // A load into a loaded channel unloads in one cycle and loads in the
  // next; what comes behind it waits.
  const int32_t load = snd_post_request_name(n, snd_request_load, "b.wav");
  const int32_t volume = post(n, snd_request_volume, 77);
  const int32_t barrier = post(n, snd_request_barrier, 0);
  cycle();
  EXPECT_EQ(sound_ring[empty].done.load(), 1);
  EXPECT_EQ(sound_ring[load].done.load(), 0);
  EXPECT_EQ(sound_ring[volume].done.load(), 0);
  EXPECT_EQ(sound_ring[barrier].done.load(), 0);
  EXPECT_EQ(c->state.load(), snd_state_unloaded);
  // The channel still has the volume it began with; 77 here would mean that the volume request had
  // overtaken the load.
  EXPECT_EQ(c->volume, 256);
  cycle();
  EXPECT_EQ(sound_ring[load].done.load(), 1);
  EXPECT_EQ(sound_ring[barrier].done.load(), 1);
  EXPECT_EQ(c->state.load(), snd_state_loaded);
  EXPECT_EQ(c->name, "b.wav");
  EXPECT_EQ(c->length, 500);
  EXPECT_EQ(c->volume, 77);
  // Equal indices mean an empty ring: everything posted has been served.
  EXPECT_EQ(sound_ring_read.load(), sound_ring_write.load());
}

TEST_F(SoundThread, AFullRingDropsThePostWithoutBlockingAnyone) {
  ObjectNode* n = node("a");
  // One slot stays free, since a ring filled completely would have equal indices and look empty. A
  // post returns its slot, counted from 0 because SetUp has just allocated the ring.
  for (int k = 0; k < kSoundRingSize - 1; ++k) ASSERT_EQ(post(n, snd_request_barrier), k);
  EXPECT_TRUE(msg_raised_log().empty());
  const int32_t dropped = post(n, snd_request_barrier);
  EXPECT_EQ(dropped, -1);
  ASSERT_EQ(msg_raised_log().size(), 1u);
  EXPECT_EQ(msg_raised_log()[0].number, 110200);
  EXPECT_EQ(msg_raised_log()[0].severity, 0);
  // A lost request is reported, but it does not end the engine.
  EXPECT_EQ(quit_requested.load(), 0);
  // Counted as done: neither wait stays.
  snd_wait_request(dropped);
  snd_wait_state_zero(channel(n), dropped);
  cycle();
  EXPECT_EQ(sound_ring_read.load(), sound_ring_write.load());
  // The slot left free before is the last one of the array; it is taken now, and the next post
  // wraps round to slot 0.
  EXPECT_EQ(post(n, snd_request_barrier), kSoundRingSize - 1);  // the ring goes on round
  EXPECT_EQ(post(n, snd_request_barrier), 0);
}

TEST_F(SoundThread, WaitsEndWhenNoThreadServesTheRing) {
  ObjectNode* n = node("a");
  SoundChannel* c = channel(n);
  ASSERT_NE(c, nullptr);
  // Set by hand, so that snd_wait_state_zero has a state to wait for that no thread will ever
  // bring down.
  c->state.store(snd_state_playing);
  // The count of sleeps has to be the same at the end, which shows that each wait returned without
  // sleeping even once.
  const uint64_t sleeps = plat_headless_sleep_calls();
  // Never started.
  snd_wait_request(post(n, snd_request_barrier));
  snd_wait_state_zero(c, post(n, snd_request_unload));
  // Finished.
  sound_thread_state = 1;
  snd_wait_request(post(n, snd_request_barrier));
  // Running, but quit is requested.
  sound_thread_state = 0;
  quit_requested = 1;
  snd_wait_request(post(n, snd_request_barrier));
  EXPECT_EQ(plat_headless_sleep_calls(), sleeps);
  // No thread stands behind the values 1 and 0 set above, so the state goes back to never started
  // before TearDown calls snd_stop_thread.
  sound_thread_state = -1;
}

TEST_F(SoundThread, EveryErrorCodeHasItsBoxText) {
  const std::string number = "エラー番号：";
  // Codes without a sentence of their own share this text, such as -2 and -99999.
  const std::string internal =
      "サウンド関係で内部エラーが発生しました。処理を停止します。\n\nこのエラーが発生した場合、宜しければエラー番号と一"
      "緒に\n"
      "システム制作者までご報告いただけますと非常に助かります。";
  const struct {
    std::vector<int32_t> codes;
    std::string text;  // behind the number and an empty line
  } table[] = {
      {{-1, -310, -330, -410, -430, -1010}, "サウンドバッファがありませんでした。"},
      {{-110, -120, -440}, "サウンド再生エラーです。"},
      {{-320, -340, -420}, "サウンド再生位置取得エラーです。"},
      {{-1020}, "ファイルが開けませんでした。"},
      {{-1030}, "oggファイルとして正しく認識できませんでした。"},
      {{-1040}, "シークできないoggファイルでした。"},
      {{-1050}, "oggファイルの詳細を取得できませんでした。"},
      {{-1060, -1080}, "DirectSoundバッファエラーです。"},
      {{-1070, -1090}, "DirectSoundバッファが確保できませんでした。"},
      {{-1120}, "DirectSoundバッファ作成エラーです。"},
      {{-2010, -3010}, "oggファイルを正しく開けませんでした。"},
      {{-2020, -3020}, "oggファイルをシークできませんでした。"},
      {{-3030}, "サウンドバッファに書き込みできませんでした。"},
      {{-3040}, "サウンドバッファをロックできませんでした。"},
      {{-3050}, "サウンドバッファをアンロックできませんでした。"},
      {{-90001, -90002}, "oggデコードエラーです。"},
      {{-2, -131, -10030, -10090, -10200, -10310, -10350, -99999}, internal},
  };
  for (const auto& row : table)
    for (int32_t code : row.codes) {
      // The text is filled with the positive number: -1020 has to read as 1020, an empty line and
      // the sentence of its row.
      const std::string shown = plat_sjis_to_utf8(msg_format(snd_error_text(code).c_str(), {-code}));
      EXPECT_EQ(shown, number + std::to_string(-code) + "\n\n" + row.text) << code;
    }
  // Compared without msg_format, because this text has no number to fill in.
  EXPECT_EQ(plat_sjis_to_utf8(snd_error_text(-1045)), "複数曲連結OGGには対応していません。");
}

TEST_F(SoundThread, AnErrorShowsOneBoxEndsTheEngineAndReleasesTheWaiters) {
  WavSpec w;
  w.form = "WAVX";
  file("bad.wav", wav_file(w, pcm_ramp(1, 16, 800)));
  // The real thread runs here instead of cycle(), since the waits and the stop are what is tested.
  snd_start_thread();
  ObjectNode* n = node("a");
  channel(n)->kind = snd_kind_wav;
  // The command waits for its load: the failed load still lets it go on.
  snd_wait_request(snd_post_request_name(n, snd_request_load, "bad.wav"));
  EXPECT_EQ(quit_requested.load(), 1);
  // The quit is requested by now, so this wait has to end whether or not the play is ever served.
  snd_wait_request(post(n, snd_request_play));
  snd_stop_thread();
  EXPECT_EQ(sound_thread_state.load(), 1);
  const std::string text = plat_sjis_to_utf8(msg_format(snd_error_text(-10050).c_str(), {10050}));
  // One box in all: the play posted behind the failed load adds none.
  EXPECT_EQ(boxes(), (std::vector<std::string>{"DEBUG Message: " + text}));
  // A wait after the thread has ended returns at once.
  const uint64_t sleeps = plat_headless_sleep_calls();
  snd_wait_request(post(n, snd_request_barrier));
  EXPECT_EQ(plat_headless_sleep_calls(), sleeps);
}

TEST_F(SoundThread, TheRootSoundPlaysSilenceEndlesslyFromStartUp) {
  ASSERT_EQ(snd_start(), 0);
  ObjectNode* root = nullptr;
  {
    // The thread is already running, so the tree is searched under the lock. The block ends before
    // the sleeps below, during which the thread has to work on the same tree.
    std::lock_guard<EngineLock> g(engine_lock);
    root = obj_find_path(sound_tree_root, "ROOT", 0);
  }
  // Three seconds of main-thread sleeps: the thread runs its cycles in step.
  for (int k = 0; k < 150; ++k) plat_sleep_ms(20);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->parent, sound_tree_root);
  EXPECT_EQ(root->order_key, kSoundRootKey);
  EXPECT_EQ(root->group_flag, 0);
  EXPECT_EQ(sound_tree_root->first_child->name, std::string("S0"));
  EXPECT_EQ(sound_tree_root->last_child, root);
  // Held to the end of the body, so the thread cannot change the channel between the checks; it is
  // free again when TearDown stops the thread.
  std::lock_guard<EngineLock> g(engine_lock);
  const SoundChannel* c = channel(root);
  EXPECT_EQ(c->name, " ");
  EXPECT_EQ(c->state.load(), snd_state_playing);
  EXPECT_EQ(c->volume, 2);
  EXPECT_EQ(c->length, 500);
  // Three seconds hold six plays of 500 ms; asking for four leaves room for the start and for time
  // lost at the loop ends.
  EXPECT_GE(c->loops_played, 4);
  const PlatHeadlessAudioBuffer b = plat_headless_audio_buffer(c->buffer);
  EXPECT_TRUE(b.playing);
  // The exact value is about -8428.8, cut toward zero.
  EXPECT_EQ(b.volume, -8428);  // 4,000 x log10(2 / 256)
  EXPECT_EQ(b.format.rate, 8000u);
  EXPECT_EQ(b.format.bits, 8);
  const std::vector<int16_t> mix = plat_headless_audio_mix();
  // At least 2.9 of the 3 s have been mixed, 255,780 samples of both sides, so the check for
  // silence below cannot pass on an empty mix.
  EXPECT_GE(mix.size(), 2u * 44100 * 29 / 10);
  EXPECT_EQ(mix, std::vector<int16_t>(mix.size(), 0));
}

TEST_F(SoundThread, WithoutSoundTheThreadRunsButNoRootIsMade) {
  sound_enabled = 0;
  ASSERT_EQ(snd_start(), 0);
  plat_sleep_ms(100);
  // State 0 is a running thread: it starts without sound too, and just the ROOT sound is left out.
  EXPECT_EQ(sound_thread_state.load(), 0);
  std::lock_guard<EngineLock> g(engine_lock);
  EXPECT_EQ(sound_tree_root->first_child, sound_tree_root->last_child);  // "S0" alone
}

TEST_F(SoundThread, NoDeviceMeansNoSound) {
  // SetUp has already opened a device, which has to go before a refused opening can be tested.
  snd_release_device();
  plat_headless_audio_fail_open(true);
  EXPECT_EQ(snd_create_device(), 0);
  EXPECT_EQ(direct_sound_device, nullptr);
}

TEST_F(SoundThread, TheTreePausesWhileTheWindowIsInactive) {
  WavSpec w;
  file("a.wav", wav_file(w, pcm_ramp(1, 16, 40000)));
  ObjectNode* n = sound("a", "a.wav");
  SoundChannel* c = channel(n);
  post(n, snd_request_play, 0);
  cycle();
  // A lambda without captures can read this variable because it is static. It keeps its value when
  // the test is repeated in the same process, hence the assignment below.
  static bool active = true;
  active = true;
  snd_main_window_active = [] { return active; };

  // Running in the background: only the inactivity pause holds the tree.
  active = false;
  cycle();
  EXPECT_EQ(sound_tree_paused.load(), 0);
  inactive_pause = 1;
  cycle();
  EXPECT_EQ(sound_tree_paused.load(), 1);
  EXPECT_EQ(c->buffer, 0u);
  inactive_pause = 0;
  cycle();
  EXPECT_EQ(sound_tree_paused.load(), 0);
  EXPECT_NE(c->buffer, 0u);

  // Not in the background: an inactive window holds it too.
  run_in_background = 0;
  // With inactive_pause at 0 again, the missing background permission alone has to pause the tree.
  cycle();
  EXPECT_EQ(sound_tree_paused.load(), 1);
  EXPECT_EQ(c->buffer, 0u);
  const int64_t held = c->bytes_played;
  run_for(200);
  EXPECT_EQ(c->bytes_played, held);
  active = true;
  cycle();
  EXPECT_EQ(sound_tree_paused.load(), 0);
  EXPECT_NE(c->buffer, 0u);
  run_for(200);
  EXPECT_GT(c->bytes_played, held);
  EXPECT_TRUE(boxes().empty());
  // sound_test_end does not reset this pointer, so the test removes its function itself.
  snd_main_window_active = nullptr;
}

TEST_F(SoundThread, QuitTurnsTheSoundsDownAndTheThreadReleasesThem) {
  WavSpec w;
  file("a.wav", wav_file(w, pcm_ramp(1, 16, 40000)));
  ObjectNode* folder = node("music", 1);
  ObjectNode* n = sound("music/a", "a.wav");
  SoundChannel* c = channel(n);
  // 256 is full volume, so the folder halves what is below it: 2 * 128 / 256 = 1 at the quit.
  channel(folder)->volume = 128;
  post(n, snd_request_play, 0);
  cycle();
  const PlatAudioBuffer b = c->buffer;
  quit_requested = 1;
  EXPECT_EQ(cycle(), 1);
  EXPECT_EQ(c->state.load(), snd_state_unloaded);
  // Volume 2 under a folder at 128: 1.
  EXPECT_EQ(plat_headless_audio_buffer(b).volume, snd_volume_centibels(1));
  // The last cycle has only turned the sound down and set its state; after this call the buffer
  // and the file image are gone as well.
  snd_release_all();
  EXPECT_EQ(c->buffer, 0u);
  EXPECT_FALSE(c->file_image);
}

}  // namespace
