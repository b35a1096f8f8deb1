/*
 * Checks the frame tick, its pacing and the frame-rate command on the headless platform. The
 * tick's work goes through a table of step routines, which the fixture replaces with routines that
 * count their calls in one global log. Time is virtual: it moves when the pacing waits or when a
 * step advances it, so the expected milliseconds are exact. Engine state and log are both global,
 * so the fixture resets them before each test, and some tests that loop over cases reset them
 * again between cases.
 */
#include "shell/frame_tick.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/window_messages.h"
#include "tests/shell/engine_reset.h"

namespace {

// What a tick did, recorded by the step routines below.
struct TickLog {
  int input = 0, passes = 0, pending = 0, composed = 0, presented = 0, resets = 0, reveals = 0;
  uint32_t compose_delay = 0;  // extra milliseconds the next composition takes
  int extra_passes = 0;        // passes that ask for one more pass
  // Handed back by log_pass as the result of the pass; 1 asks the tick to quit.
  uint8_t pass_result = 0;
};
TickLog tick_log;

void log_input() { ++tick_log.input; }
// Asks for another pass while extra_passes lasts. With extra_passes at 1 the first call sets the
// request and the second does not, so one tick makes two passes.
uint8_t log_pass() {
  ++tick_log.passes;
  if (tick_log.extra_passes > 0) {
    --tick_log.extra_passes;
    another_pass_requested = 1;
  }
  return tick_log.pass_result;
}
void log_pending() { ++tick_log.pending; }
// Makes a tick late by moving the virtual clock during composition. Only window 0 does so, and the
// delay is cleared at once, so it counts once and not again for the other windows or in later
// ticks.
int log_compose(int w) {
  ++tick_log.composed;
  if (w == 0 && tick_log.compose_delay) {
    plat_headless_advance(tick_log.compose_delay);
    tick_log.compose_delay = 0;
  }
  return 0;
}
void log_reveal() { ++tick_log.reveals; }
int log_present(int) {
  ++tick_log.presented;
  return 0;
}
void log_reset() { ++tick_log.resets; }
// A fixed menu choice, which the popup test expects to find again in the posted command.
uint32_t log_popup(int, int, int) { return 77; }

class FrameTick : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_engine_state();
    tick_log = TickLog{};
    // Installed after the reset, so that the reset cannot put other routines back in their place.
    frame_tick_steps = FrameTickSteps{log_input, log_pass,   log_pending, log_compose,
                                      log_reveal, log_present, log_reset,   log_popup};
  }
};

TEST_F(FrameTick, PeriodsAt60FpsRunInTheSixteenSeventeenPattern) {
  std::vector<uint32_t> deltas;
  uint32_t last = plat_time_ms();
  for (int i = 0; i < 12; ++i) {
    ASSERT_EQ(app_frame_tick(), 0);
    deltas.push_back(frame_stamp - last);
    last = frame_stamp;
  }
  // A period at 60 fps is 16 ms and 43690/65536, and the fraction is carried over. The carry goes
  // 43690, then 87380, which gives a 17 and leaves 21844, then 65534, just short of a whole
  // millisecond, so the third period is 16 again.
  std::vector<uint32_t> want = {16, 17, 16, 17, 17, 16, 17, 17, 16, 17, 17, 16};
  EXPECT_EQ(deltas, want);
  EXPECT_EQ(plat_time_ms(), 199u);  // five periods of 16 ms and seven of 17 ms
  // Each tick composes and presents four windows, but resets once.
  EXPECT_EQ(tick_log.composed, 12 * 4);
  EXPECT_EQ(tick_log.presented, 12 * 4);
  EXPECT_EQ(tick_log.resets, 12);
}

