// The engine-wide record of the message text being typed out, and the five
// script commands that fill and query it.
//
// A game's message window is a layer (the text layer). Scripts append text
// and control codes to the record; each item carries the attributes that
// were current when it was appended (the record's copy of text style slot
// 0, see fonts.h); the end of a text block makes the task wait until the
// output (message_text_output.h) has typed every item out.
//
// Item codes: '1' a single-byte and '2' a double-byte character (taking
// their bytes from the text at the text position), 'C' click wait, 'E' end
// of a block, 'R'/'r' new line, 'P'/'p' new page.
//
// Items are bounded like the text: every append leaves room for the four
// codes a text end appends and the zero code behind the last item, and is
// refused with message 102000 otherwise, so no index ever leaves the arrays.
//
// Used on the thread that runs the interpreter pass; no lock.
#pragma once
#include <cstdint>

struct ObjectNode;

constexpr int kMessageTextSize = 8192;  // bytes of the text, entries of each item array
constexpr int32_t kNoKey = 1023;        // a key slot that is never pressed or held

struct MessageTextState {
  ObjectNode* text_layer;  // the layer text is drawn into; null: none
  int32_t char_delay;      // ms before a double-byte character; a single-byte one waits half
  int32_t end_new_line;    // text end appends 'R'
  int32_t end_new_page;    // text end appends 'P'
  int32_t end_click_wait;  // text end appends 'C'
  int32_t pen_x, pen_y;    // where the next character goes, in the text layer's pixels
  uint8_t mode;            // 1: shown and waited for; 0: each block is discarded at its end
  // The current attributes (mirrored from text style slot 0).
  int32_t char_width, char_height;
  int32_t colour, second_colour;  // 0xRRGGBB; second -1: same as colour
  uint8_t gradient, orientation, bold, blend_over, smoothing;
  uint8_t waiting_for_click;        // a click wait is reached; an advance key clears it
  uint8_t complete;                 // the block is finished; the next clear empties the record
  uint8_t restart_clock;            // the output restarts its character clock at its next pass
  char text[kMessageTextSize];      // Shift-JIS text bytes, zero-terminated
  uint8_t codes[kMessageTextSize];  // one code per item
  int16_t item_widths[kMessageTextSize];
  int16_t item_heights[kMessageTextSize];
  int16_t item_delays[kMessageTextSize];  // ms before the item is output
  int32_t item_colours[kMessageTextSize];
  int32_t item_second_colours[kMessageTextSize];
  uint8_t item_gradients[kMessageTextSize];
  uint8_t item_orientations[kMessageTextSize];
  uint8_t item_bolds[kMessageTextSize];
  int32_t text_length;    // bytes used in text
  int32_t item_count;     // items used in codes and the item arrays
  int32_t text_position;  // byte index of the next character to draw
  int32_t code_index;     // index of the next item to output
};

// Allocated at start-up; null before.
extern MessageTextState* message_text_state;

// Key slots of KeyInputState: four advance keys (defaults 1, 13, none,
// none) and four skip keys (17, none, none, none).
extern int32_t text_advance_keys[4];
extern int32_t text_skip_keys[4];

// Allocates the record (a record made before is freed first), sets its
// defaults and the text keys, and clears it (start-up): 0, or 1 when the
// allocation fails.
int text_state_create();
// Empties the record when its block is complete: counters to 0, the arrays
// zeroed, no click wait, the clock restarted. Nothing otherwise.
void text_state_clear();
// A layer node is being freed: when it is the text layer, the record forgets
// it and its record's text-layer mark is cleared (a record shared with other
// nodes marks nothing once the text layer is gone).
void text_forget_layer(ObjectNode* node);

// Item appends: a character item with the current attributes and `delay`
// (kept within 0..32767), and a control code (new line and new page codes
// take the current width and height). 0, or -1 after message 102000 when
// the item does not fit with room left for a text end.
int text_append_char(uint8_t code, int32_t delay);
int text_append_code(uint8_t code);

// Script commands: text append (95), value print (99), text end (68), text
// settings (85) and the settings query (86). 0 to go on, -1 to end the
// task's turn (after a message, or to wait).
int cmd_text_append();
int cmd_text_print_value();
int cmd_text_end();
int cmd_text_settings();
int cmd_text_settings_query();

// Binds the seven message text and text style commands into the command
// handler table.
void text_bind_handlers();
