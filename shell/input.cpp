/*
 * Turns keyboard, mouse and joystick state into the per-slot counters of key_input_state.
 * app_input_capture builds a snapshot and publishes it under snapshot_lock; input_update_frame
 * copies it out, adds the wheel and mouse movement, and runs one transition per slot it scans.
 * Joysticks bypass the snapshot and are read during the update itself. input_install_key_ops must
 * come before the first update, since a transition without a routine does nothing and no counter
 * would move.
 */
#include "shell/input.h"

#include <cstring>
#include <mutex>

#include "platform/joystick.h"
#include "platform/window.h"
#include "platform/window_messages.h"
#include "screen/screen_geometry.h"
#include "script/command_args.h"
#include "shell/cursor.h"
#include "shell/key_input.h"
#include "shell/pause_timers.h"
#include "shell/window_objects.h"
#include "shell/window_proc.h"

// Codes 1 to 7 are left out because the mouse part of the update steps those slots itself; listing
// one here would step it twice in a frame. A code missing from the list still gets its current
// byte, but its counters stay still.
const uint8_t input_key_codes[kInputKeyCodeCount] = {
    8,   9,   13,  16,  17,  18,  19,  27,  32,  33,  34,  35,  36,  37,  38,  39,  40,  44,  45,  46,
    47,  48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  65,  66,  67,  68,  69,  70,  71,  72,  73,
    74,  75,  76,  77,  78,  79,  80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  96,  97,  98,
    99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118,
    119, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 144, 145, 160,
    161, 162, 163, 164, 165, 186, 187, 188, 189, 190, 191, 192, 219, 220, 221, 222, 226,
};

KeyTransitionOp key_transition_ops[4];
int32_t focused_window = -1;
uint8_t keyboard_input_enabled = 1;
uint8_t mouse_input_enabled = 1;
uint8_t joystick_polling_enabled = 0;
uint8_t joystick_present = 0;
int32_t joystick_count = 0;

namespace {

// What the main thread saw on its last turn, for the next frame.
struct InputSnapshot {
  int32_t focused = -1;  // -1: no window had the focus, every key reads up
  uint8_t keys[256] = {};
  struct Mouse {
    int32_t x = 0, y = 0;
    uint8_t outside = 1, far_outside = 1;
  } mouse[4];
  uint8_t minimised[4] = {};
  bool cursor_known = false;  // the cursor's screen position
  int32_t cursor_x = 0, cursor_y = 0;
};

std::mutex snapshot_lock;
InputSnapshot snapshot;

// A stick that never answered reads centred, not pressed up and left.
PlatJoystickState joystick_records[kMaxJoysticks];

// Counters wrap as 64-bit integers.
int64_t wrap_add(int64_t v, int64_t d) {
  return static_cast<int64_t>(static_cast<uint64_t>(v) + static_cast<uint64_t>(d));
}

void key_still_up(int slot) { key_input_state.hold[slot] = wrap_add(key_input_state.hold[slot], -1); }
// Transition 2 makes the next frame choose between went up and still down, so a press is counted
// once however long the key is held.
void key_went_down(int slot) {
  key_input_state.hold[slot] = 1;
  key_input_state.transition[slot] = 2;
  key_input_state.press[slot] = wrap_add(key_input_state.press[slot], 1);
}
void key_went_up(int slot) {
  key_input_state.hold[slot] = -1;
  key_input_state.transition[slot] = 0;
}
void key_still_down(int slot) { key_input_state.hold[slot] = wrap_add(key_input_state.hold[slot], 1); }

// The cursor in a window's coordinates: window 0's logical coordinates
// (letterbox removed, scaled from the drawing size), a sub-window's client
// coordinates; and whether it lies outside the logical area, or outside
// even the area widened by the letterbox margins.
InputSnapshot::Mouse mouse_in(const WindowObject& w, int sx, int sy) {
  // Returned as it is when there is no window or no origin: position 0, 0 and outside on both
  // counts.
  InputSnapshot::Mouse m;
  int ox = 0, oy = 0;
  if (w.handle == 0 || !plat_window_client_origin(w.handle, &ox, &oy)) return m;
  int64_t x = sx - ox, y = sy - oy;
  int64_t mx = 0, my = 0;
  const int64_t lw = w.logical_width, lh = w.logical_height;
  if (w.index == 0) {
    x -= letterbox_x;
    y -= letterbox_y;
    // A drawing size of zero cannot be divided by, so the position then stays unscaled and the
    // margins zero. Example: logical width 800, drawing width 1600, letterbox 100 and client x 900
    // give (900 - 100) * 800 / 1600 = 400, with a margin mx of 50.
    if (draw_width != 0 && draw_height != 0) {
      x = x * lw / draw_width;
      y = y * lh / draw_height;
      mx = int64_t{letterbox_x} * lw / draw_width;
      my = int64_t{letterbox_y} * lh / draw_height;
    }
  }
  m.x = static_cast<int32_t>(x);
  m.y = static_cast<int32_t>(y);
  m.outside = (x < 0 || y < 0 || x >= lw || y >= lh) ? 1 : 0;
  m.far_outside = (x < -mx || y < -my || x >= lw + mx || y >= lh + my) ? 1 : 0;
  return m;
}

}  // namespace

