#include "layers/message_text_output.h"

#include <algorithm>
#include <cstring>

#include "core/messages.h"
#include "layers/fonts.h"
#include "layers/layer_record.h"
#include "layers/layer_tree.h"
#include "layers/message_text_state.h"
#include "pixel/row_ops.h"
#include "platform/clock.h"
#include "script/script_task.h"
#include "shell/key_input.h"

int32_t text_skip_flag = 0;
uint32_t text_clock = 0;
uint8_t text_rest_dropped = 0;

namespace {

constexpr int32_t kMsgBadCode = 900010;

// Shift-JIS characters of the line breaking, as lead << 8 | trail.
constexpr uint16_t kNoLineStart[] = {
    0x829F, 0x82A1, 0x82A3, 0x82A5, 0x82A7, 0x82E1, 0x82E3, 0x82E5, 0x82C1,  // ぁぃぅぇぉゃゅょっ
    0x8340, 0x8342, 0x8344, 0x8346, 0x8348, 0x8383, 0x8385, 0x8387, 0x8362,  // ァィゥェォャュョッ
    0x8142, 0x8141, 0x8176, 0x8178, 0x816A,                                  // 。、」』）
};
constexpr uint16_t kNoLineEnd[] = {0x8175, 0x8177, 0x8169};  // 「『（
constexpr uint16_t kExclamation = 0x8149;                    // ！
constexpr uint16_t kQuestion = 0x8148;                       // ？

bool key_held(const int32_t* keys) {
  for (int k = 0; k < 4; ++k)
    if (keys[k] >= 1 && keys[k] < kNoKey && key_input_state.hold[keys[k]] > 0) return true;
  return false;
}
bool key_pressed(const int32_t* keys) {
  for (int k = 0; k < 4; ++k)
    if (keys[k] >= 1 && keys[k] < kNoKey && key_input_state.hold[keys[k]] == 1) return true;
  return false;
}

// An item's cell, within the range glyphs render in.
int32_t item_width(const MessageTextState& m, int32_t i) {
  return i >= 0 && i < kMessageTextSize ? std::clamp<int32_t>(m.item_widths[i], 0, kGlyphSizeLimit) : 0;
}
int32_t item_height(const MessageTextState& m, int32_t i) {
  return i >= 0 && i < kMessageTextSize ? std::clamp<int32_t>(m.item_heights[i], 0, kGlyphSizeLimit) : 0;
}

// The double-byte character at text position `at`, 0 when the text holds
// none there.
uint16_t double_byte_at(const MessageTextState& m, int32_t at) {
  if (at < 0 || at + 2 > m.text_length || at + 2 > kMessageTextSize) return 0;
  return static_cast<uint16_t>(static_cast<uint8_t>(m.text[at]) << 8 | static_cast<uint8_t>(m.text[at + 1]));
}

template <size_t N>
bool in_set(const uint16_t (&set)[N], uint16_t c) {
  return c != 0 && std::find(std::begin(set), std::end(set), c) != std::end(set);
}

// Draws the character of `bytes` bytes at the text position with the
// attributes of item `attributes`, at the pen, in text style slot 0's font,
// and moves the pen and the text position on. Nothing is drawn past the
// text.
void draw_character(MessageTextState& m, int32_t attributes, int32_t bytes, ObjectNode* layer) {
  if (m.text_position < 0 || m.text_position + bytes > m.text_length) return;
  const int32_t slot = font_current_slot;
  // Message text renders with its own slot's font, whichever slot a drawing
  // command last left current.
  font_select_slot(0);
  char character[3] = {m.text[m.text_position], bytes == 2 ? m.text[m.text_position + 1] : '\0', '\0'};
  const int32_t i = attributes;
  m.pen_x += text_draw_glyph(character, m.item_colours[i], m.item_second_colours[i], m.item_gradients[i],
                             m.item_orientations[i], item_width(m, i), item_height(m, i), m.item_bolds[i], m.smoothing,
                             0, m.pen_x, m.pen_y, m.blend_over, layer);
  font_select_slot(slot);
  m.text_position += bytes;
  layer_invalidate(layer);
}

// Drops the rest of the message: no later character of it is drawn.
int drop_rest(MessageTextState& m) {
  m.text_position = m.text_length;
  text_rest_dropped = 1;
  return -1;
}

}  // namespace

