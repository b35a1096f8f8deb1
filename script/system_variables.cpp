/*
 * Serves the scripts' numbered system variables: n selects the variable and i its element. Reads
 * are split by value type into integer, real and text, and writes into integer and text. Values
 * are drawn from engine globals, the key-input state and the frames of the running task, so task
 * variables read as zero or empty outside a task's turn. A read of an unknown number quietly gives
 * zero or empty text, while a write to one raises a message and returns -1.
 */
#include "script/system_variables.h"

#include <cstring>
#include <string>

#include "core/messages.h"
#include "core/object_tree.h"
#include "core/utilities.h"
#include "layers/message_text_state.h"
#include "platform/clock.h"
#include "platform/system_status.h"
#include "platform/text_encoding.h"
#include "screen/screen_geometry.h"
#include "script/engine_config.h"
#include "script/program_files.h"
#include "script/script_task.h"
#include "script/value_arith.h"
#include "shell/dropped_files.h"
#include "shell/engine_settings.h"
#include "shell/frame_tick.h"
#include "shell/key_input.h"
#include "shell/pause_timers.h"
#include "shell/program_entry.h"
#include "shell/startup_state.h"
#include "shell/system_info.h"
#include "shell/window_objects.h"

// These values are loaded and stored below in relaxed order, so each stands alone and none may be
// used to signal that other data is ready.
std::atomic<int64_t> last_menu_command{0};
std::atomic<int32_t> last_key_down{0};
std::atomic<int32_t> last_mouse_button{0};
std::atomic<uint8_t> maximize_request{0};
std::atomic<uint8_t> minimize_request{0};
std::atomic<uint8_t> close_request{0};
std::atomic<uint8_t> caption_double_click{0};
// Maps a key variable's position in its group to a key slot. The groups below use positions 0 to
// 128.
uint8_t key_variable_map[256];

