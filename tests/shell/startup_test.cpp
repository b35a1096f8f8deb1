// The start-up sequence run in-process on the headless backend: the real
// entry in a game folder written by the project's writers, frames on the
// virtual clock, and what start-up leaves behind (settings, geometry,
// boxes, messages, threads).
#include "shell/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

#include "core/utilities.h"
#include "layers/image_loading.h"
#include "pixel/worker_pool.h"
#include "platform/clock.h"
#include "platform/headless/headless_message_window.h"
#include "platform/headless/headless_system_status.h"
#include "platform/host_paths.h"
#include "platform/message_box.h"
#include "platform/text_encoding.h"
#include "script/interpreter_pass.h"
#include "script/variables.h"
#include "shell/saver_mode.h"
#include "shell/system_info.h"
#include "tests/shell/engine_reset.h"
#include "tests/support/demo_game.h"
#include "tests/support/image_writers.h"
#include "tests/support/png_jpeg_writer.h"
#include "tests/support/sound_writer.h"

namespace {

int64_t int_var(uint16_t n) { return var_get_int(n, 0); }

std::string utf8(const std::string& sjis) { return plat_sjis_to_utf8(sjis); }

// Writes a file of `size` bytes, zero except for the listed 32-bit words, stored low byte first
// whatever the host's byte order. `{{8, 1}}` puts 01 at byte 32 and leaves the other 127 bytes
// zero. Bytes that would fall at or past `size` are dropped, so a short file can be asked for
// without trimming the list.
void write_words(const std::string& path, const std::vector<std::pair<int, uint32_t>>& words, size_t size = 128) {
  std::vector<uint8_t> bytes(size, 0);
  for (auto [index, value] : words)
    for (int b = 0; b < 4; ++b)
      if (static_cast<size_t>(4 * index + b) < size) bytes[4 * index + b] = static_cast<uint8_t>(value >> (8 * b));
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A game folder and a private runtime folder per test; the entry runs with
// the arguments given, as `cd GAME && quolen ARGS` would.
class Startup : public ::testing::Test {
 protected:
  TempFolder runtime, games;
  std::string folder;
  // Taken while the fixture is being constructed, before SetUp changes the current folder, so that
  // TearDown has the original one to go back to.
  std::string saved_cwd = plat_current_folder();

  // The reset comes first so that the runtime folder and the game folder set here are what the
  // test finds. The packs and settings files that a test writes go into `folder`, which is also
  // the current folder of the run.
  void SetUp() override {
    reset_engine_state();
    setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
    folder = games.path + "/Game";
    mkdir(folder.c_str(), 0755);
    plat_set_current_folder(folder);
  }
  // Puts back the process-wide values that tests change: the current folder, the screen saver mode
  // and the processor count. This happens while the two temporary folders still exist, since
  // members are destroyed only after TearDown.
  void TearDown() override {
    plat_set_current_folder(saved_cwd);
    screen_saver_mode = 0;
    plat_headless_set_processor_count(1);
  }

  // `args` is taken by value because argv needs writable character pointers, and these point
  // straight into its strings. The program name is inserted before the pointers are collected, as
  // an insertion can move the strings. The closing null pointer is not counted in argc.
  int run(std::vector<std::string> args = {}) {
    args.insert(args.begin(), "quolen");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return app_win_main(static_cast<int>(args.size()), argv.data());
  }
  // Closes the engine from outside (as a signal does) at a virtual time.
  static void end_at(uint32_t ms) {
    // The message goes to window 0, where the tests that act on the main window use handle 1. The
    // time counts on the virtual clock, so a late close costs only the frames that are run until
    // then.
    plat_headless_push_message_at(ms, PlatMessage{0, WM_CLOSE, 0, kPlatCloseFromOutside});
  }
  std::vector<int32_t> raised() const {
    std::vector<int32_t> r;
    for (const MsgRecord& m : msg_raised_log()) r.push_back(m.number);
    return r;
  }
};

TEST_F(Startup, PackedDemoRunsFromSystemStartUntilEndedAndShutsDownCleanly) {
  ASSERT_TRUE(demo_game_program().write_pack(folder, "demo.qpf"));
  end_at(2000);
  EXPECT_EQ(run(), 0);
  // The streamed part of a gtest expectation is evaluated only when it fails, so element 0 is read
  // only if the log has one.
  EXPECT_TRUE(msg_raised_log().empty()) << msg_raised_log()[0].number;
  // Two seconds at 60 frames per second: the first pass starts the game.
  EXPECT_NEAR(static_cast<double>(frame_counter), 120.0, 2.0);
  EXPECT_EQ(int_var(kDemoFrames), static_cast<int64_t>(frame_counter) - 1);
  EXPECT_EQ(int_var(kDemoSeconds), 1);
  EXPECT_EQ(int_var(kDemoParity), int_var(kDemoFrames) % 2);

  auto windows = plat_headless_windows();
  // The record of a window outlives the window, so its title and size can still be checked after
  // the run, next to the flag that it was destroyed.
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(utf8(windows[0].title_sjis), "QUOLEN デモ");
  EXPECT_EQ(windows[0].width, 640);
  EXPECT_EQ(windows[0].height, 480);
  EXPECT_TRUE(windows[0].destroyed);
  EXPECT_EQ(window_exists[0], -1);
  // Every thread start-up made has been joined.
  EXPECT_FALSE(work_pool_running());
  EXPECT_TRUE(plat_headless_cursor().shown);
  EXPECT_EQ(std::string(layer_folder), "W0");
  EXPECT_EQ(std::string(sound_folder), "S0");
  EXPECT_EQ(std::string(menu_folder), "M0");
}

// The demo's pictures through the real start-up and frame tick: its script
// shows the background, the sprite, the PNG badge, the JPEG photo and the
// GIF spinner with the layer command and moves the sprite; the last
// presented frame is the background with the opaque pixels of the others
// where the script put them (the photo as libjpeg decodes its file, the
// spinner's first frame), and the copy of the sprite loaded from save data
// in its corner.
TEST_F(Startup, PackedDemoPresentsItsPictures) {
  // Runs the drawing on four processors; TearDown sets the count back to 1.
  plat_headless_set_processor_count(4);
  ASSERT_TRUE(demo_game_program().write_pack(folder, "demo.qpf"));
  end_at(700);
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(msg_raised_log().empty()) << msg_raised_log()[0].number;
  // Read after the run, because the sprite's expected place is worked out from the number of
  // frames that really ran. 700 ms at 60 frames per second is about 42, so the bound of 30 leaves
  // room at both ends.
  const int64_t frames = int_var(kDemoFrames);
  EXPECT_GT(frames, 30);
  TestImage want = demo_background_image();
  const TestImage sprite = demo_sprite_image();
  const int32_t sx = demo_sprite_x(frames);
  // Copies the pixels whose alpha byte is not zero and leaves the rest of `want` alone. Nothing is
  // blended, so a half-transparent pixel would be copied as it is. Where pictures overlap the
  // later call wins, so the calls below have to follow the drawing order of the script.
  auto overlay = [&](const TestImage& img, int32_t left, int32_t top) {
    for (int32_t y = 0; y < img.height; ++y)
      for (int32_t x = 0; x < img.width; ++x)
        if (img.at(x, y) >> 24) want.set(left + x, top + y, img.at(x, y));
  };
  overlay(sprite, sx, kDemoSpriteY);
  overlay(demo_badge_image(), kDemoBadgeX, kDemoBadgeY);
  int w = 0, h = 0, components = 0;
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(jpeg_reference_decode(demo_photo_jpeg(), &w, &h, &components, &rgb));
  TestImage photo(w, h);
  // Turns the packed three-byte rows into pixels: with a width of 10, i = 23 is column 3 of row 2
  // and its colours start at byte 69. Alpha is set to FF so that the overlay copies the whole
  // photo.
  for (int32_t i = 0; i < w * h; ++i)
    photo.set(i % w, i / w, 0xFF000000u | uint32_t{rgb[3 * i]} << 16 | uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2]);
  overlay(photo, kDemoPhotoX, kDemoPhotoY);
  overlay(demo_spinner_image(), kDemoSpinnerX, kDemoSpinnerY);
  // The copy loaded from save data keeps only the size of the stored layer,
  // so it is drawn opaque: its transparent pixels show the fill pixel the
  // sprite's load put there.
  for (int32_t y = 0; y < sprite.height; ++y)
    for (int32_t x = 0; x < sprite.width; ++x)
      want.set(kDemoCopyX + x, kDemoCopyY + y, sprite.at(x, y) >> 24 ? sprite.at(x, y) : kTransparentFillPixel);
  auto windows = plat_headless_windows();
  ASSERT_EQ(windows.size(), 1u);
  ASSERT_EQ(windows[0].frame_width, 640);
  ASSERT_EQ(windows[0].frame_height, 480);
  EXPECT_EQ(test_image_difference(test_image_from(windows[0].frame.data(), 640, 480), want), "");
  // A frame is presented whenever the sprite moved.
  EXPECT_GE(windows[0].present_count, static_cast<uint64_t>(frames - 1));
}

// Every picture the main window presents, in order (the tick observer runs
// after the tick's presentation).
std::vector<std::vector<uint8_t>> presented_frames;
// The present count at the last kept frame. It is a global, like the list above, because the
// observer is a plain function with no state of its own; a test must reset both before it runs the
// engine.
uint64_t presents_seen = 0;
// The observer is called at both ends of a tick, and only the end is of interest. A tick that
// presented nothing leaves the count unchanged and adds no entry; if a tick presented twice, only
// the later picture would be kept.
void keep_presented_frames(bool begins) {
  if (begins) return;
  const PlatHeadlessWindow w = plat_headless_window(1);
  if (w.present_count == presents_seen) return;
  presents_seen = w.present_count;
  presented_frames.push_back(w.frame);
}

// A game that keeps its window's whole picture in save data and loads it
// back over the window's root group (":W0/"): the window shows the loaded
// picture, and later layers in the new root, never black.
TEST_F(Startup, APictureLoadedOverTheWindowRootIsShown) {
  // The colours differ from pixel to pixel, so a shifted or mirrored copy can't pass as right: (1,
  // 2) is 0xFF08145A. The largest values, 31 * 8 = 248 and 23 * 10 = 230, still fit into a byte.
  TestImage pic(32, 24);
  for (int32_t y = 0; y < pic.height; ++y)
    for (int32_t x = 0; x < pic.width; ++x)
      pic.set(x, y, 0xFF000000u | uint32_t(x * 8) << 16 | uint32_t(y * 10) << 8 | 0x5A);
  // The waits put frames between the steps, so that the first layer, the reloaded root and the
  // later layer each get a presentation of their own. The loop at the end keeps the script going
  // until the close at 500 ms.
  GameProgram game;
  game.config.close_mode = 2;
  game.resources.push_back({"pic.bmp", bmp_writer_build(pic), file_kind_bmp});
  game.script(0, "main.txt")
      .label("SYSTEM_START")
      .cmd("layer", {{"path", "pic"}, {"image", "pic"}, {"key", 1}, {"x", 10}, {"y", 20}})
      .wait(5)
      .cmd("save", {{"file", "screen"}, {"slot", 1}, {"layer", ":W0/"}})
      .cmd("load", {{"file", "screen"}, {"slot", 1}, {"layer", ":W0/"}})
      .wait(5)
      .cmd("layer", {{"path", "dot"}, {"image", "pic"}, {"key", 1}, {"x", 300}, {"y", 200}})
      .loop(-1)
      .wait(1)
      .loop_end();
  ASSERT_TRUE(game.write_pack(folder, "data.qpf"));
  presented_frames.clear();
  presents_seen = 0;
  frame_tick_observer = keep_presented_frames;
  end_at(500);
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(msg_raised_log().empty()) << msg_raised_log()[0].number;
  const PlatHeadlessWindow w = plat_headless_window(1);
  ASSERT_EQ(w.frame_width, 640);
  ASSERT_EQ(w.frame_height, 480);
  // The picture with the layer, the loaded root, then the later layer.
  ASSERT_GE(presented_frames.size(), 2u);
  TestImage want(640, 480);
  for (int32_t y = 0; y < pic.height; ++y)
    for (int32_t x = 0; x < pic.width; ++x) want.set(10 + x, 20 + y, pic.at(x, y));
  // Frame 0 shows the layer as the script placed it and frame 1 the root loaded from save data.
  // Both are held against the same image, so the save and load must change nothing that is
  // visible.
  for (int k = 0; k < 2; ++k)
    EXPECT_EQ(test_image_difference(test_image_from(presented_frames[k].data(), 640, 480), want), "") << "frame " << k;
  // The exact count matters: a black or half-built picture presented between the steps would be an
  // extra entry here, even if the frames on either side of it were right.
  ASSERT_EQ(presented_frames.size(), 3u);
  const TestImage last = test_image_from(presented_frames[2].data(), 640, 480);
  for (int32_t y = 0; y < pic.height; ++y)
    for (int32_t x = 0; x < pic.width; ++x) ASSERT_EQ(last.at(300 + x, 200 + y), pic.at(x, y)) << x << ", " << y;
}

TEST_F(Startup, DemoEndsOnItsKeyAndOnlyAfterIt) {
  ASSERT_TRUE(demo_game_program().write_pack(folder, "demo.qpf"));
  // Focus, Space held for a while, then Escape, which ends the game.
  plat_headless_push_message_at(0, PlatMessage{1, WM_ACTIVATE, WA_ACTIVE, 0});
  plat_headless_push_message_at(300, PlatMessage{1, WM_KEYDOWN, VK_SPACE, 0});
  plat_headless_push_message_at(500, PlatMessage{1, WM_KEYUP, VK_SPACE, 0});
  plat_headless_push_message_at(900, PlatMessage{1, WM_KEYDOWN, VK_ESCAPE, 0});
  // Only a backstop: if Escape did not end the game the run would still finish, and the time check
  // below would then fail.
  end_at(5000);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(int_var(kDemoLastKey), 27);
  // The 400 ms from the release at 500 to the end at 900 are 24 frames, so a value below -20
  // leaves four frames of tolerance.
  EXPECT_LT(int_var(kDemoSpaceHold), -20) << "Space was held, then released about 400 ms before the end";
  EXPECT_GE(plat_time_ms(), 900u);
  EXPECT_LT(plat_time_ms(), 1000u) << "the game ended at its key, not at the outside close";
  // 900 ms at 60 frames per second are 54 frames.
  EXPECT_NEAR(static_cast<double>(frame_counter), 54.0, 2.0);
}

// Where `probe` (frames of interleaved samples) lies in `within`, in frames,
// or -1.
long find_frames(const std::vector<int16_t>& within, const int16_t* probe, size_t frames) {
  // `at` counts frames of two samples, so sample 2 * at is where the comparison starts. The first
  // match wins, and a `within` shorter than the probe gives -1 without a comparison. The caller
  // must have 2 * `frames` samples behind `probe`.
  for (size_t at = 0; at + frames <= within.size() / 2; ++at)
    if (std::equal(probe, probe + 2 * frames, within.begin() + static_cast<std::ptrdiff_t>(2 * at)))
      return static_cast<long>(at);
  return -1;
}

// Root mean square of `frames` frames from frame `at`.
double rms(const std::vector<int16_t>& s, size_t at, size_t frames) {
  // Both channels go into one sum of 2 * `frames` samples. The range has to lie inside `s`, and
  // `frames` must not be 0 because the sum is divided by it.
  double sum = 0;
  for (size_t k = 2 * at; k < 2 * (at + frames); ++k) sum += static_cast<double>(s[k]) * s[k];
  return std::sqrt(sum / (2.0 * frames));
}

TEST_F(Startup, DemoPlaysItsMusicFadingInAndLoopingFromItsLoopPoint) {
  ASSERT_TRUE(demo_game_program().write_pack(folder, "demo.qpf"));
  end_at(7600);
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(msg_raised_log().empty()) << msg_raised_log()[0].number;
  const std::vector<int16_t> mix = plat_headless_audio_mix();
  // 7.5 seconds of stereo at 44100 Hz, which is 661500 samples; the run itself lasts 7.6 seconds.
  ASSERT_GE(mix.size(), 2u * 44100 * 75 / 10);
  std::vector<int16_t> track(44100 * 2 * kDemoMusicLength / 1000);
  const std::vector<uint8_t> decoded = ogg_decode_all(demo_music());
  // The decoder returns bytes and each sample takes two of them. The equal sizes are what makes
  // the copy below fit `track`.
  ASSERT_EQ(decoded.size(), track.size() * 2);
  std::memcpy(track.data(), decoded.data(), decoded.size());

  // Past the fade-in the device plays the track itself: where it started.
  const long at_two_seconds = find_frames(track, mix.data() + 2 * 2 * 44100, 64);
  ASSERT_GE(at_two_seconds, 0);
  // The device frame at which the track began. If frame 88200 of the mix holds frame 87800 of the
  // track, the music started at frame 400. Later positions in the mix are counted from here.
  const long start = 2 * 44100 - at_two_seconds;
  EXPECT_GE(start, 0);
  EXPECT_LT(start, 44100 / 10) << "the music starts with the first frame";
  // Compares the samples exactly from 20 ms after the first second of the track (frame 44982) to
  // 10 ms before its fourth (frame 175959). The margin at the front keeps the end of the fade-in
  // out of the comparison, where the gain may still be below one.
  EXPECT_TRUE(std::equal(mix.begin() + 2 * (start + 44100 + 882), mix.begin() + 2 * (start + 4 * 44100 - 441),
                         track.begin() + 2 * (44100 + 882)));
  // The fade-in: the gain climbs over its first second.
  double last = -1;
  // Ten windows of 4410 frames, a tenth of a second each. Dividing by the loudness of the same
  // piece of the track leaves only the gain, so a quiet passage in the music does not look like a
  // falling fade. `last` starts at -1 so that a first window of gain 0 would pass.
  for (int w = 0; w < 10; ++w) {
    const size_t from = static_cast<size_t>(start) + w * 4410;
    const double gain = rms(mix, from, 4410) / rms(track, w * 4410, 4410);
    EXPECT_GT(gain, last) << "window " << w;
    last = gain;
  }
  // A straight ramp over one second would give its first tenth a gain of about 0.06, well under
  // the bound; music starting at full volume gives 1.
  EXPECT_LT(rms(mix, start, 4410), 0.2 * rms(track, 0, 4410));
  // At its end the track goes on from the loop start, twice by the time the
  // run ends.
  const size_t loop_start = 44100 * kDemoMusicLoopStart / 1000;
  // The device frame where the first pass through the track ends. The probe is taken half a second
  // (22050 frames) later, so it should match the track half a second after the loop start.
  const size_t end = static_cast<size_t>(start) + 44100 * kDemoMusicLength / 1000;
  const long wrapped = find_frames(track, mix.data() + 2 * (end + 22050), 64);
  EXPECT_NEAR(static_cast<double>(wrapped), static_cast<double>(loop_start + 22050), 8.0);
  // The second pass runs only from the loop start to the end, so it is shorter than the first by
  // `loop_start`. The tolerance doubles from 8 to 16 frames because this probe lies behind two
  // wraps.
  const size_t second_end = end + (44100 * kDemoMusicLength / 1000 - loop_start);
  const long again = find_frames(track, mix.data() + 2 * (second_end + 22050), 64);
  EXPECT_NEAR(static_cast<double>(again), static_cast<double>(loop_start + 22050), 16.0);
}

TEST_F(Startup, CloseBoxAsksInCloseModeOneAndEndsOnYes) {
  ASSERT_TRUE(demo_game_program().write_pack(folder, "demo.qpf"));
  // Answers are used in the order they are queued: No meets the close at 200 ms and the game goes
  // on, Yes meets the one at 400 ms and ends it. Two boxes and an end time between 400 and 500 ms
  // show both.
  plat_headless_queue_box_answer(IDNO);
  plat_headless_queue_box_answer(IDYES);
  plat_headless_push_message_at(200, PlatMessage{1, WM_SYSCOMMAND, SC_CLOSE, 0});
  plat_headless_push_message_at(400, PlatMessage{1, WM_SYSCOMMAND, SC_CLOSE, 0});
  end_at(3000);
  EXPECT_EQ(run(), 0);
  auto boxes = plat_headless_boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(utf8(boxes[0].text_sjis), "終了します。よろしいですか？");
  EXPECT_EQ(utf8(boxes[0].caption_sjis), "QUOLEN デモ");
  EXPECT_EQ(boxes[0].style, MB_YESNO | MB_ICONINFORMATION);
  EXPECT_GE(plat_time_ms(), 400u);
  EXPECT_LT(plat_time_ms(), 500u);
}

TEST_F(Startup, SpecialFirstArgumentsEndTheStartWithoutAWindow) {
  ASSERT_TRUE(idle_game().write_pack(folder));
  // The argument is matched without regard to case, but the program started gets the lower-case
  // form, and the extra "x" is not passed on.
  EXPECT_EQ(run({"/QNCFG", "x"}), 0);
  EXPECT_TRUE(plat_headless_windows().empty());
  auto spawns = plat_headless_spawns();
  ASSERT_EQ(spawns.size(), 1u);
  // Keeps the folder of the program path with its slash. For a path without a slash, rfind gives
  // npos, adding 1 wraps it to 0, and the bare name remains.
  std::string beside = program_path.substr(0, program_path.rfind('/') + 1) + "qncfg";
  EXPECT_EQ(spawns[0].program, beside);
  EXPECT_EQ(spawns[0].args, (std::vector<std::string>{beside, "/qncfg"}));

  // Clears the windows, spawns and messages recorded by the first run, so that the counts below
  // belong to the second. The pack on disk stays.
  reset_engine_state();
  EXPECT_EQ(run({"/Info"}), 0);
  EXPECT_TRUE(plat_headless_windows().empty());
  EXPECT_EQ(raised(), std::vector<int32_t>{100000});
  auto shown = plat_headless_message_windows();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].window.caption_sjis, "License Information");
  EXPECT_TRUE(plat_headless_spawns().empty());
}

