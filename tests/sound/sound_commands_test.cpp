// The sound commands run by the interpreter, with the sound thread serving
// them in step with the virtual clock.
#include <gtest/gtest.h>

#include "tests/script/interpreter_fixture.h"
#include "tests/sound/sound_fixture.h"

namespace {

// Small scripts of sound commands are run through the interpreter, and the tests check what came
// of them in three places: the script variables that queries write, the channels of the nodes
// under S0, and the requests left in sound_ring. A command posts requests to the ring and the
// sound thread serves them as the virtual clock moves, so run() plays one pass of the script and
// then lets some time go by before anything is checked. Tests that look at the requests themselves
// note sound_ring_write before the pass they care about.
constexpr uint16_t kInt = 1000, kReal = 1001, kText = 1002;

class SoundCommands : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    // -99 is a value that no query here gives, so a variable that was never written can be told
    // from one that received 0.
    int_variable(kInt, -99);
    real_variable(kReal);
    text_variable(kText);
    // These are the two messages that RefusedFilesAndPaths expects; their texts here consist of
    // nothing but the arguments.
    message_text(101292, "%s");
    message_text(100030, "%s %s");
    // Ogg first, then WAV, as the engine configuration usually has them.
    sound_extension_order[0] = 1;
    sound_extension_order[1] = 2;
    sound_test_begin();
    snd_start_thread();
    snd_bind_handlers();
    WavSpec w;
    w.rate = 8000;
    write("a.wav", wav_file(w, pcm_ramp(1, 16, 40000)));  // 5 s
    // 8000 samples at 8000 Hz make one second, the length of 1000 that later tests expect.
    write("b.wav", wav_file(w, pcm_ramp(1, 16, 8000)));
    w.channels = 2;
    // Both channels hold -300 throughout, so the level queries have a steady answer: 300, without
    // the sign.
    write("c.wav", wav_file(w, pcm_constant(2, 16, 8000, -300)));
  }
  void TearDown() override {
    sound_test_end();
    InterpreterTest::TearDown();
  }
  // ASSERT_TRUE needs a function that returns void, and a failure leaves just this helper; the
  // caller runs on with the test marked as failed.
  void write(const std::string& name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(pack_writer_save(root, name, bytes));
  }

  // Runs the script's commands and lets the sound thread serve what they
  // posted.
  void run(ScriptBuilder& s) {
    // The long wait holds the script after its last command, so the pass ends there and a later
    // pass() does not run off the end.
    s.wait(1000000);
    load();
    pass();
    settle();
  }
  // Ten sleeps of 5 ms move the virtual clock by 50 ms. Sounds and fades advance by that much too,
  // which the expected values have to allow for.
  static void settle() {
    for (int k = 0; k < 10; ++k) plat_sleep_ms(5);
  }
  // The sound thread shares the tree, so the lookup runs under the engine lock. Mode 1 is used for
  // folders and mode 0 for sounds; a path that is not there gives null.
  static ObjectNode* find(const char* path, uint8_t mode = 0) {
    std::lock_guard<EngineLock> g(engine_lock);
    return obj_find_path(sound_tree_root, path, mode);
  }
  static SoundChannel* channel(const char* path, uint8_t mode = 0) { return snd_channel(find(path, mode)); }
  static ScriptBuilder& start(ScriptBuilder& s) { return s.label("SYSTEM_START"); }
  // A fresh engine and game for the next case of a table.
  void again() {
    // The test framework has already called SetUp and will call TearDown at the end, so tearing
    // down first keeps the calls in pairs. The program is emptied in between, or the next script
    // would be added to the previous one.
    TearDown();
    game = GameProgram();
    SetUp();
  }
};