void input_install_key_ops() {
  key_transition_ops[0] = key_still_up;
  key_transition_ops[1] = key_went_down;
  key_transition_ops[2] = key_went_up;
  key_transition_ops[3] = key_still_down;
}

void input_run_transition(int slot) {
  if (slot < 0 || slot >= kKeySlots) return;
  // The state (0 up, 2 down) plus bit 7 of the current byte picks the routine: 0 still up, 1 went
  // down, 2 went up, 3 still down. A key that was down and now reads 0x00 gives 2 + 0, so it went
  // up.
  int index = (key_input_state.transition[slot] + (key_input_state.current[slot] >> 7)) & 3;
  if (KeyTransitionOp op = key_transition_ops[index]) op(slot);
}

void app_input_capture() {
  InputSnapshot s;
  for (int i = 0; i < 4; ++i) {
    const WindowObject& w = window_objects[i];
    s.minimised[i] = w.handle != 0 && plat_window_is_minimized(w.handle) ? 1 : 0;
    // When several windows are marked active, the lowest index wins.
    if (s.focused < 0 && w.active) s.focused = i;
  }
  if (s.focused < 0) {
    // The system forgets keys held while the game was not focused.
    plat_keyboard_forget();
    std::lock_guard<std::mutex> g(snapshot_lock);
    // The mouse fields stay as they were.
    std::memcpy(s.mouse, snapshot.mouse, sizeof s.mouse);
    s.cursor_known = snapshot.cursor_known;
    s.cursor_x = snapshot.cursor_x;
    s.cursor_y = snapshot.cursor_y;
    snapshot = s;
    return;
  }
  plat_keyboard_state(s.keys);
  int sx = 0, sy = 0;
  s.cursor_known = plat_cursor_position(&sx, &sy);
  s.cursor_x = sx;
  s.cursor_y = sy;
  for (int i = 0; i < 4; ++i)
    s.mouse[i] = s.cursor_known ? mouse_in(window_objects[i], sx, sy) : InputSnapshot::Mouse{};
  // The host is asked before the lock is taken, so a frame waits at most for the copy.
  std::lock_guard<std::mutex> g(snapshot_lock);
  snapshot = s;
}

void input_update_frame() {
  InputSnapshot s;
  {
    std::lock_guard<std::mutex> g(snapshot_lock);
    s = snapshot;
  }
  KeyInputState& k = key_input_state;
  focused_window = s.focused;
  if (s.focused < 0) {
    // Held keys then read up and run their normal release below, instead of staying down while no
    // window has the focus.
    std::memset(k.current, 0, sizeof k.current);
  } else {
    // Only the first 256 slots are replaced; joystick slots lie above them and keep their bytes
    // until the next poll.
    std::memcpy(k.current, s.keys, 256);
    for (int i = 0; i < 4; ++i) {
      WindowObject& w = window_objects[i];
      w.mouse_x = s.mouse[i].x;
      w.mouse_y = s.mouse[i].y;
      w.outside = s.mouse[i].outside;
      w.far_outside = s.mouse[i].far_outside;
    }
  }

  // Taken whether or not the mouse is read, so that nothing carries over.
  uint8_t moved = mouse_moved.exchange(0);
  int16_t wheel = wheel_delta.exchange(0);
  // With the mouse off, slots 1 to 7 are not stepped at all, so their counters freeze rather than
  // count as released.
  if (mouse_input_enabled) {
    if (focused_window >= 0 && window_objects[focused_window].far_outside) {
      // Far outside, a button already held stays held so that its release
      // is still seen; nothing else of the mouse counts.
      for (int slot : {1, 2, 4, 5, 6, 7})
        if (k.hold[slot] <= 0) k.current[slot] = 0;
    } else if (focused_window >= 0) {
      // The copy of the keys at the start of the next focused frame overwrites these bytes, so one
      // wheel turn reads as down for a single frame.
      if (wheel > 0) k.current[5] = 128;
      if (wheel < 0) k.current[6] = 128;
      k.current[7] = moved;
    }
    for (int slot = 1; slot <= 7; ++slot) input_run_transition(slot);
  }

  if (keyboard_input_enabled) {
    uint8_t any = 0;
    for (uint8_t code : input_key_codes) {
      any |= k.current[code] & 0x80;
      input_run_transition(code);
    }
    // Set only after the scan, as it sums up the keys just read; mouse and joystick slots do not
    // count towards it.
    k.current[0] = any;
    input_run_transition(0);
  }

  if (joystick_polling_enabled) input_poll_joysticks();

  cursor_auto_hide_step();
  cursor_apply_request();

  for (int i = 0; i < 4; ++i)
    if (window_objects[i].handle != 0 && s.minimised[i]) window_objects[i].active = 0;

  app_update_pause();

  // The request holds the window number plus one, so 0 can mean none; the exchange makes sure each
  // request is posted once.
  if (uint8_t r = window_drag_request.exchange(0); r >= 1 && r <= 4) {
    // The host moves the window as if its caption were dragged.
    plat_post_message(window_objects[r - 1].handle, WM_NCLBUTTONDOWN, HTCAPTION, window_drag_position.load());
  }
}

