#include "tests/support/demo_game.h"

#include <cmath>
#include <numbers>

#include "core/resource_lookup.h"
#include "layers/image_loading.h"
#include "tests/support/gif_writer.h"
#include "tests/support/png_jpeg_writer.h"
#include "tests/support/sound_writer.h"

namespace {

// System variables the demo reads: the hold counters of the key slots and
// the last key pressed.
constexpr uint16_t kKeyHoldCounters = 134;
constexpr uint16_t kLastKeyDown = 135;
constexpr int64_t kEscape = 27;
constexpr int64_t kSpace = 32;

}  // namespace

TestImage demo_background_image() {
  TestImage img(640, 480);
  for (int32_t y = 0; y < 480; ++y)
    for (int32_t x = 0; x < 640; ++x)
      img.set(x, y, 0xFF600000u | static_cast<uint32_t>(y * 255 / 479) << 8 | static_cast<uint32_t>(x * 255 / 639));
  return img;
}

TestImage demo_sprite_image() {
  // A disc with a darker rim, opaque inside and fully transparent outside.
  TestImage img(64, 64);
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      const int32_t dx = 2 * x - 63, dy = 2 * y - 63, d = dx * dx + dy * dy;
      img.set(x, y, d > 60 * 60 ? 0x00000000u : d > 52 * 52 ? 0xFF804010u : 0xFFFFC020u);
    }
  return img;
}

TestImage demo_badge_image() {
  // A striped bar with round ends; outside it fully transparent.
  TestImage img(96, 40);
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 96; ++x) {
      const int32_t cx = x < 20 ? 20 : x > 75 ? 75 : x, dx = x - cx, dy = y - 20;
      if (dx * dx + dy * dy > 19 * 19) continue;
      img.set(x, y, (x / 8 + y / 8) % 2 ? 0xFF20A0F0u : 0xFFF0F0F0u);
    }
  return img;
}

std::vector<uint8_t> demo_photo_jpeg() {
  JpegWriterImage im;
  im.width = 160;
  im.height = 120;
  for (int32_t y = 0; y < 120; ++y)
    for (int32_t x = 0; x < 160; ++x) {
      im.samples.push_back(static_cast<uint8_t>(60 + x));
      im.samples.push_back(static_cast<uint8_t>(200 - y));
      im.samples.push_back(static_cast<uint8_t>(90 + (x + y) / 3));
    }
  return jpeg_writer_build(im);
}

namespace {

// Spinner colours: index 0 transparent, then white, grey and red.
const std::vector<uint8_t> kSpinnerColours = {0, 0, 0, 255, 255, 255, 128, 128, 128, 230, 40, 40};

// Frame n of the spinner: a ring whose red quarter turns with n.
std::vector<uint8_t> spinner_frame(int n) {
  std::vector<uint8_t> indices(48 * 48, 0);
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 48; ++x) {
      const int32_t dx = 2 * x - 47, dy = 2 * y - 47, d = dx * dx + dy * dy;
      if (d > 46 * 46 || d < 26 * 26) continue;
      const int quarter = (dx >= 0 ? 0 : 1) ^ (dy >= 0 ? 0 : 3);
      indices[static_cast<size_t>(y * 48 + x)] = quarter == n % 4 ? 3 : d > 40 * 40 ? 1 : 2;
    }
  return indices;
}

}  // namespace

std::vector<uint8_t> demo_spinner_gif() {
  GifWriter w(48, 48, kSpinnerColours);
  w.looping(0);
  for (int n = 0; n < 4; ++n) {
    w.graphic_control(1, true, 10, 0);
    GifWriterImage im;
    im.width = im.height = 48;
    im.code_size = 2;
    im.indices = spinner_frame(n);
    w.image(im);
  }
  return w.finish();
}

TestImage demo_spinner_image() {
  TestImage img(48, 48);
  const std::vector<uint8_t> indices = spinner_frame(0);
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 48; ++x) {
      const uint8_t i = indices[static_cast<size_t>(y * 48 + x)];
      const uint8_t* c = &kSpinnerColours[3 * i];
      img.set(x, y, (i ? 0xFF000000u : 0u) | uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2]);
    }
  return img;
}

int32_t demo_sprite_x(int64_t frames) { return static_cast<int32_t>(frames % 288 * 2); }