namespace {

constexpr int32_t kMsgNotWritable = 101150;
constexpr int32_t kMsgIndexRange = 107010;
// One byte of the buffer is kept for the terminator.
constexpr size_t kTextMax = kSysvarTextSize - 1;

// The buffer must hold kSysvarTextSize bytes. Longer text is cut without splitting a double-byte
// character.
void put_text(char* buffer, const char* text, size_t length) {
  length = expr_cut_on_character(text, length, kTextMax);
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
}

void put_text(char* buffer, const std::string& text) { put_text(buffer, text.data(), text.size()); }

// A host path as the scripts see it: Shift-JIS with '\' separators.
void put_host_path(char* buffer, const std::string& host_path) {
  std::string text = plat_utf8_to_sjis(host_path);
  // Replacing byte by byte after the conversion is correct because 0x2F is never a trail byte in
  // Shift-JIS.
  for (char& c : text)
    if (c == '/') c = '\\';
  put_text(buffer, text);
}

// ---- key-input slots ----

inline bool valid_slot(int64_t slot) { return slot >= 0 && slot < kKeySlots; }

// Slot of direction or button k of joystick j.
inline int64_t joystick_slot(int64_t j, int64_t k) { return kJoystickFirstSlot + kJoystickSlotStride * j + k; }
// Slot of the joystick button that element i names: button i mod 32 of joystick i / 32.
inline int64_t joystick_button_slot(int64_t i) { return joystick_slot(i / 32, 4 + i % 32); }

// Slots out of range read as 0, including the -1 that key_group_slot returns.
int64_t hold_of(int64_t slot) { return valid_slot(slot) ? key_input_state.hold[slot] : 0; }
int64_t press_of(int64_t slot) { return valid_slot(slot) ? key_input_state.press[slot] : 0; }

// Key slot behind the hold (137..270), press (271..404) and slot-number
// (405..537) variables; -1 for numbers outside those groups. The three
// groups name the same slots: key variables, four joystick directions, the
// joystick buttons.
int64_t key_group_slot(int32_t n, int64_t i, int32_t first, int32_t key_count) {
  // The caller guarantees n >= first. In the hold group (first 137, 129 keys) 137..265 are keys,
  // 266..269 the directions of joystick i, and 270 the buttons. There element 37 means joystick 1,
  // button 5, since 37 / 32 = 1 and 37 % 32 = 5.
  int32_t k = n - first;
  if (k < key_count) return key_variable_map[k];
  k -= key_count;
  if (k < 4) return joystick_slot(i, k);
  if (k == 4) return joystick_button_slot(i);
  return -1;
}

// ---- the running task's context ----

// The current task's call frame: the parameters the running code received
// and the results of the last return to it. Null outside a task's turn.
const CallFrame* current_call_frame() {
  if (current_task == nullptr) return nullptr;
  // Reads the slot directly rather than through vm_call_frame, so a read never allocates a frame;
  // callers test for null.
  return current_task->call_frames[current_task->call_depth].get();
}

// Entries 0..count of a frame's values exist (entry 0 is never filled);
// above the count, or past the 16 a frame holds, a value reads as absent.
inline bool frame_entry(int64_t i, uint8_t count) { return i >= 0 && i <= count && i < kTaskParams; }

int64_t call_int(int64_t i, bool results) {
  const CallFrame* f = current_call_frame();
  // The count and the array must be picked by the same flag, because one frame holds both
  // parameters and results.
  if (f == nullptr || !frame_entry(i, results ? f->result_count : f->param_count)) return 0;
  return results ? f->int_results[i] : f->int_params[i];
}

double call_real(int64_t i, bool results) {
  const CallFrame* f = current_call_frame();
  if (f == nullptr || !frame_entry(i, results ? f->result_count : f->param_count)) return 0.0;
  return results ? f->real_results[i] : f->real_params[i];
}

void call_text(int64_t i, bool results, char* buffer) {
  const CallFrame* f = current_call_frame();
  // Returns without touching the buffer, which var_sysvar_string has already made empty.
  if (f == nullptr || !frame_entry(i, results ? f->result_count : f->param_count)) return;
  put_text(buffer, results ? f->text_results[i] : f->text_params[i]);
}

// Element 0: the count; element i: 1 when value i was given.
int64_t call_given(int64_t i, bool results) {
  const CallFrame* f = current_call_frame();
  if (f == nullptr) return 0;
  uint8_t count = results ? f->result_count : f->param_count;
  // Element 0 is the count itself, so it is answered before the range test that rejects 0.
  if (i == 0) return count;
  if (i < 1 || i > count || i >= kTaskParams) return 0;
  return (results ? f->result_given[i] : f->param_given[i]) ? 1 : 0;
}

// The task's own parameters 1..16.
inline bool task_entry(int64_t i) { return current_task != nullptr && i >= 0 && i < kTaskParams; }

int64_t innermost_loop_counter() {
  const ScriptTask* t = current_task;
  // With loop_depth loops open the innermost uses frame loop_depth - 1, so a single loop uses
  // frame 0. Counters start at 1, which lets 0 mean that no loop is open.
  if (t == nullptr || t->loop_depth == 0) return 0;
  const LoopFrame* f = t->loop_frames[t->loop_depth - 1].get();
  return f != nullptr ? f->counter : 0;
}

// ---- clock, dates and timers ----

int64_t time_part(const PlatLocalTime& t, int64_t part) {
  switch (part) {
    case 0: return t.year;
    case 1: return t.month;
    case 2: return t.day;
    case 3: return t.day_of_week;
    case 4: return t.hour;
    case 5: return t.minute;
    case 6: return t.second;
    case 7: return t.milliseconds;
    default: return 0;
  }
}

int64_t timer_elapsed(int64_t timer) {
  if (timer < 1 || timer > kScriptTimers) return 0;
  // A running timer is measured up to now, a stopped one up to the moment it was stopped.
  uint32_t end = script_timer_running[timer] ? plat_time_ms() : static_cast<uint32_t>(script_timer_stop_time[timer]);
  // Unsigned 32-bit subtraction stays right when the millisecond clock wraps: a base of 0xFFFFFFF0
  // and an end of 0x10 give 32.
  return static_cast<uint32_t>(end - script_timer_base[timer]);
}

int32_t window_mouse_x(int w) { return window_objects[w].mouse_x; }
int32_t window_mouse_y(int w) { return window_objects[w].mouse_y; }

// Copies a script text into a fixed engine field, cut on a character
// boundary to the field's size less its terminator.
void store_folder(char* field, size_t field_size, const char* text, size_t length) {
  // The field size must be at least 1, since one byte is taken off for the terminator.
  length = expr_cut_on_character(text, length, field_size - 1);
  std::memcpy(field, text, length);
  field[length] = '\0';
}

}  // namespace

