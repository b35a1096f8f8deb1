// Keyboard, mouse and joystick input on the headless backend: the main
// thread's snapshot, the per-frame counters of the key table, the mouse in
// logical coordinates, joysticks and the input-settings command.
#include "shell/input.h"

#include <gtest/gtest.h>

#include <thread>

#include "shell/key_input.h"
#include "tests/shell/engine_reset.h"

namespace {

class Input : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_engine_state();
    input_install_key_ops();
    WindowObject& w = window_objects[0];
    w.logical_width = 640;
    w.logical_height = 480;
    PlatWindowDesc d;
    d.x = 100;
    d.y = 50;
    d.width = 640;
    d.height = 480;
    w.handle = plat_window_create(d);
    window_exists[0] = 1;
    draw_width = 640;
    draw_height = 480;
  }
  // Delivers the queued host events, takes the snapshot and runs one frame's
  // update, as a turn of the main loop and a tick do.
  void frame() {
    PlatMessage m;
    while (plat_peek_message(&m, true)) wnd_proc(m);
    app_input_capture();
    input_update_frame();
  }
  static void focus() { plat_headless_push_message(PlatMessage{1, WM_ACTIVATE, WA_ACTIVE, 0}); }
  static int64_t hold(int slot) { return key_input_state.hold[slot]; }
  static int64_t press(int slot) { return key_input_state.press[slot]; }
};

TEST_F(Input, HeldKeysCountFramesAndPresses) {
  focus();
  plat_headless_key(1, 'A', true);
  std::vector<int64_t> holds;
  for (int i = 0; i < 3; ++i) {
    frame();
    holds.push_back(hold('A'));
  }
  plat_headless_key(1, 'A', false);
  for (int i = 0; i < 2; ++i) {
    frame();
    holds.push_back(hold('A'));
  }
  EXPECT_EQ(holds, (std::vector<int64_t>{1, 2, 3, -1, -2}));
  EXPECT_EQ(press('A'), 1);
  // The any-key slot follows every scanned key; a key never seen reads 0.
  EXPECT_EQ(hold(0), -2);
  EXPECT_EQ(press(0), 1);
  EXPECT_EQ(hold('B'), -5) << "a scanned key that stays up counts down";
  EXPECT_EQ(hold(20), 0) << "Caps Lock is not scanned";
  // Shift held: its code and the left key's both count.
  plat_headless_key(1, VK_SHIFT, true);
  frame();
  EXPECT_EQ(hold(VK_SHIFT), 1);
  EXPECT_EQ(hold(VK_LSHIFT), 1);
  EXPECT_EQ(hold(VK_RSHIFT), -6);
}

TEST_F(Input, CountersWrapAndScriptsMayOverwriteThem) {
  focus();
  plat_headless_key(1, 'Z', true);
  frame();
  key_input_state.hold['Z'] = INT64_MAX;
  frame();
  EXPECT_EQ(hold('Z'), INT64_MIN);
}

TEST_F(Input, LosingTheFocusReleasesHeldKeys) {
  focus();
  plat_headless_key(1, VK_SPACE, true);
  frame();
  frame();
  EXPECT_EQ(hold(VK_SPACE), 2);
  plat_headless_push_message(PlatMessage{1, WM_ACTIVATE, WA_INACTIVE, 0});
  frame();
  EXPECT_EQ(focused_window, -1);
  EXPECT_EQ(hold(VK_SPACE), -1);
  // The host forgot the key: focus comes back with it up.
  focus();
  frame();
  EXPECT_EQ(hold(VK_SPACE), -2);
}