TEST_F(Startup, LooseProgramWithoutCompilerShowsTheLicenceNoticeAndWithOneTheStartBox) {
  ASSERT_TRUE(idle_game().write_folder(folder));
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(plat_headless_windows().empty());
  EXPECT_EQ(raised(), std::vector<int32_t>{100000});
  ASSERT_EQ(plat_headless_message_windows().size(), 1u);
  EXPECT_EQ(plat_headless_message_windows()[0].window.caption_sjis, "License Information");

  reset_engine_state();
  std::string compiler = folder + "/System/qncom";
  // An empty file of the right name is enough to take start-up from the licence notice to starting
  // the compiler, which then fails with the box checked below. The quotes keep a folder path with
  // spaces in one piece for the shell.
  ASSERT_EQ(system(("mkdir -p '" + compiler + "' && touch '" + compiler + "/QNCom.exe'").c_str()), 0);
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(plat_headless_windows().empty());
  EXPECT_TRUE(msg_raised_log().empty());
  auto boxes = plat_headless_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption_sjis, "");
  EXPECT_EQ(utf8(boxes[0].text_sjis), "QUOLENコンパイラを起動できませんでした。");
}

TEST_F(Startup, DamagedOrMissingProgramEndsTheStartWithItsMessage) {
  // `window` tells how far start-up gets: a damaged pack ends it before the main window is made, a
  // missing start label after it.
  struct Case {
    const char* what;
    bool damage_pack;
    bool drop_start_label;
    int32_t message;
    bool window;
  };
  for (Case c :
       {Case{"damaged pack header", true, false, 104120, false}, Case{"no SYSTEM_START", false, true, 108180, true}}) {
    // Each case runs in a fresh engine and a folder of its own, so the pack of one can't be picked
    // up by the next.
    reset_engine_state();
    std::string dir = games.path + "/" + c.what;
    mkdir(dir.c_str(), 0755);
    plat_set_current_folder(dir);
    GameProgram game = idle_game();
    // Replaces the first script with one that only waits and has no label at all, so the pack is
    // sound but there is nowhere to start.
    if (c.drop_start_label) game.scripts().begin()->second = ScriptBuilder("main.txt").wait(1);
    ASSERT_TRUE(game.write_pack(dir));
    if (c.damage_pack) {
      // Opened for reading as well as writing, since opening for output alone would empty the
      // pack. Only bytes 12 to 15 change; read low byte first they give 0x7FFFFFFF.
      std::fstream f(dir + "/data.qpf", std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(12);
      f.write("\xff\xff\xff\x7f", 4);  // a directory larger than the file
    }
    EXPECT_EQ(run(), 0) << c.what;
    std::vector<int32_t> r = raised();
    ASSERT_FALSE(r.empty()) << c.what;
    // Only the first message is fixed by the test; others may follow it.
    EXPECT_EQ(r[0], c.message) << c.what;
    EXPECT_EQ(frame_counter, 0u) << c.what << ": no frame runs";
    EXPECT_EQ(plat_headless_windows().size(), c.window ? 1u : 0u) << c.what;
    EXPECT_FALSE(work_pool_running()) << c.what;
  }
}

TEST_F(Startup, FirstDrawingSizeFollowsTheDesktop) {
  // A game that fits the desktop is drawn at its own size, and an exact fit counts as fitting. One
  // that is too large in either direction is drawn at half the desktop's size: 1280 x 1025 is a
  // single line too tall for 1280 x 1024 and gets 640 x 512.
  struct Case {
    int32_t game_w, game_h, desktop_w, desktop_h, draw_w, draw_h;
  };
  for (Case c : {Case{1920, 1080, 1280, 1024, 640, 512}, Case{1280, 1024, 1280, 1024, 1280, 1024},
                 Case{800, 600, 1280, 1024, 800, 600}, Case{1280, 1025, 1280, 1024, 640, 512}}) {
    reset_engine_state();
    plat_headless_set_display(PlatDisplayInfo{c.desktop_w, c.desktop_h, 32, 60});
    GameProgram game = idle_game();
    game.config.width = c.game_w;
    game.config.height = c.game_h;
    ASSERT_TRUE(game.write_pack(folder));
    end_at(50);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(draw_width, c.draw_w) << c.game_w << "x" << c.game_h;
    EXPECT_EQ(draw_height, c.draw_h) << c.game_w << "x" << c.game_h;
    // The screen width stays the game's own even where the drawing is smaller.
    EXPECT_EQ(screen_width, c.game_w);
    // Four bytes a pixel, with one row more than is drawn and four bytes at the end: 640 x 512
    // gives 640 * 4 * 513 + 4 = 1313284.
    EXPECT_EQ(screen_buffer_size, static_cast<size_t>(c.draw_w) * 4 * (c.draw_h + 1) + 4);
    EXPECT_EQ(monitor_width, c.desktop_w);
    EXPECT_EQ(display_bits, 32);
  }
}

TEST_F(Startup, DrawingWiderThan8192GivesItsBoxAndTheRunEndsAfterStartUp) {
  // As a screen saver the game takes the desktop's size.
  screen_saver_mode = 1;
  plat_headless_set_display(PlatDisplayInfo{9000, 1000, 32, 60});
  ASSERT_TRUE(idle_game().write_pack(folder));
  // Far beyond the time check at the end, so a run that finishes within a second was not ended by
  // this close.
  end_at(60000);
  EXPECT_EQ(run(), 0);
  // The screen buffer and then the canvas of "W0", both of the desktop's
  // width, are refused with the size box.
  auto boxes = plat_headless_boxes();
  ASSERT_EQ(boxes.size(), 2u);
  for (const auto& box : boxes) {
    EXPECT_EQ(box.caption_sjis, "");
    EXPECT_EQ(utf8(box.text_sjis), "ＣＧサイズが大きすぎます。X=9000, Y=1000");
  }
  EXPECT_EQ(raised(), (std::vector<int32_t>{100010, 100010}));
  EXPECT_EQ(screen_buffer, nullptr);
  EXPECT_LE(frame_counter, 1u) << "the quit flag ends the run right after start-up";
  EXPECT_LT(plat_time_ms(), 1000u);
}

TEST_F(Startup, GpuDrawingFallsBackToCpuWithItsBox) {
  ASSERT_TRUE(idle_game().write_pack(folder));
  // Word 8 = 1 asks for drawing method 2 with GPU drawing on. After the fallback the method must
  // be 0 and GPU drawing off, while bilinear filtering stays on.
  write_words(folder + "/qncfg.dat", {{8, 1}});
  end_at(100);
  EXPECT_EQ(run(), 0);
  auto boxes = plat_headless_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption_sjis, "");
  EXPECT_EQ(utf8(boxes[0].text_sjis), "GPU描画が出来ませんでした。CPU描画に移行します。");
  EXPECT_EQ(drawing_method, 0);
  EXPECT_EQ(cpu_bilinear, 1);
  EXPECT_EQ(gpu_drawing, 0);
  EXPECT_GT(frame_counter, 0u) << "the game goes on";
}