TestImage demo_expected_picture(int64_t frames) {
  TestImage want = demo_background_image();
  auto overlay = [&](const TestImage& img, int32_t left, int32_t top) {
    for (int32_t y = 0; y < img.height; ++y)
      for (int32_t x = 0; x < img.width; ++x)
        if (img.at(x, y) >> 24) want.set(left + x, top + y, img.at(x, y));
  };
  overlay(demo_sprite_image(), demo_sprite_x(frames), kDemoSpriteY);
  overlay(demo_badge_image(), kDemoBadgeX, kDemoBadgeY);
  int w = 0, h = 0, components = 0;
  std::vector<uint8_t> rgb;
  if (jpeg_reference_decode(demo_photo_jpeg(), &w, &h, &components, &rgb)) {
    TestImage photo(w, h);
    for (int32_t i = 0; i < w * h; ++i)
      photo.set(i % w, i / w,
                0xFF000000u | uint32_t{rgb[3 * i]} << 16 | uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2]);
    overlay(photo, kDemoPhotoX, kDemoPhotoY);
  }
  overlay(demo_spinner_image(), kDemoSpinnerX, kDemoSpinnerY);
  // The copy loaded from save data keeps only the size of the stored layer,
  // so it is drawn opaque: its transparent pixels show the fill pixel the
  // sprite's load put there.
  const TestImage sprite = demo_sprite_image();
  for (int32_t y = 0; y < sprite.height; ++y)
    for (int32_t x = 0; x < sprite.width; ++x)
      want.set(kDemoCopyX + x, kDemoCopyY + y, sprite.at(x, y) >> 24 ? sprite.at(x, y) : kTransparentFillPixel);
  return want;
}

std::vector<uint8_t> demo_music() {
  // Four bars of a rising arpeggio (C, E, G, C) of plucked tones, a little
  // wider in the right channel.
  constexpr uint32_t rate = 44100;
  constexpr uint32_t frames = rate * kDemoMusicLength / 1000;
  const double notes[] = {261.63, 329.63, 392.00, 523.25};
  std::vector<int16_t> s;
  s.reserve(2 * frames);
  const uint32_t note_frames = rate / 4;
  for (uint32_t k = 0; k < frames; ++k) {
    const uint32_t n = k / note_frames;
    const double t = static_cast<double>(k % note_frames) / rate;
    const double f = notes[n % 4] * (n / 4 % 2 ? 1.5 : 1.0);
    const double envelope = std::exp(-5.0 * t);
    for (int c = 0; c < 2; ++c) {
      const double v = std::sin(2 * std::numbers::pi * f * (1.0 + 0.002 * c) * t) * envelope;
      s.push_back(static_cast<int16_t>(std::lrint(9000.0 * v)));
    }
  }
  return ogg_vorbis_file(s, 2, rate, 7, 0.4f);
}