TEST_F(Input, WheelAndMovementArePseudoKeysForOneFrame) {
  focus();
  plat_headless_push_message(PlatMessage{1, WM_MOUSEWHEEL, static_cast<uint64_t>(120) << 16, 0});
  plat_headless_mouse_move(1, 10, 10);
  frame();
  EXPECT_EQ(hold(5), 1);
  EXPECT_EQ(hold(6), -1);
  EXPECT_EQ(hold(7), 1);
  frame();
  EXPECT_EQ(hold(5), -1);
  EXPECT_EQ(hold(7), -1);
  EXPECT_EQ(press(5), 1);
  plat_headless_push_message(
      PlatMessage{1, WM_MOUSEWHEEL, static_cast<uint64_t>(static_cast<uint16_t>(-120)) << 16, 0});
  frame();
  EXPECT_EQ(hold(6), 1);
}

TEST_F(Input, AButtonHeldFarOutsideStaysDownUntilReleased) {
  focus();
  plat_headless_mouse_button(1, 1, true, 20, 20);
  frame();
  EXPECT_EQ(hold(1), 1);
  // Far beyond the window: the held button stays held, a new one is not seen.
  plat_headless_mouse_button(1, 2, true, 4000, 4000);
  frame();
  EXPECT_EQ(window_objects[0].far_outside, 1);
  EXPECT_EQ(hold(1), 2);
  EXPECT_EQ(hold(2), -2) << "a press far outside is not seen";
  plat_headless_mouse_button(1, 1, false, 4000, 4000);
  frame();
  EXPECT_EQ(hold(1), -1);
}

TEST_F(Input, MouseInLogicalCoordinatesWithLetterboxAndScale) {
  // A 640 x 480 game drawn at 1280 x 960 with 100-pixel letterbox margins.
  WindowObject& w = window_objects[0];
  draw_width = 1280;
  draw_height = 960;
  letterbox_x = letterbox_y = 100;
  focus();
  struct Case {
    int client_x, client_y;
    int32_t x, y;
    uint8_t outside, far_outside;
  };
  for (Case c : {Case{100, 100, 0, 0, 0, 0}, Case{740, 580, 320, 240, 0, 0}, Case{1379, 1059, 639, 479, 0, 0},
                 Case{50, 100, -25, 0, 1, 0}, Case{0, 100, -50, 0, 1, 0}, Case{-2, 100, -51, 0, 1, 1},
                 Case{1480, 100, 690, 0, 1, 1}}) {
    plat_headless_set_cursor(100 + c.client_x, 50 + c.client_y);
    frame();
    EXPECT_EQ(w.mouse_x, c.x) << c.client_x;
    EXPECT_EQ(w.mouse_y, c.y) << c.client_y;
    EXPECT_EQ(w.outside, c.outside) << c.client_x;
    EXPECT_EQ(w.far_outside, c.far_outside) << c.client_x;
  }
  // Windows without a window read outside, at 0, 0.
  EXPECT_EQ(window_objects[2].outside, 1);
  EXPECT_EQ(window_objects[2].far_outside, 1);
  EXPECT_EQ(window_objects[2].mouse_x, 0);
  // The snapshot's cursor serves the lower layers on any thread.
  int32_t sx = 0, sy = 0;
  std::thread t([&] { input_cursor_screen_position(&sx, &sy); });
  t.join();
  EXPECT_EQ(sx, 1580);
  EXPECT_EQ(sy, 150);
}