TEST_F(Startup, StartUpFactsAndHooksAreInPlace) {
  plat_headless_set_processor_count(8);
  GameProgram game = idle_game();
  game.config.sound_enabled = 0;
  ASSERT_TRUE(game.write_pack(folder));
  // Word 8 = 3 chooses drawing on the CPU, so this start does not pass through the GPU fallback
  // and its box.
  write_words(folder + "/qncfg.dat", {{8, 3}, {4, 0}});
  end_at(100);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(os_code, 255);
  EXPECT_EQ(directx_version, 9);
  EXPECT_EQ(processor_count, 8);
  EXPECT_EQ(work_folder, program_folder);
  EXPECT_EQ(work_folder_not_writable, 0);
  EXPECT_EQ(joystick_present, 1);
  EXPECT_EQ(joystick_count, 16);
  EXPECT_EQ(sound_enabled, 0);
  EXPECT_EQ(start_time.year, 2000);
  EXPECT_NE(vm_hook_pump_messages, nullptr);
  EXPECT_NE(vm_hook_update_pause, nullptr);
  EXPECT_NE(vm_hook_cursor_position, nullptr);
  EXPECT_NE(args_main_window_size, nullptr);
  EXPECT_NE(msg_cursor_request_show, nullptr);
  int32_t w = 0, h = 0;
  config_desktop_size(&w, &h);
  EXPECT_EQ(w, 1920);
  EXPECT_EQ(h, 1080);
  EXPECT_EQ(command_handler_bindings[39], &cmd_input_settings);
  EXPECT_NE(command_handler_table[91], &cmd_unassigned) << "the interpreter's wait is bound";
}