// The query stands in the same pass with no wait before it, so the 1 it stores shows that the
// sound was already playing when the script went on.
TEST_F(SoundCommands, ANewSoundWithAFileIsPlayingWhenTheCommandReturns) {
  start(main())
      .cmd("sound", {{"path", "bgm"}, {"file", "a"}, {"play", 1}})
      .cmd("sound_query", {{"path", "bgm"}, {"playing", 1}, {"result", ArgValue(expr_ref(kInt))}});
  run(main());
  EXPECT_EQ(int_var(kInt), 1);
  // Scripts name sounds from the root down, so "bgm" in a command is S0/bgm in the tree.
  ObjectNode* n = find("S0/bgm");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->order_key, 1);
  EXPECT_EQ(n->group_flag, 0);
  EXPECT_EQ(snd_channel(n)->name, "a.wav");  // the sound extension order (default: Ogg, then WAV)
  EXPECT_EQ(snd_channel(n)->kind, snd_kind_wav);
  EXPECT_TRUE(msg_raised_log().empty()) << message_list();
}

TEST_F(SoundCommands, OnlyAFileMakesASound) {
  // Taken before the script runs, so that the check at the end counts the requests of these three
  // commands alone.
  const int32_t posted = sound_ring_write.load();
  start(main())
      .cmd("sound", {{"path", "x"}, {"volume", 100}, {"play", 1}})
      .cmd("sound", {{"path", "y"}, {"file", "missing"}, {"play", 1}})
      .cmd("sound", {{"path", "d/"}, {"volume", 50}});
  run(main());
  EXPECT_EQ(find("S0/x"), nullptr);
  // With a file the node is made first; a file that is not there is passed
  // over without a word.
  ASSERT_NE(find("S0/y"), nullptr);
  EXPECT_EQ(channel("S0/y")->state.load(), snd_state_unloaded);
  EXPECT_EQ(channel("S0/y")->name, "");
  ObjectNode* d = find("S0/d", 1);  // a folder is made without a file
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->group_flag, 1);
  EXPECT_EQ(snd_channel(d)->volume, 50);
  EXPECT_EQ(sound_ring_write.load(), posted + 1);  // only the folder's volume was posted
  EXPECT_TRUE(msg_raised_log().empty()) << message_list();
}

TEST_F(SoundCommands, RefusedFilesAndPaths) {
  // A folder holds no file; a file that is neither WAV nor Ogg is refused.
  const struct {
    const char* name;
    const char* path;
    const char* file;
    int32_t message;
  } cases[] = {
      {"a file for a new folder", "se/", "a", 101292},
      {"a file for an existing folder", ":S0/", "a", 101292},
      {"an image packed under a sound's name", "bgm", "p.wav", 100030},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A refusal ends in a quit request and a raised message, so each case needs a fresh engine or
    // it would see the results of the one before.
    again();
    PackWriterMember image;
    image.name = "p.wav";
    image.data = {1, 2, 3};
    // The member is called p.wav but is marked as an image, and that mark decides: the sound
    // extension in the name does not save it from being refused.
    image.kind = file_kind_png;
    ASSERT_TRUE(pack_writer_save(root, "p.qpf", pack_writer_build({image})));
    // The index is built again after the pack has been saved, so that the lookup by name can find
    // the new member.
    ASSERT_EQ(pack_build_index(), 0);
    // The probe command would leave an entry in probe_log; an empty log shows that the script
    // stopped at the refused command.
    start(main()).cmd("sound", {{"path", c.path}, {"file", c.file}}).command(kProbeSlot);
    run(main());
    EXPECT_EQ(last_message(), c.message);
    EXPECT_EQ(quit_requested.load(), 1);
    EXPECT_TRUE(probe_log.empty());
  }
}

TEST_F(SoundCommands, LoadingIntoAPlayingSoundUnloadsItFirst) {
  start(main())
      .cmd("sound", {{"path", "bgm"}, {"file", "a"}, {"play", 1}})
      .cmd("sound", {{"path", "bgm"}, {"file", "b"}})
      .cmd("sound_query", {{"path", "bgm"}, {"playing", 1}, {"result", ArgValue(expr_ref(kInt))}});
  run(main());
  // The second command gives a file but no play, so the channel ends up loaded and silent, and the
  // query right after it already answers 0.
  EXPECT_EQ(int_var(kInt), 0);
  SoundChannel* c = channel("S0/bgm");
  EXPECT_EQ(c->name, "b.wav");
  EXPECT_EQ(c->state.load(), snd_state_loaded);
  EXPECT_EQ(c->length, 1000);
}