int64_t var_sysvar_int(int32_t n, int64_t i) {
  switch (n) {
    case 0: {
      if (i < 0 || i > 15) return 0;
      // Elements 8..15 repeat the eight parts for the start time, so element 9 is the month in
      // which the engine started.
      if (i >= 8) return time_part(start_time, i - 8);
      PlatLocalTime now;
      plat_local_time(&now);
      return time_part(now, i);
    }
    // Element 0 is the clock itself, and other elements are script timers; variable 101 is a short
    // form for timer 1.
    case 1: return i == 0 ? static_cast<int64_t>(plat_time_ms()) : timer_elapsed(i);
    case 101: return timer_elapsed(1);
    case 99: return static_cast<int64_t>(frame_counter);
    case 100: return static_cast<int64_t>(pass_counter);
    case 2: return os_code;
    case 3: return directx_version;
    case 4: return sound_enabled ? 1 : 0;
    case 5:
    case 6:
    case 7: {
      PlatMemoryStatus status;
      plat_memory_status(&status);
      if (n == 5) return static_cast<int64_t>(status.total_physical);
      if (n == 6) return status.memory_load;
      return static_cast<int64_t>(status.available_physical);
    }
    case 9: return work_folder_not_writable;
    case 11: return debug_mode;
    case 13: return argument_count;
    case 15: {
      // The count is read under the same lock that guards the list of names.
      std::lock_guard<std::mutex> g(dropped_files_lock);
      return dropped_file_count;
    }
    case 49: return 999;
    case 98: return 490;
    case 102: return save_folder_mode;
    case 104: return desktop_bits;
    case 105: return monitor_width;
    case 106: return monitor_height;
    case 111: return centred_startup_window;
    case 114: return program_second_count;
    case 116: return task_tree_root != nullptr ? task_tree_root->child_count : 0;

    case 48: return innermost_loop_counter();
    case 50: return call_int(i, false);
    case 53: return call_given(i, false);
    case 54: return call_int(i, true);
    case 57: return call_given(i, true);
    // These are the parameters stored in the task itself, unlike variable 50, which reads those of
    // the current call.
    case 58: return task_entry(i) ? current_task->int_params[i] : 0;

    case 107: return maximize_request.load(std::memory_order_relaxed);
    case 108: return minimize_request.load(std::memory_order_relaxed);
    case 109: return close_request.load(std::memory_order_relaxed);
    case 110: return caption_double_click.load(std::memory_order_relaxed);
    case 122: return last_menu_command.load(std::memory_order_relaxed);
    case 123:
    case 124: return window_mouse_x(0);
    case 125:
    case 126:
    // Variables 123 and 124 both give window 0, so 125..127 give windows 1..3. The y group from
    // 128 on is laid out the same way.
    case 127: return window_mouse_x(n - 124);
    case 128:
    case 129: return window_mouse_y(0);
    case 130:
    case 131:
    case 132: return window_mouse_y(n - 129);
    // Here the element is the slot number itself. Slot 0 always reads as 0.
    case 134: return i > 0 ? hold_of(i) : 0;
    case 135: return last_key_down.load(std::memory_order_relaxed);
    case 136: return last_mouse_button.load(std::memory_order_relaxed);
    default: break;
  }
  // Hold counters 137..270, press counters 271..404 (399 reads 0), slot
  // numbers 405..537.
  if (n >= 137 && n <= 270) return hold_of(key_group_slot(n, i, 137, 129));
  if (n >= 271 && n <= 404) {
    // 399 would be key variable 128, which can be written but reads as 0.
    if (n == 399) return 0;
    // Shifting by one closes the gap left by 399: 400 becomes 399, and 399 - 271 = 128 is the
    // first joystick direction. 404 becomes 403 and so reaches the buttons.
    int32_t m = n >= 400 ? n - 1 : n;  // 400..404 follow the 128 key variables
    return press_of(key_group_slot(m, i, 271, 128));
  }
  // Returns the slot number rather than a counter, so a script can use it as the element of
  // variable 134.
  if (n >= 405 && n <= 537) return key_group_slot(n, i, 405, 128);
  return 0;
}