TEST_F(Startup, WorkerCountFollowsProcessorsAndTheMulticoreSetting) {
  struct Case {
    int processors;
    bool multicore_off;
    int workers;
  };
  // The entry is not run here, so the folder in which the settings file is looked up is set by
  // hand. It needs its closing slash.
  program_folder = folder + "/";
  // The count is the number of processors up to a limit of 4: 3 give 3 and 8 give 4. With
  // multicore switched off by word 4 = 0, even 8 give 1.
  for (Case c : {Case{8, false, 4}, Case{8, true, 1}, Case{1, false, 1}, Case{3, false, 3}}) {
    plat_headless_set_processor_count(c.processors);
    if (c.multicore_off)
      write_words(folder + "/qncfg.dat", {{4, 0}, {8, 3}});
    else
      std::remove((folder + "/qncfg.dat").c_str());
    // The settings must be read first, because the cap they set limits the worker count worked out
    // by the next call.
    app_read_settings();
    sys_collect_info();
    EXPECT_EQ(worker_count, c.workers) << c.processors << (c.multicore_off ? " without multicore" : "");
  }
  worker_count = 0;
}

// ---- settings, save folder and arguments ----

class Settings : public Startup {
 protected:
  // The base set-up has to run first, since it resets the engine and fills in `folder`.
  void SetUp() override {
    Startup::SetUp();
    program_folder = folder + "/";
  }
  // Gathers the settings into one value, so that a single comparison also catches a setting that
  // changed without being meant to. now() fills the fields by position, so a field added or moved
  // here must be added or moved there too.
  struct Values {
    uint8_t directshow, sse, sse2, cap, resolution, scale, method, bilinear, gpu, dblclick, centred, composition;
    bool operator==(const Values&) const = default;
  };
  static Values now() {
    return Values{movies_through_directshow.load(),
                  use_sse,
                  use_sse2,
                  worker_cap,
                  change_resolution_in_full_screen,
                  scale_mode,
                  drawing_method,
                  cpu_bilinear,
                  gpu_drawing,
                  caption_double_click_resets_size,
                  centred_startup_window,
                  composition_off};
  }
};