GameProgram demo_game_program(int32_t width, int32_t height) {
  GameProgram game;
  game.config.width = width;
  game.config.height = height;
  game.config.close_mode = 1;
  // The player may size the window; the picture follows it.
  game.config.resizable = 1;
  game.config.title = "QUOLEN \x83\x66\x83\x82";  // "QUOLEN デモ"
  game.variable_count = 1100;
  VariableDefSpec holds;
  holds.number = kKeyHoldCounters;
  holds.dims = {1024};
  VariableDefSpec last_key;
  last_key.number = kLastKeyDown;
  game.variables = {holds, last_key};
  // Image names are looked up without their extension: "bg" finds the QCG
  // stored as "bg.png".
  QcgWriterOptions two_parts;
  two_parts.storage = 1;
  BmpWriterOptions with_alpha;
  with_alpha.bits = 32;
  game.resources.push_back({"bg.png", qcg_writer_build(demo_background_image(), two_parts), file_kind_qcg});
  game.resources.push_back({"sprite.bmp", bmp_writer_build(demo_sprite_image(), with_alpha), file_kind_bmp});
  PngWriterImage badge;
  badge.width = 96;
  badge.height = 40;
  badge.colour_type = 6;
  const TestImage badge_pixels = demo_badge_image();
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 96; ++x) {
      const uint32_t p = badge_pixels.at(x, y);
      for (int shift : {16, 8, 0, 24}) badge.samples.push_back(static_cast<uint16_t>((p >> shift) & 0xFF));
    }
  game.resources.push_back({"badge.png", png_writer_build(badge), file_kind_png});
  game.resources.push_back({"photo.jpg", demo_photo_jpeg(), file_kind_jpg});
  game.resources.push_back({"spinner.gif", demo_spinner_gif(), file_kind_gif});
  game.resources.push_back({kDemoMusicName, demo_music(), file_kind_ogg});
  // The message window: a translucent dark box that the message text is
  // typed into.
  game.resources.push_back({"msgbox.bmp",
                            bmp_writer_build(TestImage(kDemoMessageWidth, kDemoMessageHeight, 0xA0101020u), with_alpha),
                            file_kind_bmp});

  ScriptBuilder& main = game.script(0, "main.txt");
  main.label("SYSTEM_START")
      .cmd("frame_rate", {{"fps", 60}})
      .declare_int(expr_var(kDemoFrames), 0)
      .declare_int(expr_var(kDemoSeconds), 0)
      .declare_int(expr_var(kDemoParity), 0)
      .declare_int(expr_var(kDemoLastKey), 0)
      .declare_int(expr_var(kDemoSpaceHold), 0)
      .declare_string(expr_var(kDemoSecondsText), "")
      .declare_int(expr_var(kDemoLoaded), 0)
      .declare_int(expr_var(kDemoDice), 0)
      .cmd("task", {{"name", "clock"}, {"label", "CLOCK"}, {"key", 1}})
      .cmd("task", {{"name", "message"}, {"label", "MESSAGE"}, {"key", 2}})
      .cmd("layer", {{"path", "bg"}, {"image", "bg"}, {"key", 1}})
      .cmd("layer", {{"path", "sprite"}, {"image", "sprite"}, {"key", 2}, {"x", 0}, {"y", kDemoSpriteY}})
      .cmd("layer", {{"path", "badge"}, {"image", "badge"}, {"key", 3}, {"x", kDemoBadgeX}, {"y", kDemoBadgeY}})
      .cmd("layer", {{"path", "photo"}, {"image", "photo"}, {"key", 4}, {"x", kDemoPhotoX}, {"y", kDemoPhotoY}})
      .cmd("layer", {{"path", "spinner"}, {"image", "spinner"}, {"key", 5}, {"x", kDemoSpinnerX}, {"y", kDemoSpinnerY}})
      // The sprite kept in save data and loaded into a layer of its own,
      // which then stands in the bottom right corner.
      .cmd("layer", {{"path", "copy"}, {"image", ""}, {"key", 6}})
      .cmd("save", {{"file", "demo"}, {"slot", 2}, {"layer", "sprite"}})
      .cmd("load", {{"file", "demo"}, {"slot", 2}, {"layer", "copy"}})
      .cmd("layer", {{"path", "copy"}, {"x", kDemoCopyX}, {"y", kDemoCopyY}, {"key", 6}})
      // The music: faded in, then looping from its loop start for ever.
      .cmd("sound", {{"path", "bgm"},
                     {"file", "bgm\\demo"},
                     {"loop_start", kDemoMusicLoopStart},
                     {"loops", 0},
                     {"play", 1},
                     {"fade", kDemoMusicFadeIn}})
      .loop(-1)
      .wait(1)
      .assign(expr_ref(kDemoFrames), 1, kAssignAdd)
      .call("PARITY", {expr_var(kDemoFrames)})
      .cmd("layer", {{"path", "sprite"}, {"x", ExprCode().var(kDemoFrames).integer(288).op('%').integer(2).op('*')}})
      .assign(expr_ref(kDemoLastKey), expr_var(kLastKeyDown))
      .assign(expr_ref(kDemoSpaceHold), ExprCode().element(kKeyHoldCounters, {expr_integer(kSpace)}))
      .if_(ExprCode().var(kLastKeyDown).integer(kEscape).op('='))
      .cmd("exit")
      .end_if()
      .loop_end();

  ScriptBuilder& sub = game.script(1, "sub.txt");
  // PARITY: sets kDemoParity to the frame count's parity and returns it.
  sub.label("PARITY")
      .if_(ExprCode().var(kDemoFrames).integer(2).op('%').integer(0).op('='))
      .assign(expr_ref(kDemoParity), 0)
      .ret({0})
      .end_if()
      .assign(expr_ref(kDemoParity), 1)
      .ret({1});
  // The second task: one count per second, written out as a text, a die
  // rolled, and the count saved to "demo.sd" and loaded back.
  sub.label("CLOCK")
      .loop(-1)
      .wait_ms(1000)
      .assign(expr_ref(kDemoSeconds), 1, kAssignAdd)
      .cmd("convert", {{"source", ArgValue(expr_ref(kDemoSeconds))},
                       {"dest", ArgValue(expr_ref(kDemoSecondsText))},
                       {"number_text", 1}})
      .cmd("math", {{"result", ArgValue(expr_ref(kDemoDice))}, {"a", 1}, {"b", 6}, {"random", 1}})
      .cmd("save", {{"file", "demo"}, {"slot", 1}, {"variable", ArgValue(expr_ref(kDemoSeconds))}})
      .cmd("load", {{"file", "demo"}, {"slot", 1}, {"variable", ArgValue(expr_ref(kDemoLoaded))}})
      .loop_end();
  // The third task: after a second, the message window appears and a
  // Japanese line is typed into it, a character every 80 ms, in a gradient
  // from light yellow to orange; it stays on the screen.
  sub.label("MESSAGE")
      .wait_ms(kDemoMessageDelay)
      .cmd("layer", {{"path", "msgbox"}, {"image", "msgbox"}, {"key", 7}, {"x", kDemoMessageX}, {"y", kDemoMessageY}})
      .cmd("style", {{"width", 24}, {"height", 24}, {"colour", 0xFFF0A0}, {"colour2", 0xFF8020}, {"blend", 1}})
      .cmd("text_settings", {{"layer", "msgbox"}, {"delay", 80}, {"end_click", 0}, {"end_page", 0}})
      .cmd("text", {{"text", kDemoMessage}})
      .text_end()
      .loop(-1)
      .wait(60)
      .loop_end();
  return game;
}