TEST_F(FrameTick, PeriodsFollowTheRateTable) {
  struct Case {
    int fps;
    std::vector<uint32_t> periods;
  };
  const Case cases[] = {
      {50, {20, 20, 20, 20}},
      {1000, {1, 1, 1}},
      {1, {1000, 1000}},
  };
  for (const Case& c : cases) {
    reset_engine_state();
    frames_per_second = c.fps;
    std::vector<uint32_t> got;
    uint32_t last = plat_time_ms();
    for (size_t i = 0; i < c.periods.size(); ++i) {
      // Calls the pacing alone, without a tick, so the clock moves only by its wait.
      app_frame_pace();
      got.push_back(plat_time_ms() - last);
      last = plat_time_ms();
    }
    EXPECT_EQ(got, c.periods) << c.fps << " fps";
  }
}

TEST_F(FrameTick, LateTickSkipsOneDrawingOnlyWithFrameSkipOn) {
  for (int skip_on : {1, 0}) {
    SetUp();
    frame_skip_enabled = skip_on;
    for (int i = 0; i < 3; ++i) app_frame_tick();
    tick_log.compose_delay = 80;  // this tick ends more than 3 periods late
    app_frame_tick();
    // The late tick itself has already been drawn; the flag it leaves behind applies to the next
    // one.
    EXPECT_EQ(skip_drawing, skip_on);
    int composed = tick_log.composed, presented = tick_log.presented, passes = tick_log.passes;
    uint64_t sleeps = plat_headless_sleep_calls();
    app_frame_tick();
    EXPECT_EQ(tick_log.passes, passes + 1) << "scripts run in a skipped frame";
    EXPECT_EQ(tick_log.composed - composed, skip_on ? 0 : 4);
    EXPECT_EQ(tick_log.presented - presented, skip_on ? 0 : 4);
    // The lateness was added to the schedule: the next tick finds the base
    // in the future, restarts from now and does not sleep.
    EXPECT_EQ(plat_headless_sleep_calls(), sleeps);
    EXPECT_EQ(skip_drawing, 0);
    app_frame_tick();
    // Counted from before the possibly skipped tick: with skipping on only the second of the two
    // ticks drew, otherwise both did.
    EXPECT_EQ(tick_log.composed - composed, skip_on ? 4 : 8);
  }
}

TEST_F(FrameTick, SkippedFrameKeepsDirtyBookkeepingForTheNextDrawnFrame) {
  app_frame_tick();
  // Late enough to skip a frame, yet below the 250 ms at which the schedule restarts instead.
  tick_log.compose_delay = 100;
  app_frame_tick();
  ASSERT_EQ(skip_drawing, 1);
  int resets = tick_log.resets;
  app_frame_tick();
  EXPECT_EQ(tick_log.resets, resets) << "no reset in the skipped frame";
  app_frame_tick();
  EXPECT_EQ(tick_log.resets, resets + 1);
}

TEST_F(FrameTick, StallOf250MsRestartsTheScheduleWithoutSkipping) {
  app_frame_tick();
  tick_log.compose_delay = 300;
  app_frame_tick();
  EXPECT_EQ(skip_drawing, 0);
  EXPECT_EQ(frame_deadline_base, plat_time_ms()) << "the schedule starts again from now";
  uint32_t before = plat_time_ms();
  app_frame_tick();
  EXPECT_GE(plat_time_ms() - before, 16u) << "the next frame waits a full period";
}

TEST_F(FrameTick, AnotherPassRunsInTheSameTick) {
  tick_log.extra_passes = 1;
  app_frame_tick();
  // Passes and frames are counted apart: the repeated pass raises pass_counter to 2 while the
  // frame and the input update count once.
  EXPECT_EQ(pass_counter, 2u);
  EXPECT_EQ(frame_counter, 1u);
  EXPECT_EQ(tick_log.passes, 2);
  EXPECT_EQ(tick_log.input, 1);
}