int text_service_task(ScriptTask* task) {
  if (task == nullptr || task->waiting_for_text == 0) return 0;
  MessageTextState* mp = message_text_state;
  if (mp == nullptr || mp->mode != 1) {
    text_state_clear();
    task->waiting_for_text = 0;
    return 0;
  }
  MessageTextState& m = *mp;
  auto pass_click_wait = [&m] {
    m.waiting_for_click = 0;
    m.restart_clock = 1;
    m.code_index += 1;
  };
  if (key_held(text_skip_keys)) {
    if (m.waiting_for_click)
      pass_click_wait();
    else
      text_skip_flag = 1;
  }
  text_output_codes();
  if (m.item_count > 0 && (key_pressed(text_advance_keys) || key_held(text_skip_keys))) {
    if (m.waiting_for_click)
      pass_click_wait();
    else if (m.code_index < m.item_count)
      text_skip_flag = 1;
  }
  if (m.code_index < m.item_count) return 0;
  if (m.code_index > 0) m.complete = 1;
  text_state_clear();
  task->waiting_for_text = 0;
  return 0;
}

void text_output_codes() {
  MessageTextState* mp = message_text_state;
  if (mp == nullptr) return;
  MessageTextState& m = *mp;
  ObjectNode* layer = m.text_layer;
  LayerRecord* r = layer_record_of(layer);
  if (r == nullptr) return;
  while (m.code_index >= 0 && m.code_index < m.item_count && m.code_index < kMessageTextSize) {
    if (m.restart_clock) {
      m.restart_clock = 0;
      text_clock = plat_time_ms();
    }
    const uint8_t code = m.codes[m.code_index];
    switch (code) {
      case '1':
      case '2':
        if (text_char_due() != 0) return;
        // A dropped rest is not drawn, but each character still takes its time.
        if (text_rest_dropped || text_line_break(layer) != 0) break;
        draw_character(m, m.code_index, code == '2' ? 2 : 1, layer);
        break;
      case 'C':
        m.waiting_for_click = 1;
        text_skip_flag = 0;
        return;
      case 'E': break;
      case 'P':
      case 'p':
        if (r->pixels != nullptr)
          for (int32_t y = 0; y < r->height; ++y)
            pixel_row_ops.zero_fill(r->pixels + static_cast<size_t>(y) * r->width * 4, r->width * 4);
        m.pen_x = m.pen_y = 0;
        layer_invalidate(layer);
        break;
      case 'R':
      case 'r':
        m.pen_x = 0;
        // New lines without a new page move the pen down block after block:
        // it stops at the largest row rather than wrapping to the top.
        m.pen_y = static_cast<int32_t>(std::min<int64_t>(int64_t{m.pen_y} + item_height(m, m.code_index), INT32_MAX));
        break;
      default: msg_raise_at(kMsgBadCode, 1); return;
    }
    m.code_index += 1;
  }
  text_skip_flag = 0;
}

int text_char_due() {
  const MessageTextState& m = *message_text_state;
  if (text_skip_flag || m.text_position == 0) return 0;
  const int32_t i = m.code_index;
  // A negative delay (left by a poke at the record) counts as 0 rather than
  // as one that never passes.
  const uint32_t d = i >= 0 && i < kMessageTextSize ? static_cast<uint32_t>(std::max<int16_t>(m.item_delays[i], 0)) : 0;
  // Unsigned differences survive the clock's wrap.
  if (plat_time_ms() - text_clock < d) return -1;
  text_clock += d;
  return 0;
}

