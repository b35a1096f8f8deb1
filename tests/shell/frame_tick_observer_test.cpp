// The tick observer: when it is called within a tick, and a quit it sets at
// the end of a tick ending the run after that tick's presentation.
#include <gtest/gtest.h>

#include <string>

#include "shell/frame_tick.h"
#include "tests/shell/engine_reset.h"

namespace {

// Stub steps and the observer append to this one string, so a single comparison checks which calls
// a tick made and in what order. A full first tick reads "<1ipcs>1": begin, input, pass, compose,
// present, end, with the frame counter after each bracket.
std::string events;
bool quit_at_end = false;

void note(char c) { events += c; }
void on_input() { note('i'); }
uint8_t on_pass() {
  note('p');
  return 0;
}
uint8_t on_failing_pass() {
  note('p');
  return 1;
}
void on_pending() {}
// Only the call for 0 is noted, so calls for other numbers leave the expected string unchanged.
int on_compose(int w) {
  if (w == 0) note('c');
  return 0;
}
void on_reveal() {}
int on_present(int w) {
  if (w == 0) note('s');
  return 0;
}
void on_reset() {}
uint32_t on_popup(int, int, int) { return 0; }
void observer(bool begins) {
  note(begins ? '<' : '>');
  events += std::to_string(frame_counter);
  if (!begins && quit_at_end) quit_requested = 1;
}

class TickObserver : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_engine_state();
    events.clear();
    quit_at_end = false;
    // Comes after the reset, which would put the default steps back.
    frame_tick_steps =
        FrameTickSteps{on_input, on_pass, on_pending, on_compose, on_reveal, on_present, on_reset, on_popup};
    frame_tick_observer = observer;
  }
  void TearDown() override { reset_engine_state(); }
};

TEST_F(TickObserver, SeesEachTickBeginAndEndAroundItsStepsAndPresentation) {
  EXPECT_EQ(app_frame_tick(), 0);
  EXPECT_EQ(app_frame_tick(), 0);
  EXPECT_EQ(events, "<1ipcs>1<2ipcs>2");
}

// The counter still moves from 0 to 1 in a held tick.
TEST_F(TickObserver, HeldTickIsReportedWithoutSteps) {
  frame_hold = 1;
  EXPECT_EQ(app_frame_tick(), 0);
  frame_hold = 0;
  EXPECT_EQ(events, "<1>1");
}

TEST_F(TickObserver, TickEndingInAQuitHasNoEndCall) {
  frame_tick_steps.interpreter_pass = on_failing_pass;
  EXPECT_EQ(app_frame_tick(), 1);
  EXPECT_EQ(events, "<1ip");
}

TEST_F(TickObserver, QuitSetAtTheEndMakesThisTickTheLastAfterItsPresentation) {
  quit_at_end = true;
  EXPECT_EQ(app_frame_tick(), 1);
  EXPECT_EQ(events, "<1ipcs>1");
  events.clear();
  // The quit request is still set, so this tick reports its beginning and returns 1 before any
  // step.
  EXPECT_EQ(app_frame_tick(), 1);
  EXPECT_EQ(events, "<2") << "the next tick ends at once";
}

}  // namespace