double var_sysvar_real(int32_t n, int64_t i) {
  switch (n) {
    case 10: return 3.141592653589793;
    case 51: return call_real(i, false);
    case 55: return call_real(i, true);
    case 59: return task_entry(i) ? current_task->real_params[i] : 0.0;
    default: return 0.0;
  }
}

void var_sysvar_string(int32_t n, int64_t i, char* buffer) {
  // Emptied first, so each path that returns early still leaves a terminated text.
  buffer[0] = '\0';
  switch (n) {
    case 12:
      if (i == 0) {
        put_host_path(buffer, program_path);
      } else if (i >= 1 && i <= kMaxArguments) {
        put_text(buffer, arguments[i]);
      }
      return;
    case 14: {
      // Reads never go beyond the list the engine holds, whatever count a
      // script wrote.
      std::string name;
      // The name is copied while the lock is held, and the message is raised only after it is
      // released. An index below the count but without a stored name gives empty text and no
      // message.
      bool in_range = false;
      {
        std::lock_guard<std::mutex> g(dropped_files_lock);
        in_range = i >= 0 && i < dropped_file_count;
        if (in_range && static_cast<size_t>(i) < dropped_files.size()) name = dropped_files[static_cast<size_t>(i)];
      }
      if (!in_range) {
        msg_raise_at(kMsgIndexRange, 1);
        return;
      }
      put_text(buffer, name);
      return;
    }
    case 52: call_text(i, false, buffer); return;
    case 56: call_text(i, true, buffer); return;
    case 60:
      if (task_entry(i)) put_text(buffer, current_task->text_params[i]);
      return;
    case 93: put_host_path(buffer, program_folder); return;
    case 94: put_host_path(buffer, work_folder); return;
    case 95: put_host_path(buffer, save_path); return;
    case 96: put_host_path(buffer, appdata_folder); return;
    case 97: put_host_path(buffer, documents_folder); return;
    case 112:
      // The message holds up to 8192 bytes; a text value holds 4095.
      if (message_text_state != nullptr) {
        const MessageTextState& m = *message_text_state;
        // The search for the terminator is bounded by the field, so it cannot run past it.
        size_t length = strnlen(m.text, kMessageTextSize);
        put_text(buffer, m.text, length);
      }
      return;
    case 113:
      if (message_text_state != nullptr) {
        const MessageTextState& m = *message_text_state;
        int32_t count = m.item_count;
        // The count is brought into 0..kMessageTextSize before it is used as a length, since a
        // negative value would turn into a huge size_t.
        if (count < 0) count = 0;
        if (count > kMessageTextSize) count = kMessageTextSize;
        size_t length = strnlen(reinterpret_cast<const char*>(m.codes), static_cast<size_t>(count));
        // The codes are cut at a plain byte count, not on a character boundary as the message text
        // is.
        if (length > kTextMax) length = kTextMax;
        std::memcpy(buffer, m.codes, length);
        buffer[length] = '\0';
      }
      return;
    case 115:
      if (current_task_node != nullptr && current_task_node->name != nullptr)
        put_text(buffer, current_task_node->name, std::strlen(current_task_node->name));
      return;
    case 117:
      // Only the low byte counts: 321 is 0x141 and gives "A". Elements whose low byte is 0 give
      // empty text.
      buffer[0] = static_cast<char>(i & 0xFF);
      buffer[1] = '\0';
      return;
    case 118: put_text(buffer, layer_folder, strnlen(layer_folder, object_folder_size)); return;
    case 119: put_text(buffer, sound_folder, strnlen(sound_folder, object_folder_size)); return;
    case 120: put_text(buffer, task_folder, strnlen(task_folder, object_folder_size)); return;
    case 121: put_text(buffer, menu_folder, strnlen(menu_folder, object_folder_size)); return;
    default: return;
  }
}

void var_set_input_state(int32_t slot, int64_t value) {
  if (!valid_slot(slot)) return;
  // The sign of a hold counter must agree with the slot's transition value. With a nonzero
  // transition, 5 is stored as 5 and -5 as 0; with a zero transition, 5 becomes 0 and -5 stays.
  if (key_input_state.transition[slot] != 0) {
    key_input_state.hold[slot] = value > 0 ? value : 0;
  } else {
    key_input_state.hold[slot] = value < 0 ? value : 0;
  }
}