int text_line_break(ObjectNode* text_layer) {
  MessageTextState& m = *message_text_state;
  const LayerRecord* r = layer_record_of(text_layer);
  if (r == nullptr) return -1;
  const int64_t W = r->width, H = r->height;
  const int32_t i = m.code_index;
  const int64_t w = item_width(m, i), h = item_height(m, i), h1 = item_height(m, i + 1);
  const bool double_byte = m.codes[i] == '2';
  const uint16_t c = double_byte ? double_byte_at(m, m.text_position) : 0;
  auto new_line = [&] {
    m.pen_x = 0;
    m.pen_y += static_cast<int32_t>(h);
    return int64_t{m.pen_y} + h1 + 2 >= H ? drop_rest(m) : 0;
  };
  const int64_t x = m.pen_x, y = m.pen_y;
  if (y + h1 + 2 >= H) return drop_rest(m);
  if (x + w + 2 >= W) return new_line();
  if (x + 2 * w + 2 >= W) {
    if (!double_byte || !in_set(kNoLineStart, c)) return new_line();
    draw_character(m, i, 2, text_layer);
    return -1;
  }
  if (x + 4 * w + 2 >= W && double_byte) {
    const bool next_is_question = i + 1 < m.item_count && i + 1 < kMessageTextSize && m.codes[i + 1] == '2' &&
                                  double_byte_at(m, m.text_position + 2) == kQuestion;
    if (c == kExclamation && next_is_question) {
      draw_character(m, i, 2, text_layer);
      draw_character(m, i, 2, text_layer);
      m.code_index += 1;
      return -1;
    }
    if (in_set(kNoLineEnd, c)) return new_line();
  }
  return 0;
}

int32_t text_draw_glyph(const char* bytes, int32_t colour, int32_t second_colour, int32_t gradient, int32_t orientation,
                        int32_t width, int32_t height, int32_t bold, int32_t smoothing, int32_t outline, int32_t x,
                        int32_t y, int32_t blend_over, ObjectNode* layer) {
  int32_t advance = 0, glyph_height = 0;
  font_render_glyph(bytes, width, height, bold, smoothing, &advance, &glyph_height);
  auto stamp = smoothing == 1 ? text_stamp_smooth : text_stamp_plain;
  // A stamp's place is worked out in 64 bits: one pushed past the 32-bit
  // range by an outline or a shadow lies outside every layer.
  auto at = [&](int64_t sx, int64_t sy) {
    if (sx < INT32_MIN || sx > INT32_MAX || sy < INT32_MIN || sy > INT32_MAX) return;
    stamp(second_colour, colour, gradient, orientation, width, height, static_cast<int32_t>(sx),
          static_cast<int32_t>(sy), blend_over, layer);
  };
  if (outline <= 0) {
    at(x, y);
  } else if (outline <= 10) {
    const int32_t o = outline;
    const int32_t offsets[9][2] = {{o, -o}, {o, 0}, {o, o}, {0, -o}, {0, 0}, {0, o}, {-o, -o}, {-o, 0}, {-o, o}};
    for (const auto& d : offsets) at(int64_t{x} + d[0], int64_t{y} + d[1]);
  } else {
    const int64_t s = int64_t{outline} - 10;
    at(x + s, y);
    at(x, y + s);
    at(x + s, y + s);
  }
  return advance;
}