TEST_F(SoundCommands, AVolumeWithPlayIsTheFadeTargetAndOtherwiseAtOnce) {
  start(main())
      .cmd("sound", {{"path", "a"}, {"file", "a"}, {"volume", 100}, {"play", 1}, {"fade", 1000}})
      .cmd("sound", {{"path", "b"}, {"file", "b"}, {"play", 1}})
      .cmd("sound", {{"path", "b"}, {"volume", 100}});
  run(main());
  SoundChannel* a = channel("S0/a");
  SoundChannel* b = channel("S0/b");
  // With play and a fade, 100 is where the volume is heading. After run() about 50 of the 1000 ms
  // have passed, so the volume is still below it.
  EXPECT_EQ(a->fade_target, 100);
  EXPECT_EQ(a->state.load(), snd_state_fading);
  EXPECT_LT(a->volume, 100);
  EXPECT_EQ(b->volume, 100);
  // Without play the new volume goes straight to the playing buffer, converted to centibels.
  EXPECT_EQ(plat_headless_audio_buffer(b->buffer).volume, snd_volume_centibels(100));
  // Another 1000 ms on top of those spent in run() take the fade past its end.
  for (int k = 0; k < 100; ++k) plat_sleep_ms(10);
  EXPECT_EQ(a->state.load(), snd_state_playing);
  EXPECT_EQ(a->volume, 100);
}

TEST_F(SoundCommands, EverySettingIsPostedInItsOrder) {
  start(main()).cmd("sound", {{"path", "a"},
                              {"file", "a"},
                              {"group", 1},
                              {"start", 2000},
                              {"loop_start", 1000},
                              {"loop_end", 4000},
                              {"loops", 2},
                              {"pan", 100},
                              {"pitch", 300},
                              {"request13", 5},
                              {"volume", 90},
                              {"play", 1},
                              {"pause", 1}});
  const int32_t first = sound_ring_write.load();
  run(main());
  std::vector<int> kinds;
  // The ring index wraps at kSoundRingSize, so the walk wraps as well and stops where the next
  // request would be written.
  for (int32_t i = first; i != sound_ring_write.load(); i = (i + 1) % kSoundRingSize)
    kinds.push_back(sound_ring[i].kind);
  // Twelve settings give twelve requests, and their order is part of what is tested: a change to
  // the order in which the command posts them fails here.
  EXPECT_EQ(kinds, (std::vector<int>{1, 5, 9, 10, 8, 7, 11, 12, 13, 6, 2, 3}));
  SoundChannel* c = channel("S0/a");
  EXPECT_EQ(c->loop_count, 2u);
  EXPECT_EQ(c->loops_left, 2);
  EXPECT_EQ(c->start, 2000);
  EXPECT_EQ(c->loop_start, 1000);
  EXPECT_EQ(c->loop_end, 4000);
  EXPECT_EQ(c->pan, 100u);
  EXPECT_EQ(c->pitch, 300u);
  EXPECT_EQ(c->paused, 1);
  EXPECT_EQ(c->buffer, 0u);  // paused: its buffer is released
  // Bytes are turned into milliseconds. At 8000 Hz, 16 bits and one channel a second is 16000
  // bytes, so a start of 2000 ms means at least 32000 bytes counted as played.
  EXPECT_GE(c->bytes_played * 1000 / c->bytes_per_second, 2000);
}

TEST_F(SoundCommands, APositionRightAfterPlayCountsFromTheStart) {
  start(main())
      .cmd("sound", {{"path", "a"}, {"file", "a"}, {"start", 2000}, {"play", 1}})
      .cmd("sound_query", {{"path", "a"}, {"position", 1}, {"result", ArgValue(expr_ref(kInt))}});
  run(main());
  EXPECT_GE(int_var(kInt), 2000);
  // The upper bound leaves 100 ms for time that passes between the play and the query.
  EXPECT_LT(int_var(kInt), 2100);
}