int var_sysvar_write_int(int32_t n, int64_t i, int64_t value) {
  switch (n) {
    case 15: {
      // The count never exceeds the names the engine holds.
      int64_t count = static_cast<int32_t>(value);
      if (count < 0) count = 0;
      std::lock_guard<std::mutex> g(dropped_files_lock);
      // With three names held, writing 10 stores 3. The size is compared under the lock so that
      // the list cannot change between the test and the store.
      if (count > static_cast<int64_t>(dropped_files.size())) count = static_cast<int64_t>(dropped_files.size());
      dropped_file_count = static_cast<int32_t>(count);
      return 0;
    }
    // The four request flags keep only the low byte of the value, so writing 256 stores 0.
    case 107: maximize_request.store(static_cast<uint8_t>(value), std::memory_order_relaxed); return 0;
    case 108: minimize_request.store(static_cast<uint8_t>(value), std::memory_order_relaxed); return 0;
    case 109: close_request.store(static_cast<uint8_t>(value), std::memory_order_relaxed); return 0;
    case 110: caption_double_click.store(static_cast<uint8_t>(value), std::memory_order_relaxed); return 0;
    case 122: last_menu_command.store(value, std::memory_order_relaxed); return 0;
    case 135: last_key_down.store(static_cast<int32_t>(value), std::memory_order_relaxed); return 0;
    case 136: last_mouse_button.store(static_cast<int32_t>(value), std::memory_order_relaxed); return 0;
    case 134:
      // A positive element past the last slot is ignored and still counts as success. Element 0 or
      // below leaves the switch and ends in the not-writable message.
      if (i > 0) {
        if (valid_slot(i)) var_set_input_state(static_cast<int32_t>(i), value);
        return 0;
      }
      break;
    default:
      if (n >= 137 && n <= 270) {
        int64_t slot = key_group_slot(n, i, 137, 129);
        // Hold counters are written through var_set_input_state so that the sign rule applies to
        // them as well.
        if (valid_slot(slot)) var_set_input_state(static_cast<int32_t>(slot), value);
        return 0;
      }
      if (n >= 271 && n <= 404) {
        // 271..399 are the 129 key variables (399 is key variable 128),
        // 400..404 the joysticks.
        int64_t slot = key_group_slot(n, i, 271, 129);
        // Press counters are stored as given, with no sign rule. With 129 key variables no shift
        // is needed here: 400 - 271 = 129 is already the first joystick direction.
        if (valid_slot(slot)) key_input_state.press[slot] = value;
        return 0;
      }
      break;
  }
  // Reached only through the breaks above; each accepted write has already returned 0.
  msg_raise_at(kMsgNotWritable, 1);
  return -1;
}

int var_sysvar_write_string(int32_t n, int64_t, const char* text, size_t length) {
  // Null counts as empty text, so the length passed along with it is not used.
  if (text == nullptr) length = 0;
  switch (n) {
    // Of the four folder variables only 118 and 121 can be written; 119 and 120 end in the message
    // below.
    case 118: store_folder(layer_folder, object_folder_size, text, length); return 0;
    case 121: store_folder(menu_folder, object_folder_size, text, length); return 0;
    case 112:
      // Without a message text state the write is dropped, yet it still reports success.
      if (message_text_state != nullptr) {
        MessageTextState& m = *message_text_state;
        store_folder(m.text, kMessageTextSize, text, length);
        // The length is measured again because the stored text may be shorter than the argument,
        // either cut to the field or ended early by a zero byte inside it.
        m.text_length = static_cast<int32_t>(strnlen(m.text, kMessageTextSize));
      }
      return 0;
    case 113:
      if (message_text_state != nullptr) {
        MessageTextState& m = *message_text_state;
        // At most kMessageTextSize - 1 bytes are taken, which leaves room for the closing zero.
        size_t count = length < static_cast<size_t>(kMessageTextSize - 1) ? length : kMessageTextSize - 1;
        std::memcpy(m.codes, text, count);
        m.codes[count] = 0;
        // Counts every byte copied, including zero bytes, whereas reading variable 113 stops at
        // the first zero.
        m.item_count = static_cast<int32_t>(count);
      }
      return 0;
    default: msg_raise_at(kMsgNotWritable, 1); return -1;
  }
}