TextCorners text_gradient_corners(int32_t gradient, int32_t orientation, int32_t colour, int32_t second_colour) {
  const int32_t c1 = colour, c2 = second_colour == -1 ? colour : second_colour;
  int32_t m = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int32_t a = (c1 >> shift) & 0xFF, b = (c2 >> shift) & 0xFF;
    m |= (a + (b - a) / 2) << shift;
  }
  const int32_t a = c1 & 0xFFFFFF, b = c2 & 0xFFFFFF;
  const TextCorners patterns[9] = {
      {a, a, a, a}, {a, a, b, b}, {b, b, a, a}, {a, b, a, b}, {b, a, b, a},
      {a, m, m, b}, {m, a, b, m}, {b, m, m, a}, {m, b, a, m},
  };
  // Pattern by gradient kind (rows) and orientation 1, 2, 3, any other.
  static constexpr uint8_t kPattern[9][4] = {
      {0, 0, 0, 0}, {3, 2, 4, 1}, {4, 1, 3, 2}, {2, 4, 1, 3}, {1, 3, 2, 4},
      {8, 7, 6, 5}, {5, 8, 7, 6}, {6, 5, 8, 7}, {7, 6, 5, 8},
  };
  // Kinds above 8 (a script may assign any byte) draw as kind 0.
  const int kind = gradient >= 0 && gradient <= 8 ? gradient : 0;
  const int column = orientation >= 1 && orientation <= 3 ? orientation - 1 : 3;
  return patterns[kPattern[kind][column]];
}