TEST_F(Input, JoysticksReadTheirDirectionsAndButtons) {
  joystick_present = static_cast<uint8_t>(input_init_joysticks());
  EXPECT_EQ(joystick_present, 1);
  EXPECT_EQ(joystick_count, 16);
  joystick_polling_enabled = 1;
  const int base0 = kJoystickFirstSlot, base1 = kJoystickFirstSlot + kJoystickSlotStride;
  // Stick 0 at rest; stick 1 one step left and up with buttons 0 and 31;
  // stick 2 never answers.
  plat_headless_set_joystick(0, true, 0x7FFF, 0x7FFF, 0);
  plat_headless_set_joystick(1, true, 0x7FFE, 0x7FFE, 0x80000001u);
  frame();
  for (int k = 0; k < 4; ++k) EXPECT_EQ(hold(base0 + k), -1) << k;
  EXPECT_EQ(hold(base1 + 0), 1) << "up";
  EXPECT_EQ(hold(base1 + 1), -1);
  EXPECT_EQ(hold(base1 + 2), 1) << "left";
  EXPECT_EQ(hold(base1 + 3), -1);
  EXPECT_EQ(hold(base1 + 4), 1);
  EXPECT_EQ(hold(base1 + 5), -1);
  EXPECT_EQ(hold(base1 + 35), 1);
  const int base2 = kJoystickFirstSlot + 2 * kJoystickSlotStride;
  for (int k = 0; k < 36; ++k) EXPECT_EQ(hold(base2 + k), -1) << "a silent stick reads centred and released";

  // A stick that stops answering keeps what it reported; right and down.
  plat_headless_set_joystick(1, false);
  plat_headless_set_joystick(0, true, 0xFFFF, 0x8000, 0);
  frame();
  EXPECT_EQ(hold(base1 + 0), 2);
  EXPECT_EQ(hold(base0 + 1), 1) << "down";
  EXPECT_EQ(hold(base0 + 3), 1) << "right";

  // Without polling the slots are left as they are; with no stick, nothing.
  joystick_polling_enabled = 0;
  frame();
  EXPECT_EQ(hold(base1 + 0), 2);
  plat_headless_set_joystick_capacity(0);
  EXPECT_EQ(input_init_joysticks(), 0);
  EXPECT_EQ(joystick_count, 0);
}

TEST_F(Input, InputSettingsTurnKeyboardMouseAndJoysticksOnAndOff) {
  focus();
  // Only the third argument, 0: the cursor is hidden and the mouse slots
  // stop counting.
  command_args = CommandArgs{};
  command_args.presence[2] = 1;
  command_args.value[1] = 0;
  EXPECT_EQ(cmd_input_settings(), 0);
  EXPECT_EQ(mouse_input_enabled, 0);
  EXPECT_EQ(keyboard_input_enabled, 1);
  EXPECT_EQ(cursor_request.load(), 2);
  EXPECT_EQ(cursor_visible.load(), 0);
  plat_headless_mouse_button(1, 1, true, 5, 5);
  frame();
  EXPECT_EQ(hold(1), 0) << "the mouse slots are not updated";
  EXPECT_FALSE(plat_headless_cursor().shown) << "the hide was carried out by the frame";
  EXPECT_EQ(cursor_request.load(), 0);

  // Back on: the cursor is shown again.
  command_args.value[1] = 1;
  cmd_input_settings();
  frame();
  EXPECT_TRUE(plat_headless_cursor().shown);
  EXPECT_EQ(hold(1), 1);

  // Keyboard off: keys are not counted; joystick polling on.
  command_args = CommandArgs{};
  command_args.presence[0] = 1;
  command_args.value[1] = 0;
  command_args.presence[1] = 2;
  command_args.value[2] = 1;
  cmd_input_settings();
  EXPECT_EQ(keyboard_input_enabled, 0);
  EXPECT_EQ(joystick_polling_enabled, 1);
  int64_t before = hold('Q');
  plat_headless_key(1, 'Q', true);
  frame();
  EXPECT_EQ(hold('Q'), before);
}

TEST_F(Input, MinimisedWindowsLoseTheFocusAndDragRequestsReachTheHost) {
  focus();
  frame();
  EXPECT_EQ(window_objects[0].active, 1);
  plat_window_show(1, SW_MINIMIZE);
  frame();
  EXPECT_EQ(window_objects[0].active, 0);

  window_drag_position = 0x00140010;
  window_drag_request = 1;
  input_update_frame();
  EXPECT_EQ(window_drag_request.load(), 0);
  PlatMessage m;
  ASSERT_TRUE(plat_peek_message(&m, true));
  EXPECT_EQ(m.message, WM_NCLBUTTONDOWN);
  EXPECT_EQ(m.wparam, HTCAPTION);
  EXPECT_EQ(m.lparam, 0x00140010);
}

}  // namespace
