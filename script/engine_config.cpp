#include "script/engine_config.h"

#include "core/messages.h"
#include "core/resource_lookup.h"
#include "script/byte_reader.h"

uint8_t game_loop_thread_enabled = 0;
uint8_t main_window_resizable = 0;
uint8_t main_window_framed = 0;
uint8_t debug_mode = 0;
uint8_t sound_enabled = 0;
int32_t game_width = 640;
int32_t game_height = 480;
uint8_t main_window_close_mode = 0;
std::string game_title;
int32_t screen_texture_width = 0;
int32_t screen_texture_height = 0;
void (*config_desktop_size)(int32_t* width, int32_t* height) = nullptr;

namespace {

const char kConfigFile[] = "qnbin\\qncfg.qbn";

bool config_debug_mode() { return debug_mode == 1; }

}  // namespace

int32_t config_texture_side(int32_t game_side) {
  for (int32_t side = 256; side < 4096; side *= 2)
    if (game_side <= side) return side;
  return 4096;
}

void config_reset() {
  game_loop_thread_enabled = 0;
  main_window_resizable = 0;
  main_window_framed = 0;
  debug_mode = 0;
  sound_enabled = 0;
  game_width = 640;
  game_height = 480;
  main_window_close_mode = 0;
  game_title.clear();
  screen_texture_width = 0;
  screen_texture_height = 0;
}

int qbn_read_config(std::span<const uint8_t> image) {
  // Every field of the fixed part is read before any check, so a file
  // shorter than that part is refused as unreadable.
  ByteReader r(image);
  int32_t width = 0, height = 0;
  uint32_t flags[10] = {};  // the 4-byte fields at 24 and 40..72
  uint16_t image_codes[4] = {}, sound_codes[2] = {};
  uint16_t title_length = 0;
  bool ok = r.seek(16) && r.i32(&width) && r.i32(&height) && r.u32(&flags[0]);
  // Each extension code is a 16-bit field of its own, its low byte the code.
  for (uint16_t& c : image_codes) ok = ok && r.u16(&c);
  for (uint16_t& c : sound_codes) ok = ok && r.u16(&c);
  for (int k = 1; k < 10; ++k) ok = ok && r.u32(&flags[k]);
  ok = ok && r.u16(&title_length);
  if (!ok) {
    msg_raise_fmt(104010, 1, {kConfigFile});
    return -1;
  }
  auto low = [](uint32_t field) { return static_cast<uint8_t>(field & 0xFF); };
  const uint8_t close_mode = low(flags[0]);
  const uint8_t game_loop = low(flags[1]);

  if (width == 0 && height == 0) {
    int32_t w = 0, h = 0;
    if (config_desktop_size) config_desktop_size(&w, &h);
    width = w;
    height = h;
  } else if (width < 128 || width > 8192 || height < 16 || height > 8192) {
    msg_raise(901020, 1);
    return 1;
  }
  game_width = width;
  game_height = height;
  main_window_close_mode = close_mode;

  // The stored length is judged before the title is copied.
  if (title_length > kConfigTitleLimit) {
    msg_raise(901000, 1);
    return 1;
  }
  const uint8_t* title = nullptr;
  if (!r.bytes(title_length, &title)) {
    msg_raise_fmt(104010, 1, {kConfigFile});
    return -1;
  }
  game_title.assign(reinterpret_cast<const char*>(title), title_length);
  if (game_title.empty()) game_title.assign(1, ' ');

  // Like the other flags, only the field's low byte counts.
  if (game_loop > 1) {
    msg_raise(901020, 1);
    return 1;
  }

  for (int k = 0; k < 4; ++k) image_extension_order[k] = static_cast<uint8_t>(image_codes[k] & 0xFF);
  for (int k = 0; k < 2; ++k) sound_extension_order[k] = static_cast<uint8_t>(sound_codes[k] & 0xFF);
  game_loop_thread_enabled = game_loop;
  debug_mode = low(flags[2]);
  sound_enabled = low(flags[3]);
  main_window_resizable = low(flags[4]);
  main_window_framed = low(flags[5]);
  // flags[6] (offset 60) is stored by the compiler and read by nothing.
  disk_first_unpacked = low(flags[7]);
  disk_first_packed = low(flags[8]);
  msg_debug_mode = config_debug_mode;

  if (screen_texture_width == 0) screen_texture_width = config_texture_side(game_width);
  if (screen_texture_height == 0) screen_texture_height = config_texture_side(game_height);
  return 0;
}

int qbn_load_config() {
  ResourceLocation loc;
  if (res_load_file(&loc, kConfigFile) != 0) return -1;
  return qbn_read_config(std::span<const uint8_t>(loc.data.get(), static_cast<size_t>(loc.size)));
}