bool input_cursor_screen_position(int32_t* x, int32_t* y) {
  std::lock_guard<std::mutex> g(snapshot_lock);
  if (!snapshot.cursor_known) return false;
  *x = snapshot.cursor_x;
  *y = snapshot.cursor_y;
  return true;
}

void input_poll_joysticks() {
  if (!joystick_present) return;
  KeyInputState& k = key_input_state;
  int n = joystick_count < kMaxJoysticks ? joystick_count : kMaxJoysticks;
  for (int j = 0; j < n; ++j) {
    PlatJoystickState st;
    // A stick that does not answer keeps what it reported before.
    if (plat_joystick_read(j, &st)) joystick_records[j] = st;
    const PlatJoystickState& r = joystick_records[j];
    // Stick 1 starts at 384 + 36 = 420, so its button 3 is slot 420 + 4 + 3 = 427. The last of 16
    // sticks ends at slot 959, inside the table.
    const int base = kJoystickFirstSlot + kJoystickSlotStride * j;
    // An axis at exactly 0x7FFF presses neither direction; there is no dead zone, so one step off
    // centre already counts as down.
    k.current[base + 0] = r.y < 0x7FFF ? 128 : 0;
    k.current[base + 1] = r.y > 0x7FFF ? 128 : 0;
    k.current[base + 2] = r.x < 0x7FFF ? 128 : 0;
    k.current[base + 3] = r.x > 0x7FFF ? 128 : 0;
    for (int b = 0; b < 32; ++b) k.current[base + 4 + b] = (r.buttons >> b) & 1 ? 128 : 0;
    for (int slot = base; slot < base + kJoystickSlotStride; ++slot) input_run_transition(slot);
  }
}

int input_init_joysticks() {
  int n = plat_joystick_capacity();
  if (n <= 0) {
    // A count of zero or less is kept as it is; the polling loop then runs no turn.
    joystick_count = n;
    return 0;
  }
  joystick_count = n < kMaxJoysticks ? n : kMaxJoysticks;
  for (PlatJoystickState& r : joystick_records) r = PlatJoystickState{};
  return 1;
}

void input_reset() {
  // key_transition_ops is not touched, so the installed routines survive a reset.
  key_input_state = KeyInputState{};
  focused_window = -1;
  keyboard_input_enabled = 1;
  mouse_input_enabled = 1;
  joystick_polling_enabled = 0;
  joystick_present = 0;
  joystick_count = 0;
  for (PlatJoystickState& r : joystick_records) r = PlatJoystickState{};
  std::lock_guard<std::mutex> g(snapshot_lock);
  snapshot = InputSnapshot{};
}

int cmd_input_settings() {
  if (args_evaluate(39) != 0) return -1;
  if (int p = args_present(0)) keyboard_input_enabled = static_cast<uint8_t>(command_args.value[p]);
  if (int p = args_present(1)) joystick_polling_enabled = static_cast<uint8_t>(command_args.value[p]);
  if (int p = args_present(2)) {
    int64_t v = command_args.value[p];
    // The cursor is hidden or shown only when the setting really flips, so a script repeating the
    // same value does not disturb it.
    if (mouse_input_enabled && v == 0) {
      cursor_request = 2;
      cursor_visible = 0;
    } else if (!mouse_input_enabled && v == 1) {
      cursor_request = 1;
      cursor_visible = 1;
    }
    mouse_input_enabled = static_cast<uint8_t>(v);
  }
  return 0;
}