TEST_F(SoundCommands, FadeOutAndPauseFromCommands) {
  start(main())
      .cmd("sound", {{"path", "a"}, {"file", "a"}, {"play", 1}})
      .cmd("sound", {{"path", "a"}, {"play", 0}, {"fade", 200}})
      .cmd("sound_query", {{"path", "a"}, {"playing", 1}, {"result", ArgValue(expr_ref(kInt))}});
  run(main());
  EXPECT_EQ(int_var(kInt), 1);  // the fade-out was not waited for
  // 300 ms are more than the fade of 200, after which the sound has stopped and unloaded itself.
  for (int k = 0; k < 30; ++k) plat_sleep_ms(10);
  EXPECT_EQ(channel("S0/a")->state.load(), snd_state_unloaded);
}

TEST_F(SoundCommands, DeletingAFolderStopsAndUnlinksDeepestFirst) {
  start(main())
      .cmd("sound", {{"path", "se/"}})
      .cmd("sound", {{"path", "se/a"}, {"file", "a"}, {"play", 1}})
      .cmd("sound", {{"path", "se/sub/"}})
      .cmd("sound", {{"path", "se/sub/b"}, {"file", "b"}, {"play", 1}})
      .cmd("sound", {{"path", "c"}, {"file", "b"}, {"play", 1}})
      .wait(1)
      .cmd("sound_delete", {{"path", "se/"}})
      .cmd("sound_delete", {{"path", "nothing"}});
  run(main());
  // The wait in the script ends the first pass before the deletion. The nodes are fetched now
  // because their paths lead nowhere afterwards, while the pointers are still used for the checks
  // below.
  ObjectNode* se = find("S0/se", 1);
  ObjectNode* a = find("S0/se/a");
  ObjectNode* sub = find("S0/se/sub", 1);
  ObjectNode* b = find("S0/se/sub/b");
  ASSERT_TRUE(se && a && sub && b);
  const int32_t first = sound_ring_write.load();
  pass();
  settle();
  EXPECT_EQ(find("S0/se", 1), nullptr);
  ASSERT_NE(find("S0/c"), nullptr);
  EXPECT_EQ(find("S0", 1)->child_count, 1);
  // One unload each, deepest first, each waited for before the unlink.
  std::vector<ObjectNode*> unloaded;
  for (int32_t i = first; i != sound_ring_write.load(); ++i) unloaded.push_back(sound_ring[i].node);
  // A folder comes after everything in it: a, then b inside sub, then sub, and se last.
  EXPECT_EQ(unloaded, (std::vector<ObjectNode*>{a, b, sub, se}));
  for (ObjectNode* n : unloaded) {
    EXPECT_EQ(n->parent, nullptr);
    EXPECT_EQ(n->name, nullptr);
    EXPECT_EQ(snd_channel(n)->state.load(), snd_state_unloaded);
    EXPECT_EQ(snd_channel(n)->buffer, 0u);
  }
  EXPECT_TRUE(msg_raised_log().empty()) << message_list();
}

TEST_F(SoundCommands, AQueryOfNothingStoresNothing) {
  start(main())
      .assign(expr_ref(kReal), 2.5)
      .assign(expr_ref(kText), "x")
      .cmd("sound_query", {{"path", "none"}, {"volume", 1}, {"result", ArgValue(expr_ref(kInt))}})
      .cmd("sound_query", {{"path", "none"}, {"volume", 1}, {"result", ArgValue(expr_ref(kReal))}})
      .cmd("sound_query", {{"path", "none/"}, {"file", 1}, {"result", ArgValue(expr_ref(kText))}});
  // A query for a missing path still writes the result, as the empty value of the variable's type:
  // -99 becomes 0, 2.5 becomes 0.0 and "x" becomes an empty text. No message is raised.
  run(main());
  EXPECT_EQ(int_var(kInt), 0);
  EXPECT_EQ(real_var(kReal), 0.0);
  EXPECT_EQ(text_var(kText), "");
  EXPECT_TRUE(msg_raised_log().empty()) << message_list();
}

// Which value a query with these ids writes into an integer variable, for
// a stereo sound playing at volume 200, pan 300, from 500 ms.
struct QueryCase {
  std::vector<const char*> ids;
  // -99 stands for a query that names no value and so leaves the variable as SetUp made it.
  int64_t value;
};