namespace {

// trunc(d * j / n) for j = 0, 1, 2 ... without a division per step.
struct Steps {
  int32_t sign, quotient, remainder, step_q, step_r, n;
  Steps(int32_t d, int32_t n_) : sign(d < 0 ? -1 : 1), quotient(0), remainder(0), n(n_ > 0 ? n_ : 1) {
    const int32_t magnitude = d < 0 ? -d : d;
    step_q = n_ > 0 ? magnitude / n : 0;
    step_r = n_ > 0 ? magnitude % n : 0;
  }
  int32_t value() const { return sign * quotient; }
  void next() {
    quotient += step_q;
    remainder += step_r;
    if (remainder >= n) quotient += 1, remainder -= n;
  }
};

int32_t channel(int32_t c, int shift) { return (c >> shift) & 0xFF; }

// The shared body of both stamps: `Smooth` reads 4 x 4 blocks of the image
// rendered at four times the cell, otherwise one bit a cell pixel.
template <bool Smooth>
void stamp(int32_t second_colour, int32_t colour, int32_t gradient, int32_t orientation, int32_t width, int32_t height,
           int32_t x, int32_t y, int32_t blend_over, ObjectNode* layer) {
  LayerRecord* r = layer_record_of(layer);
  const FontSlot& slot = font_slots[std::clamp(font_current_slot, 0, kTextStyleSlots - 1)];
  const int32_t w = std::min(width, kGlyphSizeLimit), h = std::min(height, kGlyphSizeLimit);
  // A cell without width or height has nothing to stamp.
  if (r == nullptr || r->pixels == nullptr || slot.image == nullptr || w < 1 || h < 1) return;
  const int turn = orientation >= 1 && orientation <= 3 ? orientation : 0;
  // The edge test takes the cell as it lies in the layer, turned or not.
  const int64_t fw = turn == 1 || turn == 3 ? h : w, fh = turn == 1 || turn == 3 ? w : h;
  const int64_t W = r->width, H = r->height;
  if (x < 0 || y < 0 || x + fw - 1 >= W || y + fh - 1 >= H) return;
  r->alpha = 1;
  const TextCorners corners = text_gradient_corners(gradient, orientation, colour, second_colour);
  const int32_t side = slot.image_side;
  const size_t stride = static_cast<size_t>(side) / 8;
  // Cell row i reads image row floor(100 i / floor(100 h / w)) (of the
  // plain image, or that row's block of the four-times image); the divisor
  // is at least 1 and the row stays inside the image.
  const int32_t divisor = std::max(1, 100 * h / w);
  const int32_t last_row = Smooth ? side / 4 - 1 : side - 1;
  // Where cell pixel (i, 0) lands and how far the next column is, in pixels.
  const int64_t step_column = turn == 0 ? 1 : turn == 1 ? W : turn == 2 ? -1 : -W;
  uint8_t* pixels = r->pixels;
  const bool flat = corners.top_left == corners.top_right && corners.top_left == corners.bottom_left &&
                    corners.top_left == corners.bottom_right;
  int32_t ink[kGlyphSizeLimit];
  for (int32_t i = 0; i < h; ++i) {
    const int32_t row = std::min(100 * i / divisor, last_row);
    // Ink of each cell column: 0..16 (smooth) or 0/1 (plain).
    if (Smooth) {
      const uint8_t* block = slot.image + static_cast<size_t>(4 * row) * stride;
      for (int32_t j = 0; j < w; j += 2) {
        int32_t sum = 0;
        const size_t byte = static_cast<size_t>(j / 2);
        if (byte < stride)
          for (int k = 0; k < 4; ++k) sum += font_ink_table[block[k * stride + byte]];
        ink[j] = sum >> 8;
        if (j + 1 < w) ink[j + 1] = sum & 0xFF;
      }
    } else {
      const uint8_t* bits = slot.image + static_cast<size_t>(row) * stride;
      for (int32_t j = 0; j < w; ++j)
        ink[j] = static_cast<size_t>(j) < static_cast<size_t>(side) && ((bits[j >> 3] >> (7 - (j & 7))) & 1) == 0;
    }
    int64_t start;
    switch (turn) {
      case 0: start = (y + i) * W + x; break;
      case 1: start = y * W + (x + h - 1 - i); break;
      case 2: start = (y + h - 1 - i) * W + (x + w - 1); break;
      default: start = (y + w - 1) * W + (x + i); break;
    }
    // The row's ends of the gradient, then a step along it per column.
    int32_t left[3], right[3];
    Steps along[3] = {{0, 0}, {0, 0}, {0, 0}};
    for (int c = 0; c < 3; ++c) {
      const int shift = 8 * c;  // B, G, R
      const int32_t tl = channel(corners.top_left, shift), bl = channel(corners.bottom_left, shift);
      const int32_t tr = channel(corners.top_right, shift), br = channel(corners.bottom_right, shift);
      // A one-pixel extent takes fraction 0 (no division by zero).
      left[c] = h > 1 ? tl + (bl - tl) * i / (h - 1) : tl;
      right[c] = h > 1 ? tr + (br - tr) * i / (h - 1) : tr;
      along[c] = Steps(right[c] - left[c], w - 1);
    }
    for (int32_t j = 0; j < w; ++j) {
      uint8_t* p = pixels + static_cast<size_t>(start + j * step_column) * 4;
      uint8_t gc[3];
      for (int c = 0; c < 3; ++c) {
        gc[c] = static_cast<uint8_t>(flat ? left[c] : left[c] + along[c].value());
        along[c].next();
      }
      if (Smooth) {
        const int32_t g = font_grey_table[ink[j]];
        if (blend_over == 1) {
          const int32_t a = g + 1, da = p[3];
          const int32_t out_alpha = (da + a - (da * a >> 8) - 1) & 0xFF;
          for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(p[c] + (gc[c] - p[c]) * a / (out_alpha + 1));
          p[3] = static_cast<uint8_t>(out_alpha);
        } else {
          p[0] = gc[0], p[1] = gc[1], p[2] = gc[2], p[3] = static_cast<uint8_t>(g);
        }
      } else if (ink[j]) {
        p[0] = gc[0], p[1] = gc[1], p[2] = gc[2], p[3] = 255;
      } else if (blend_over != 1) {
        p[0] = p[1] = p[2] = 0, p[3] = 255;
      }
    }
  }
}

}  // namespace

void text_stamp_smooth(int32_t second_colour, int32_t colour, int32_t gradient, int32_t orientation, int32_t width,
                       int32_t height, int32_t x, int32_t y, int32_t blend_over, ObjectNode* layer) {
  stamp<true>(second_colour, colour, gradient, orientation, width, height, x, y, blend_over, layer);
}

void text_stamp_plain(int32_t second_colour, int32_t colour, int32_t gradient, int32_t orientation, int32_t width,
                      int32_t height, int32_t x, int32_t y, int32_t blend_over, ObjectNode* layer) {
  stamp<false>(second_colour, colour, gradient, orientation, width, height, x, y, blend_over, layer);
}
