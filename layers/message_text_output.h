// Message text output: the items of MessageTextState typed into the text
// layer one due character at a time, with per-character delays, click
// waits, advance and skip keys, Japanese line breaking and glyph stamping
// with colour gradients.
//
// The interpreter pass calls text_service_task for every task; a task whose
// waiting-for-text flag is set stays blocked until the output has consumed
// every item of its block. Keys are read from KeyInputState: a key is
// pressed in the frame its hold count is exactly 1 and held while it is
// above 0; slot 1023 is never either.
//
// Line breaking keeps small kana and closing punctuation ("ぁぃぅぇぉゃゅょっ
// ァィゥェォャュョッ。、」』）") from the start of a line (they may hang in the
// last cell, which ordinary characters leave free), keeps "「『（" from its
// end and "！？" together. Text that does not fit above the layer's bottom
// drops the rest of the message.
//
// Stamping: a glyph cell is w x h pixels at the pen, laid into the layer
// upright (orientation 0), turned a quarter clockwise (1), a half turn (2)
// or a quarter counter-clockwise (3; any other orientation draws upright);
// a cell whose turned footprint crosses the layer's edge is not drawn. Each
// pixel's colour comes from a bilinear gradient between the cell's four
// corner colours; with smoothing its alpha is the grey level of its 4 x 4
// block of the glyph image (replacing the layer pixel, or blended over it),
// without smoothing ink is opaque and the rest of the cell opaque black (or
// untouched, when blending over).
//
// Runs on the thread of the interpreter pass; it writes the text layer's
// pixels directly and marks the layer for composition.
#pragma once
#include <cstdint>

struct ObjectNode;
struct ScriptTask;

// While set, characters are due at once; cleared at a click wait and when
// the output has consumed every item.
extern int32_t text_skip_flag;
// The time base of the character delays (milliseconds of the clock; 32 bits
// that wrap).
extern uint32_t text_clock;
// Set when text that does not fit has dropped the rest of the message: no
// later character of it is drawn. The record's clear resets it.
extern uint8_t text_rest_dropped;

// The per-pass service of a task (nothing when it is not waiting for
// text): keys, output, and the task's release when its block is done. 0.
int text_service_task(ScriptTask* task);
// Outputs the due items (nothing without a text layer).
void text_output_codes();
// 0 when the next character may be drawn now, -1 when it must wait.
int text_char_due();
// The line breaking of the current character: 0 when the caller draws it at
// the (possibly moved) pen, -1 when it has been handled here (drawn, or
// dropped).
int text_line_break(ObjectNode* text_layer);

// Rasterises the character in the current text style slot's font and
// stamps it into the layer at (x, y): once (outline 0), nine times around
// it (outline 1..10) or three times as a shadow (above 10, offset outline -
// 10). The advance width.
int32_t text_draw_glyph(const char* bytes, int32_t colour, int32_t second_colour, int32_t gradient, int32_t orientation,
                        int32_t width, int32_t height, int32_t bold, int32_t smoothing, int32_t outline, int32_t x,
                        int32_t y, int32_t blend_over, ObjectNode* layer);
// One stamp of the current slot's last glyph: from the image rendered at
// four times the cell (smooth) or at the cell's size (plain).
void text_stamp_smooth(int32_t second_colour, int32_t colour, int32_t gradient, int32_t orientation, int32_t width,
                       int32_t height, int32_t x, int32_t y, int32_t blend_over, ObjectNode* layer);
void text_stamp_plain(int32_t second_colour, int32_t colour, int32_t gradient, int32_t orientation, int32_t width,
                      int32_t height, int32_t x, int32_t y, int32_t blend_over, ObjectNode* layer);

// The corner colours (0xRRGGBB) of a cell: top-left, top-right, bottom-left,
// bottom-right. A second colour of -1 is the colour; a gradient kind above 8
// draws as kind 0.
struct TextCorners {
  int32_t top_left, top_right, bottom_left, bottom_right;
};
TextCorners text_gradient_corners(int32_t gradient, int32_t orientation, int32_t colour, int32_t second_colour);