TEST_F(Settings, EachWordMapsToItsSettingAndOtherValuesKeepTheDefault) {
  const Values defaults{1, 1, 1, 4, 1, 1, 0, 1, 0, 0, 0, 0};
  app_read_settings();
  EXPECT_EQ(now(), defaults) << "no file";
  EXPECT_EQ(layer_texture_format, 0) << "forced values only after a read";

  // Among the rows are values that must change nothing, such as 0x100 in word 22, where 1 switches
  // the setting on: neither a non-zero value as such nor the number's second byte counts.
  struct Case {
    int word;
    uint32_t value;
    Values expected;
  };
  // Starts from a copy of the defaults, so a row names only the fields that its word changes.
  auto with = [&](auto change) {
    Values v = defaults;
    change(v);
    return v;
  };
  // The file's other words are 1, so that each case changes one setting.
  const std::vector<Case> cases = {
      {0, 0, with([](Values& v) { v.directshow = 0; })},
      {0, 2, defaults},
      {2, 0, with([](Values& v) { v.sse = 0; })},
      {3, 0, with([](Values& v) { v.sse2 = 0; })},
      {4, 0, with([](Values& v) { v.cap = 1; })},
      {4, 7, defaults},
      {6, 1, with([](Values& v) { v.resolution = 0; })},
      {6, 0, defaults},
      {7, 0, with([](Values& v) { v.scale = 1; })},
      {7, 1, with([](Values& v) { v.scale = 2; })},
      {7, 2, with([](Values& v) { v.scale = 3; })},
      {7, 3, with([](Values& v) { v.scale = 0; })},
      {7, 4, defaults},
      {8, 0, with([](Values& v) { v.method = 3, v.bilinear = 1, v.gpu = 1; })},
      {8, 1, with([](Values& v) { v.method = 2, v.bilinear = 1, v.gpu = 1; })},
      {8, 2, with([](Values& v) { v.method = 1, v.bilinear = 1, v.gpu = 0; })},
      {8, 3, with([](Values& v) { v.method = 0, v.bilinear = 0, v.gpu = 0; })},
      {8, 7, defaults},
      {9, 1, with([](Values& v) { v.dblclick = 1; })},
      {10, 1, with([](Values& v) { v.centred = 1; })},
      {22, 1, with([](Values& v) { v.composition = 1; })},
      {22, 0x100, defaults},
  };
  // The engine is not reset between the cases, so each read must also bring back to its default
  // whatever the case before had changed.
  for (const Case& c : cases) {
    // With these words alone the file yields the defaults. The words not listed are 0, which fits
    // too: word 7 = 0 gives scale mode 1, the same as the default.
    std::vector<std::pair<int, uint32_t>> words = {{0, 1}, {2, 1}, {3, 1}, {4, 1}, {8, 7}};
    bool replaced = false;
    // A word of the base list is changed in place and any other is appended, so no index appears
    // twice in the file.
    for (auto& [w, v] : words)
      if (w == c.word) v = c.value, replaced = true;
    if (!replaced) words.push_back({c.word, c.value});
    write_words(folder + "/qncfg.dat", words);
    app_read_settings();
    EXPECT_EQ(now(), c.expected) << "word " << c.word << " = " << c.value;
    EXPECT_EQ(layer_texture_format, 21) << "forced after a read";
  }
}