TEST_F(FrameTick, HoldReturnsAtOnceButCountsTheFrame) {
  frame_hold = 1;
  EXPECT_EQ(app_frame_tick(), 0);
  EXPECT_EQ(app_frame_tick(), 0);
  EXPECT_EQ(frame_counter, 2u);
  // None of the counts can be negative, so a sum of 0 proves that no step ran.
  EXPECT_EQ(tick_log.input + tick_log.passes + tick_log.composed, 0);
  frame_hold = 0;
  app_frame_tick();
  EXPECT_EQ(tick_log.passes, 1);
}

TEST_F(FrameTick, QuitFromAPassEndsTheTickBeforeComposition) {
  tick_log.pass_result = 1;
  EXPECT_EQ(app_frame_tick(), 1);
  EXPECT_EQ(quit_requested.load(), 1);
  EXPECT_EQ(tick_log.composed, 0);
  // Later ticks return 1 at once.
  EXPECT_EQ(app_frame_tick(), 1);
  // Still the single pass of the first tick, so the second tick returned before its steps.
  EXPECT_EQ(tick_log.passes, 1);
}

TEST_F(FrameTick, MovieOnScreenStopsCompositionAndPresentation) {
  struct Case {
    uint8_t directshow, mci_open, playing;
    bool draws;
  };
  // The first flag chooses which of the other two matters: with it at 0 an open MCI movie stops
  // the drawing, with it at 1 a playing movie does. The flag that does not apply is ignored, as in
  // 0, 0, 1 and 1, 1, 0.
  const Case cases[] = {
      {0, 0, 0, true}, {0, 1, 0, false}, {0, 0, 1, true}, {1, 0, 0, true}, {1, 1, 0, true}, {1, 0, 1, false},
  };
  for (const Case& c : cases) {
    // Clears the log as well as the engine state, since the counts below are per case.
    SetUp();
    movies_through_directshow = c.directshow;
    mci_movie_open = c.mci_open;
    movie_playing = c.playing;
    app_frame_tick();
    EXPECT_EQ(tick_log.composed, c.draws ? 4 : 0);
    EXPECT_EQ(tick_log.presented, c.draws ? 4 : 0);
    EXPECT_EQ(tick_log.resets, c.draws ? 1 : 0);
    EXPECT_EQ(tick_log.passes, 1) << "scripts go on under a movie";
  }
}

TEST_F(FrameTick, FirstTickShowsTheMainWindow) {
  PlatWindowDesc d;
  d.class_name = "game";
  window_objects[0].handle = plat_window_create(d);
  window_objects[0].visible = 1;
  EXPECT_FALSE(plat_window_is_visible(window_objects[0].handle));
  app_frame_tick();
  EXPECT_TRUE(plat_window_is_visible(window_objects[0].handle));
  EXPECT_EQ(present_once_shown, 1);
}

TEST_F(FrameTick, CountdownsRedrawAndDropTheSizingFrame) {
  PlatWindowDesc d;
  d.resizable = true;
  window_objects[0].handle = plat_window_create(d);
  // A countdown acts on the tick that brings it to 0: the redraw comes in the first tick, the
  // style change in the second. The redraw count stays at 1 afterwards because a finished
  // countdown does not fire again.
  redraw_countdown = 1;
  style_countdown = 2;
  app_frame_tick();
  EXPECT_EQ(plat_headless_window(window_objects[0].handle).redraw_count, 1u);
  EXPECT_TRUE(plat_headless_window(window_objects[0].handle).resizable);
  app_frame_tick();
  EXPECT_FALSE(plat_headless_window(window_objects[0].handle).resizable);
  EXPECT_EQ(plat_headless_window(window_objects[0].handle).redraw_count, 1u);
}

TEST_F(FrameTick, PopupRequestPostsTheChosenCommand) {
  window_objects[0].handle = plat_window_create(PlatWindowDesc{});
  popup_menu_request = 2;
  app_frame_tick();
  EXPECT_EQ(popup_menu_request.load(), 0);
  PlatMessage m;
  ASSERT_TRUE(plat_peek_message(&m, true));
  EXPECT_EQ(m.message, WM_COMMAND);
  EXPECT_EQ(m.wparam, 77u);
}