// When a query names several values, one of them answers, and the command's own order decides, not
// the order in the script. Thus "paused" after or before "volume" is no matter of place: "level1"
// is written ahead of "format" below and still loses, giving 0 and not 300.
TEST_F(SoundCommands, QueryPrecedence) {
  const QueryCase cases[] = {
      {{"volume"}, 200},
      {{"volume", "pan"}, 200},
      {{"pan", "pitch"}, 300},
      {{"pitch"}, 256},
      {{"loaded", "volume"}, 1},
      {{"paused", "volume"}, 0},
      {{"group"}, 1},
      {{"playing", "length", "kind"}, 1},
      {{"kind"}, 2},
      {{"length", "kind"}, 1000},  // 9 first, then 16
      {{"rate", "channels", "bits"}, 8000},
      {{"channels"}, 2},
      {{"bits"}, 16},
      {{"start"}, 500},
      {{"loop_start"}, 0},
      {{"loop_end"}, 1000},
      {{"loops"}, 0},
      {{"played"}, 0},
      {{"format"}, snd_opened_pcm},
      {{"level1"}, 300},
      {{"level2"}, 300},
      {{"level1", "format"}, 0},
      {{}, -99},
  };
  for (const QueryCase& q : cases) {
    SCOPED_TRACE(q.ids.empty() ? "none" : q.ids[0]);
    again();
    std::vector<NamedArg> args = {{"path", "s"}, {"result", ArgValue(expr_ref(kInt))}};
    // The value 1 merely switches the id on; what counts is which ids are present.
    for (const char* id : q.ids) args.push_back({id, 1});
    start(main())
        .cmd("sound", {{"path", "s"}, {"file", "c"}, {"volume", 200}, {"pan", 300}, {"start", 500}, {"play", 1}})
        .cmd("sound_query", args);
    run(main());
    EXPECT_EQ(int_var(kInt), q.value);
    EXPECT_TRUE(msg_raised_log().empty()) << message_list();
  }
}

TEST_F(SoundCommands, QueryOfTheFileNameAndAMonoLevel) {
  start(main())
      .cmd("sound", {{"path", "s"}, {"file", "b"}, {"play", 1}})
      .cmd("sound_query", {{"path", "s"}, {"file", 1}, {"result", ArgValue(expr_ref(kText))}})
      .cmd("sound_query", {{"path", "s"}, {"level2", 1}, {"result", ArgValue(expr_ref(kInt))}});
  run(main());
  EXPECT_EQ(text_var(kText), "b.wav");
  // A mono sound has no second channel, and its level is reported as -1, which cannot be mistaken
  // for silence.
  EXPECT_EQ(int_var(kInt), -1);
}

TEST_F(SoundCommands, GroupEnableSilencesAndPausedResumes) {
  start(main())
      .cmd("sound", {{"path", "s"}, {"file", "a"}, {"play", 1}})
      .cmd("sound", {{"path", "s"}, {"group", 0}})
      .cmd("sound", {{"path", "s"}, {"pause", 1}})
      .cmd("sound_query", {{"path", "s"}, {"paused", 1}, {"result", ArgValue(expr_ref(kInt))}});
  run(main());
  EXPECT_EQ(int_var(kInt), 1);
  SoundChannel* c = channel("S0/s");
  // The group switch is stored by itself in the channel and does not take the place of the pause,
  // which the query reports as 1.
  EXPECT_EQ(c->group_enable, 0);
  EXPECT_EQ(c->buffer, 0u);
}

TEST_F(SoundCommands, WithoutSoundTheCommandsDoNothing) {
  // The flag is cleared after SetUp has started the sound thread, so it is the commands that must
  // heed it. The query still writes its result, 0 in place of -99.
  sound_enabled = 0;
  start(main())
      .cmd("sound", {{"path", "s"}, {"file", "a"}, {"play", 1}})
      .cmd("sound_query", {{"path", "s"}, {"playing", 1}, {"result", ArgValue(expr_ref(kInt))}});
  run(main());
  EXPECT_EQ(find("S0/s"), nullptr);
  EXPECT_EQ(int_var(kInt), 0);
  EXPECT_TRUE(msg_raised_log().empty()) << message_list();
}

}  // namespace