TEST_F(Settings, ShortFilesReadAsZerosAndLongOnesOnlyTheirFirst128Bytes) {
  // 16 bytes hold words 0 to 3 only. The upper-case file name is found as well.
  write_words(folder + "/QNCFG.DAT", {{0, 1}, {2, 1}, {3, 1}}, 16);
  app_read_settings();
  // Words 4 and up read 0: one worker, inscribed scaling, GPU bicubic.
  EXPECT_EQ(worker_cap, 1);
  EXPECT_EQ(scale_mode, 1);
  EXPECT_EQ(drawing_method, 3);
  EXPECT_EQ(gpu_drawing, 1);
  EXPECT_EQ(change_resolution_in_full_screen, 1);
  EXPECT_EQ(layer_texture_format, 21);
  EXPECT_EQ(layer_texture_bits, 32);
  EXPECT_EQ(gpu_sampler_options[0], 1);
  EXPECT_EQ(gpu_sampler_options[1], 1);
  EXPECT_EQ(gpu_sampler_options[2], 0);

  // Word 13 would ask for 16-bit textures; a longer file is read as its
  // first 128 bytes.
  std::remove((folder + "/QNCFG.DAT").c_str());
  // Word 13 lies at bytes 52 to 55, inside the part that is read, and the texture bits are still
  // expected to be 32. The upper-case file is removed first so that only this one can be found.
  write_words(folder + "/qncfg.dat", {{8, 3}, {13, 1}}, 4096);
  app_read_settings();
  EXPECT_EQ(layer_texture_bits, 32);
  EXPECT_EQ(drawing_method, 0);
}