TEST_F(FrameTick, WindowStepsRunOnTheMainThreadWhenTicksRunElsewhere) {
  // Must run on the test's own thread before the worker starts, as it is this thread that later
  // serves the window calls.
  app_set_main_thread();
  window_objects[0].handle = plat_window_create(PlatWindowDesc{});
  window_objects[0].visible = 1;
  redraw_countdown = 1;
  std::atomic<bool> done{false};
  std::thread t([&] {
    app_frame_tick();
    done = true;
  });
  while (!done) app_drain_main_thread_calls();
  // Joined only after the serving loop ends; joining earlier would block the thread that the
  // tick's window calls need.
  t.join();
  EXPECT_TRUE(plat_window_is_visible(window_objects[0].handle));
  EXPECT_EQ(plat_headless_window(window_objects[0].handle).redraw_count, 1u);
}

// Fills both directions of the argument table: presence maps an id to its position, and id and
// value are indexed by position. Positions start at 1, because a presence of 0 means the argument
// was not given.
void set_arg(int position, int id, int64_t value) {
  command_args.presence[id] = static_cast<uint8_t>(position);
  command_args.id[position] = static_cast<uint8_t>(id);
  command_args.value[position] = value;
}

TEST_F(FrameTick, FrameRateCommandSetsRateAndSkipIndependently) {
  set_arg(1, 1, 0);  // only the frame-skip argument
  EXPECT_EQ(cmd_frame_rate(), 0);
  EXPECT_EQ(frames_per_second, 60);
  EXPECT_EQ(frame_skip_enabled, 0);

  // Without this the skip argument of the first call would still be present.
  command_args = CommandArgs{};
  set_arg(1, 0, 30);
  EXPECT_EQ(cmd_frame_rate(), 0);
  EXPECT_EQ(frames_per_second, 30);
  EXPECT_EQ(frame_skip_enabled, 0);
}

TEST_F(FrameTick, FrameRateBelowOneIsRefusedBeforeThePacing) {
  // The two large values have only zeros in their low 32 bits, so a check made after narrowing to
  // int would see 0 rather than the value given.
  for (int64_t bad : {int64_t{0}, int64_t{-5}, int64_t{1} << 32, INT64_MIN}) {
    frames_per_second = 60;
    command_args = CommandArgs{};
    set_arg(1, 0, bad);
    EXPECT_EQ(cmd_frame_rate(), 0);
    EXPECT_EQ(frames_per_second, 60) << bad;
  }
  app_frame_pace();  // still divides by a valid rate
}

TEST_F(FrameTick, RateChangeTakesEffectWithTheNextPeriod) {
  app_frame_pace();  // 16
  frames_per_second = 10;
  uint32_t before = plat_time_ms();
  app_frame_pace();
  // The fraction carried from the 60 fps schedule is kept.
  EXPECT_EQ(plat_time_ms() - before, (43690u + 6553600u) >> 16);
}

TEST_F(FrameTick, PacingSurvivesTheClockWrap) {
  plat_headless_set_time(0xFFFFFFF0u);
  // The base is moved together with the clock, or the jump would look like a huge lateness. The
  // start is 16 ms before the wrap, so the first period lands exactly on 0, and unsigned
  // subtraction still yields 16.
  frame_deadline_base = 0xFFFFFFF0u;
  std::vector<uint32_t> deltas;
  uint32_t last = plat_time_ms();
  for (int i = 0; i < 4; ++i) {
    app_frame_tick();
    deltas.push_back(plat_time_ms() - last);
    last = plat_time_ms();
  }
  EXPECT_EQ(deltas, (std::vector<uint32_t>{16, 17, 16, 17}));
  EXPECT_EQ(skip_drawing, 0);
}

}  // namespace
