#include "layers/message_text_state.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/messages.h"
#include "core/object_tree.h"
#include "core/utilities.h"
#include "layers/fonts.h"
#include "layers/layer_record.h"
#include "layers/layer_tree.h"
#include "layers/message_text_output.h"
#include "script/command_args.h"
#include "script/expression_eval.h"
#include "script/program_files.h"
#include "script/script_task.h"
#include "script/value_arith.h"
#include "script/variables.h"

MessageTextState* message_text_state = nullptr;
int32_t text_advance_keys[4];
int32_t text_skip_keys[4];

namespace {

constexpr uint8_t kCodeTextEnd = 68;
constexpr uint8_t kCodeTextSettings = 85;
constexpr uint8_t kCodeTextQuery = 86;
constexpr uint8_t kCodeTextAppend = 95;
constexpr uint8_t kCodePrintValue = 99;
constexpr int32_t kMsgTextFull = 102000;
constexpr int32_t kMsgPrintTooLong = 102030;
constexpr int32_t kMsgNoLayer = 101250;
constexpr int kTextEndCodes = 4;  // 'C', 'R', 'P', 'E'
constexpr int32_t kLongestPrint = 1024;

// Room for `n` more items, the codes of a text end and the zero code behind
// the last item.
bool items_fit(const MessageTextState& m, int64_t n) {
  return m.item_count >= 0 && int64_t{m.item_count} + n + kTextEndCodes < kMessageTextSize;
}

int16_t saturated16(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

const char* text_of(int id) {
  const int p = args_present(id);
  return p && command_args.text[p] ? command_args.text[p] : "";
}

// The length of a raw argument's expression that lies inside the running
// script's expression section (0 when it does not).
uint32_t raw_length(int p) {
  const ScriptTask* t = current_task;
  const uint64_t end = uint64_t{command_args.expr_offset[p]} + command_args.expr_length[p];
  return t != nullptr && end <= t->expression_size ? command_args.expr_length[p] : 0;
}

// A control code behind the last item; new line and new page take the
// current width and height. The caller has made sure it fits.
void put_code(MessageTextState& m, uint8_t code) {
  const int32_t i = m.item_count;
  if (code == 'R' || code == 'r' || code == 'P' || code == 'p') {
    m.item_widths[i] = saturated16(m.char_width);
    m.item_heights[i] = saturated16(m.char_height);
  }
  m.codes[i] = code;
  m.item_count = i + 1;
}

// Appends the characters of `text` with their delays: the whole delay for a
// double-byte, half for a single-byte one. A lead byte without a trail byte
// is a single-byte item, so the items stay in step with the text. The
// caller has made sure they fit.
void append_characters(MessageTextState& m, const char* text, size_t length) {
  for (size_t i = 0; i < length;) {
    const size_t n = sjis_char_length(text + i, text + length);
    if (n == 0) break;
    text_append_char(n == 2 ? '2' : '1', n == 2 ? m.char_delay : m.char_delay / 2);
    i += n;
  }
}

size_t count_characters(const char* text, size_t length) {
  size_t count = 0;
  for (size_t i = 0; i < length; ++count) {
    const size_t n = sjis_char_length(text + i, text + length);
    if (n == 0) break;
    i += n;
  }
  return count;
}

// Id 0 of the settings: the layer is found first, so a path that names no
// layer leaves the old text layer and its mark as they were.
int set_text_layer(MessageTextState& m, const char* path_text) {
  char path[object_path_limit + 1];
  const int32_t kind = obj_normalize_path(path, sizeof path, path_text, layer_folder, 0);
  if (kind < 0) return -1;
  ObjectNode* node = obj_find_path(layer_tree_root, path, kind == 1 ? 1 : 0);
  LayerRecord* r = layer_record_of(node);
  if (r == nullptr) {
    msg_raise_at_fmt(kMsgNoLayer, 1, {vm_command_name(kCodeTextSettings), path});
    return -1;
  }
  if (LayerRecord* old = layer_record_of(m.text_layer)) old->text_layer_mark = 0;
  m.text_layer = node;
  r->text_layer_mark = 1;
  return 0;
}

// A key number as the output reads it: anything outside 1..1023 (0 is how a
// script turns a key off) becomes the slot that is never down.
int32_t key_number(int64_t v) { return v >= 1 && v < kNoKey ? static_cast<int32_t>(v) : kNoKey; }

bool value_is_one(int id) {
  const int p = args_present(id);
  return p && command_args.value[p] == 1;
}

}  // namespace

int text_state_create() {
  delete message_text_state;
  message_text_state = new (std::nothrow) MessageTextState{};
  if (message_text_state == nullptr) return 1;
  MessageTextState& m = *message_text_state;
  m.end_new_line = m.end_new_page = m.end_click_wait = 1;
  m.mode = 1;
  m.char_width = m.char_height = 20;
  m.colour = 0xFFFFFF;
  m.second_colour = -1;
  m.gradient = 1;
  m.smoothing = 1;
  const int32_t advance[4] = {1, 13, kNoKey, kNoKey};
  const int32_t skip[4] = {17, kNoKey, kNoKey, kNoKey};
  std::copy(advance, advance + 4, text_advance_keys);
  std::copy(skip, skip + 4, text_skip_keys);
  text_skip_flag = 0;
  // The first clear runs in full, so the output starts its character clock
  // at its first pass rather than typing the first block without delays.
  m.complete = 1;
  text_state_clear();
  return 0;
}

void text_state_clear() {
  MessageTextState* m = message_text_state;
  if (m == nullptr || m->complete == 0) return;
  m->complete = 0;
  m->text_length = m->item_count = m->text_position = m->code_index = 0;
  m->restart_clock = 1;
  // An emptied record holds no click wait: a flag left from a block emptied
  // while it waited would make the next advance key skip one of the next
  // block's characters.
  m->waiting_for_click = 0;
  text_rest_dropped = 0;
  std::memset(m->text, 0, sizeof m->text);
  std::memset(m->codes, 0, sizeof m->codes);
  std::memset(m->item_widths, 0, sizeof m->item_widths);
  std::memset(m->item_heights, 0, sizeof m->item_heights);
  std::memset(m->item_delays, 0, sizeof m->item_delays);
  std::memset(m->item_colours, 0, sizeof m->item_colours);
  std::memset(m->item_second_colours, 0, sizeof m->item_second_colours);
  std::memset(m->item_gradients, 0, sizeof m->item_gradients);
  std::memset(m->item_orientations, 0, sizeof m->item_orientations);
  std::memset(m->item_bolds, 0, sizeof m->item_bolds);
}

void text_forget_layer(ObjectNode* node) {
  MessageTextState* m = message_text_state;
  // Only the text layer itself is forgotten: a record shared with another
  // node keeps its mark while that node, the text layer, lives on.
  if (m == nullptr || node == nullptr || m->text_layer != node) return;
  m->text_layer = nullptr;
  if (LayerRecord* r = layer_record_of(node)) r->text_layer_mark = 0;
}

int text_append_char(uint8_t code, int32_t delay) {
  MessageTextState& m = *message_text_state;
  if (!items_fit(m, 1)) {
    msg_raise_at(kMsgTextFull, 1);
    return -1;
  }
  const int32_t i = m.item_count;
  m.item_colours[i] = m.colour;
  m.item_second_colours[i] = m.second_colour;
  m.item_gradients[i] = m.gradient;
  m.item_orientations[i] = m.orientation;
  m.item_widths[i] = saturated16(m.char_width);
  m.item_heights[i] = saturated16(m.char_height);
  m.item_bolds[i] = m.bold;
  m.codes[i] = code;
  // Delays are 16-bit: a longer or negative one is kept within 0..32767
  // rather than wrapping into a delay that never passes.
  m.item_delays[i] = static_cast<int16_t>(std::clamp(delay, 0, 32767));
  m.item_count = i + 1;
  return 0;
}

int text_append_code(uint8_t code) {
  MessageTextState& m = *message_text_state;
  if (!items_fit(m, 1)) {
    msg_raise_at(kMsgTextFull, 1);
    return -1;
  }
  put_code(m, code);
  return 0;
}

int cmd_text_append() {
  if (args_evaluate(kCodeTextAppend) != 0) return -1;
  MessageTextState* mp = message_text_state;
  if (mp == nullptr) return 0;
  MessageTextState& m = *mp;
  const char* literal = text_of(0);
  const size_t length = std::strlen(literal);
  if (m.text_length < 0 || int64_t{m.text_length} + static_cast<int64_t>(length) >= kMessageTextSize - 1 ||
      !items_fit(m, static_cast<int64_t>(count_characters(literal, length)))) {
    msg_raise_at(kMsgTextFull, 1);
    return -1;
  }
  std::memcpy(m.text + m.text_length, literal, length);
  m.text_length += static_cast<int32_t>(length);
  m.text[m.text_length] = 0;
  append_characters(m, literal, length);
  m.codes[m.item_count] = 0;
  return 0;
}

int cmd_text_print_value() {
  if (args_evaluate(kCodePrintValue) != 0) return -1;
  MessageTextState* mp = message_text_state;
  if (mp == nullptr) return 0;
  MessageTextState& m = *mp;
  const int p = args_present(0);
  const uint8_t type = p ? command_args.value_type[p] : uint8_t{kExprModeInt};
  const uint8_t* code = p ? command_args.expr[p] : nullptr;
  const uint32_t code_length = p ? raw_length(p) : 0;
  char buffer[kExprTextSize > kExprRealTextSize ? kExprTextSize : kExprRealTextSize] = {};
  size_t length = 0;
  if (type == kExprModeReal) {
    length = expr_format_real(buffer, expr_real_entries[type](code, code_length));
  } else if (type == kExprModeTextInt || type == kExprModeTextReal) {
    const int32_t n = expr_string_entries[type](buffer, code, code_length);
    length = static_cast<size_t>(std::clamp<int32_t>(n, 0, kExprTextMax));
  } else {
    length = expr_format_int(buffer, expr_int_entries[type](code, code_length));
  }
  if (m.text_length < 0 || int64_t{m.text_length} + static_cast<int64_t>(length) > kMessageTextSize - 3) {
    msg_raise_at(kMsgTextFull, 1);
    return -1;
  }
  if (length > static_cast<size_t>(kLongestPrint)) {
    msg_raise_at(kMsgPrintTooLong, 1);
    return -1;
  }
  if (!items_fit(m, static_cast<int64_t>(count_characters(buffer, length)))) {
    msg_raise_at(kMsgTextFull, 1);
    return -1;
  }
  for (size_t i = 0; i < length;) {
    const size_t n = sjis_char_length(buffer + i, buffer + length);
    if (n == 0) break;
    if (n == 2) {
      m.text[m.text_length++] = buffer[i];
      m.text[m.text_length++] = buffer[i + 1];
      text_append_char('2', m.char_delay);
    } else {
      const unsigned char c = static_cast<unsigned char>(buffer[i]);
      m.text[m.text_length++] = c >= 32 && c <= 126 ? static_cast<char>(c) : ' ';
      text_append_char('1', m.char_delay / 2);
    }
    i += n;
  }
  m.text[m.text_length] = 0;
  m.codes[m.item_count] = 0;
  return 0;
}

int cmd_text_end() {
  if (args_evaluate(kCodeTextEnd) != 0) return -1;
  MessageTextState* mp = message_text_state;
  ScriptTask* t = current_task;
  if (mp == nullptr || t == nullptr) return 0;
  MessageTextState& m = *mp;
  // The first argument record keeps two values in its length and offset.
  if (command_args.count >= 1) {
    t->text_position_values[0] = static_cast<int32_t>(command_args.expr_length[1]);
    t->text_position_values[1] = static_cast<int32_t>(command_args.expr_offset[1]);
  }
  uint8_t codes[kTextEndCodes];
  int n = 0;
  if (m.mode != 0) {
    if (m.end_click_wait) codes[n++] = 'C';
    if (m.end_new_line) codes[n++] = 'R';
    if (m.end_new_page) codes[n++] = 'P';
  }
  codes[n++] = 'E';
  if (m.item_count < 0 || m.item_count + n >= kMessageTextSize) {
    msg_raise_at(kMsgTextFull, 1);
    return -1;
  }
  for (int k = 0; k < n; ++k) put_code(m, codes[k]);
  // Every mode but 1 discards the block at the output, so it is complete.
  if (m.mode != 1) m.complete = 1;
  t->waiting_for_text = 1;
  return -1;
}

int cmd_text_settings() {
  if (args_evaluate(kCodeTextSettings) != 0) return -1;
  MessageTextState* mp = message_text_state;
  if (mp == nullptr) return 0;
  MessageTextState& m = *mp;
  if (args_present(0) && set_text_layer(m, text_of(0)) != 0) return -1;
  if (const int p = args_present(1)) m.mode = static_cast<uint8_t>(command_args.value[p]);
  for (int k = 0; k < 4; ++k) {
    if (const int p = args_present(2 + k)) text_advance_keys[k] = key_number(command_args.value[p]);
    if (const int p = args_present(6 + k)) text_skip_keys[k] = key_number(command_args.value[p]);
  }
  if (const int p = args_present(10))
    m.char_delay = static_cast<int32_t>(std::clamp<int64_t>(command_args.value[p], INT32_MIN, INT32_MAX));
  if (value_is_one(15)) {
    if (text_append_code('C') != 0) return -1;
    if (m.mode != 0) return -1;
  }
  const std::pair<int, uint8_t> codes[] = {{11, 'R'}, {12, 'P'}, {13, 'r'}, {14, 'p'}};
  for (const auto& [id, code] : codes)
    if (value_is_one(id) && text_append_code(code) != 0) return -1;
  if (value_is_one(16)) {
    m.complete = 1;
    text_state_clear();
  }
  int32_t* const flags[] = {&m.end_new_line, &m.end_new_page, &m.end_click_wait};
  for (int k = 0; k < 3; ++k)
    if (const int p = args_present(17 + k)) *flags[k] = static_cast<int32_t>(command_args.value[p]);
  return 0;
}

int cmd_text_settings_query() {
  if (args_evaluate(kCodeTextQuery) != 0) return -1;
  const MessageTextState* m = message_text_state;
  const int out = args_present(8);
  if (m == nullptr || out == 0) return 0;
  const int64_t values[] = {m->mode,         m->pen_x,        m->pen_y,         m->waiting_for_click,
                            m->end_new_line, m->end_new_page, m->end_click_wait};
  for (int id = 1; id <= 7; ++id)
    if (args_present(id)) {
      var_set_int(command_args.var_number[out], static_cast<int32_t>(command_args.var_element[out]), values[id - 1]);
      break;
    }
  return 0;
}

void text_bind_handlers() {
  qbn_bind_handler(25, cmd_text_style);
  qbn_bind_handler(26, cmd_text_style_query);
  qbn_bind_handler(kCodeTextEnd, cmd_text_end);
  qbn_bind_handler(kCodeTextSettings, cmd_text_settings);
  qbn_bind_handler(kCodeTextQuery, cmd_text_settings_query);
  qbn_bind_handler(kCodeTextAppend, cmd_text_append);
  qbn_bind_handler(kCodePrintValue, cmd_text_print_value);
}