TEST_F(Settings, SaveFolderByMode) {
  TempFolder home;
  setenv("XDG_DATA_HOME", (home.path + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home.path + "/config").c_str(), 1);
  mkdir((home.path + "/config").c_str(), 0755);
  std::ofstream(home.path + "/config/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"" << home.path << "/Docs\"\n";
  // The entry is not run, so both folders are set by hand. This comes after the environment
  // variables and the user-dirs file, from which the platform calls work them out.
  appdata_folder = plat_data_folder();
  documents_folder = plat_documents_folder();
  const std::string tail = "TOVRANE_SaveData/velantrine/save/";
  struct Case {
    int file_mode;  // -1: no file
    uint8_t mode;
    std::string path;
  };
  for (const Case& c : {Case{-1, 0, "save/"}, Case{0, 0, "save/"}, Case{1, 1, home.path + "/data/" + tail},
                        Case{2, 2, home.path + "/Docs/" + tail}, Case{3, 3, home.path + "/Docs/My Games/" + tail},
                        Case{4, 0, "save/"}}) {
    // Removing the file each time gives case -1 its missing file and keeps the mode of the
    // previous case from being read again. An unknown mode such as 4 ends like a missing file,
    // with mode 0 and the game folder.
    std::remove((folder + "/qnsfs.dat").c_str());
    if (c.file_mode >= 0) write_words(folder + "/qnsfs.dat", {{21, static_cast<uint32_t>(c.file_mode)}});
    app_read_save_folder();
    EXPECT_EQ(save_folder_mode, c.mode) << c.file_mode;
    EXPECT_EQ(save_path, c.path) << c.file_mode;
  }

  // A documents folder whose name has no Shift-JIS form: the save data goes
  // to the application-data folder with the same tail; without a Shift-JIS
  // form there either, to the game folder.
  documents_folder = home.path + "/\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80/";
  write_words(folder + "/qnsfs.dat", {{21, 3}});
  app_read_save_folder();
  // The mode keeps the value from the file although the path has moved to the application-data
  // folder. Only the last resort, the game folder, sets it to 0.
  EXPECT_EQ(save_folder_mode, 3);
  EXPECT_EQ(save_path, home.path + "/data/" + tail);
  appdata_folder = documents_folder;
  app_read_save_folder();
  EXPECT_EQ(save_folder_mode, 0);
  EXPECT_EQ(save_path, "save/");
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_CONFIG_HOME");
}

TEST(Arguments, AtMostEightAreKeptAndTheRestOfTheSlotsAreEmpty) {
  struct Case {
    std::vector<std::string> argv;
    int32_t count;
  };
  // The program name and ten arguments, "11" to "110". The first eight are kept, so "99" and "110"
  // are the ones dropped.
  std::vector<std::string> ten = {"quolen"};
  for (int i = 1; i <= 10; ++i) ten.push_back(std::to_string(i * 11));
  for (const Case& c : {Case{ten, 8}, Case{{"quolen"}, 0}, Case{{}, 0}, Case{{"quolen", "\xE3\x81\x82", ""}, 2}}) {
    std::vector<std::string> copy = c.argv;
    std::vector<char*> argv;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Sets by hand what the entry would have stored. The pointers lead into `copy` and `argv`,
    // which last only for this round of the loop. The empty list is passed as a null argv with a
    // count of 0.
    program_argc = static_cast<int>(copy.size());
    program_argv = copy.empty() ? nullptr : argv.data();
    app_copy_arguments();
    EXPECT_EQ(argument_count, c.count);
    // Slot 0 is the program name and is not counted, so there is one slot more than kMaxArguments.
    // An empty string counts as an argument: the last case has count 2 though its slot 2 is empty.
    for (int i = 0; i <= kMaxArguments; ++i) {
      std::string want = i <= c.count && i < static_cast<int>(c.argv.size()) ? plat_utf8_to_sjis(c.argv[i]) : "";
      EXPECT_EQ(arguments[i], want) << i;
    }
  }
  // The globals still point at locals that are gone, so they are cleared, and copying again with
  // no arguments empties the slots for later tests.
  program_argc = 0;
  program_argv = nullptr;
  app_copy_arguments();
}

TEST(StartupDefaults, KeyOpsRandomGeneratorAndDescramblingAreReady) {
  app_prepare_descrambling();
  // 256 entries can mark all 256 cells only if no value occurs twice, so a full `seen` proves the
  // permutation.
  uint8_t seen[256] = {};
  for (int i = 0; i < 256; ++i) seen[pack_name_table[i]] = 1;
  for (int i = 0; i < 256; ++i) EXPECT_EQ(seen[i], 1) << "the name table is a permutation";
  app_init_defaults();
  for (KeyTransitionOp op : key_transition_ops) EXPECT_NE(op, nullptr);
  EXPECT_EQ(check_switches[0], 1);
  EXPECT_EQ(command_handler_bindings[12], &cmd_exit);
}

}  // namespace
