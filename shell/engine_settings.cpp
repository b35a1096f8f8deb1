#include "shell/engine_settings.h"

#include <cstring>

#include "platform/host_fs.h"
#include "platform/text_encoding.h"
#include "screen/drawing_method.h"
#include "screen/screen_geometry.h"
#include "shell/program_entry.h"
#include "sound/movie_state.h"

int32_t argument_count = 0;
std::string arguments[kMaxArguments + 1];
int program_argc = 0;
char** program_argv = nullptr;
uint8_t use_sse = 1;
uint8_t use_sse2 = 1;
uint8_t worker_cap = 4;
uint8_t caption_double_click_resets_size = 0;
uint8_t centred_startup_window = 0;
uint8_t composition_off = 0;
uint8_t save_folder_mode = 0;
std::string save_path;

namespace {

// Reads at most 128 bytes of a file of the game folder into 32 words; a
// short file leaves the missing words 0. False when the file does not open.
bool read_words(const char* name, uint32_t words[32]) {
  std::memset(words, 0, 32 * sizeof(uint32_t));
  int fd = plat_fs_open_read(name, program_folder);
  if (fd < 0) return false;
  uint8_t block[kSettingsFileSize] = {};
  int64_t got = plat_file_read_at(fd, block, sizeof block, 0);
  plat_file_close(fd);
  if (got < 0) return false;
  for (int i = 0; i < 32; ++i)
    words[i] = static_cast<uint32_t>(block[4 * i]) | static_cast<uint32_t>(block[4 * i + 1]) << 8 |
               static_cast<uint32_t>(block[4 * i + 2]) << 16 | static_cast<uint32_t>(block[4 * i + 3]) << 24;
  return true;
}

// A 0/1 word sets its setting; any other value leaves it.
void map_flag(uint32_t word, uint8_t* setting) {
  if (word <= 1) *setting = static_cast<uint8_t>(word);
}

}  // namespace

void app_copy_arguments() {
  // A process started with no argument vector at all has no arguments.
  int n = program_argc - 1;
  if (n < 0) n = 0;
  if (n > kMaxArguments) n = kMaxArguments;
  argument_count = n;
  for (int i = 0; i <= kMaxArguments; ++i) {
    bool given = i <= n && program_argv != nullptr && i < program_argc && program_argv[i] != nullptr;
    arguments[i] = given ? plat_utf8_to_sjis(program_argv[i]) : std::string();
  }
}

void engine_settings_defaults() {
  movies_through_directshow = 1;
  use_sse = 1;
  use_sse2 = 1;
  worker_cap = 4;
  scale_mode = 1;
  caption_double_click_resets_size = 0;
  centred_startup_window = 0;
  composition_off = 0;
  drawing_settings_defaults();
}

int app_read_settings() {
  // A run starts from the built-in values, as a fresh process does.
  engine_settings_defaults();
  uint32_t w[32];
  if (!read_words("qncfg.dat", w)) return 0;

  uint8_t directshow = movies_through_directshow.load();
  map_flag(w[0], &directshow);
  movies_through_directshow = directshow;
  map_flag(w[22], &composition_off);
  map_flag(w[2], &use_sse);
  map_flag(w[3], &use_sse2);
  if (w[4] == 0) worker_cap = 1;
  if (w[6] <= 1) change_resolution_in_full_screen = w[6] == 0 ? 1 : 0;
  static const uint8_t scale_of_word[4] = {1, 2, 3, 0};
  if (w[7] <= 3) scale_mode = scale_of_word[w[7]];
  // Word 8: drawing method, CPU bilinear filter, GPU drawing.
  static const uint8_t drawing_of_word[4][3] = {{3, 1, 1}, {2, 1, 1}, {1, 1, 0}, {0, 0, 0}};
  if (w[8] <= 3) {
    drawing_method = drawing_of_word[w[8]][0];
    cpu_bilinear = drawing_of_word[w[8]][1];
    gpu_drawing = drawing_of_word[w[8]][2];
  }
  map_flag(w[9], &caption_double_click_resets_size);
  map_flag(w[10], &centred_startup_window);
  // Forced whatever the file holds; word 13, which would choose 16-bit layer
  // textures, is among the values overridden here.
  layer_texture_format = 21;
  layer_texture_bits = 32;
  gpu_device_option = 0;
  gpu_sampler_options[0] = 1;
  gpu_sampler_options[1] = 1;
  gpu_sampler_options[2] = 0;
  for (uint8_t& o : layer_texture_options) o = 0;
  return 0;
}

namespace {

// The host folder for save data of a mode, '/'-terminated; "" when the
// folder it would lie in is unknown.
std::string mode_folder(uint8_t mode, const std::string& tail) {
  switch (mode) {
    case 1: return appdata_folder.empty() ? std::string() : appdata_folder + tail;
    case 2: return documents_folder.empty() ? std::string() : documents_folder + tail;
    case 3: return documents_folder.empty() ? std::string() : documents_folder + "My Games/" + tail;
    default: return std::string();
  }
}

}  // namespace

int app_read_save_folder() {
  save_folder_mode = 0;
  uint32_t w[32];
  if (read_words("qnsfs.dat", w) && w[21] <= 3) save_folder_mode = static_cast<uint8_t>(w[21]);

  const std::string tail = std::string(kSaveMakerName) + "_SaveData/" + kSaveGameName + "/save/";
  save_path = "save/";
  if (save_folder_mode == 0) return 0;
  // The scripts see the save folder in Shift-JIS: a folder whose path has no
  // Shift-JIS form is made in the application-data folder instead, and
  // without one there either, in the game folder.
  std::string sjis;
  std::string folder = mode_folder(save_folder_mode, tail);
  if (!folder.empty() && plat_utf8_to_sjis_exact(folder, &sjis)) {
    save_path = folder;
    return 0;
  }
  folder = mode_folder(1, tail);
  if (!folder.empty() && plat_utf8_to_sjis_exact(folder, &sjis)) {
    save_path = folder;
    return 0;
  }
  save_folder_mode = 0;
  return 0;
}
