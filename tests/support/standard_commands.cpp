// The standard command list: for every handler slot the command's name and
// its arguments by id, with the evaluation kind each handler expects (text
// for names and paths, raw for expressions the handler evaluates itself or
// records it reads directly, numeric otherwise, variable references
// included) and a range kind where the handler relies on one. Ids a handler
// does not read are listed as "reserved<id>" so that the ids it does read
// keep their positions.
#include <sstream>
#include <stdexcept>
#include <string>

#include "tests/support/program_writer.h"

namespace {

// One command's arguments, written as words in id order:
//   name        a numeric argument
//   name:t      a text argument;  name:r  a raw one
//   name@5      with range kind 5
//   name*16     name1 .. name16 (kind and range apply to each)
//   _           one reserved id;  _>22  reserved ids up to 21
CommandSpec parse(const std::string& name, const std::string& words) {
  // An argument's id is its position in c.args, so each word must append exactly as many entries
  // as the ids it stands for. Inserting or removing a word in a table row therefore shifts the id
  // of every argument behind it.
  CommandSpec c;
  c.name = name;
  // Fills up to, but not including, next_id. When the list is already that long nothing is added,
  // so a target that is too low is silently ignored. Each filler carries its own id in its name,
  // as in "reserved4", which keeps fillers distinct within a command.
  auto reserve = [&](size_t next_id) {
    while (c.args.size() < next_id) c.args.push_back({"reserved" + std::to_string(c.args.size()), 0, 0});
  };
  // Words are split at white space only. Rows that span several string literals need a space at
  // each join, or two words fuse into one and all later ids move.
  std::istringstream in(words);
  std::string w;
  while (in >> w) {
    if (w == "_") {
      // One filler at the current end: in `cg` the fifth word becomes id 4, and `value1` behind it
      // gets id 5.
      reserve(c.args.size() + 1);
      continue;
    }
    if (w.rfind("_>", 0) == 0) {
      // The number is the id of the next argument, not a count. In `message_box`, `_>9` after two
      // arguments fills ids 2 to 8, and `default` becomes id 9.
      reserve(std::stoul(w.substr(2)));
      continue;
    }
    // The name ends at the first mark. Without a mark, `end` is npos, the whole word is the name
    // and the loop below is skipped.
    size_t end = w.find_first_of(":@*");
    std::string base = w.substr(0, end);
    uint8_t kind = 0, range = 0;
    int count = 0;
    // Marks may come in any order, and each value runs up to the next mark. `r*16:r` gives base
    // `r`, count 16 and kind 2; `slot@16` gives base `slot` and range 16.
    while (end != std::string::npos) {
      char mark = w[end];
      size_t next = w.find_first_of(":@*", end + 1);
      std::string value = w.substr(end + 1, next == std::string::npos ? std::string::npos : next - end - 1);
      // Text is 1, raw is 2, and any other letter falls back to numeric without an error.
      if (mark == ':') kind = value == "t" ? 1 : value == "r" ? 2 : 0;
      // A value that does not start with a number makes std::stoi throw, so such a row fails while
      // the list is being built.
      if (mark == '@') range = static_cast<uint8_t>(std::stoi(value));
      if (mark == '*') count = std::stoi(value);
      end = next;
    }
    // Zero means that no repeat was given, and the name is kept without a number.
    if (count == 0) {
      c.args.push_back({base, kind, range});
    } else {
      // Numbering starts at 1 whatever the id is. In `check`, two fillers come first, so `switch1`
      // is id 2 and `switch98` is id 99. In `call`, `i1` is id 1, `r1` is id 17 and `s1` is id 33.
      for (int k = 1; k <= count; ++k) c.args.push_back({base + std::to_string(k), kind, range});
    }
  }
  return c;
}

// Range kinds used below: @16 is 1..1024 (save slots), @5 is 0..3 (window numbers).
const std::pair<int, std::pair<const char*, const char*>> kCommands[] = {
    {0, {"noop0", ""}},
    {1,
     {"layer",
      "path:t show opacity x y key width height _>12 name_flag extra transform*4 user_real*3 texture*2 saturation "
      "tone user_byte second_name:t shader resize_in_place image:t share:t mask:t _ rule_level rule:t rule_softness "
      "blend _ user1 user2"}},
    {2,
     {"cg",
      "target:t output:t layer3:t layer4:t _ value1:r value2:r text:t x0 y0 x1 y1 width height src_x0 src_y0 src_x1 "
      "src_y1 width100 height100 resize resize20 resize30 resize40 resize50 rotate _ saturation colour_balance sepia "
      "paste paste_own_opacity crossfade rule_wipe difference_mask equality_mask trim canvas brightness threshold "
      "flip mirror mosaic blur hblur vblur blur_sums shadow shadow_sums scatter hwave vwave wave negative fill1 fill2 "
      "fill3 swirl style draw_text copy copy_pixels swap swap2 paste_texture"}},
    {3, {"delete", "path:t"}},
    {4,
     {"query",
      "path:t exists visible opacity x y key _ rule_level rule rule_softness blend width height window_colour "
      "window_alpha window_argb colour bounds user1 user2 result px py"}},
    {5, {"clipboard_set", "set text:t"}},
    {6, {"clipboard_get", "get result"}},
    {7, {"noop7", ""}},
    {8, {"csv", "name:t count read result"}},
    {9, {"ignore9", ""}},
    {10,
     {"message_box",
      "caption:t text:t _>9 default:t input result _ ok_cancel yes_no yes_no_cancel input_box limit default_button "
      "icon skip"}},
    {11, {"elseif", "condition:r else:r"}},
    {12, {"exit", "restart"}},
    {13, {"check", "_>2 switch*98"}},  // id k sets check switch k - 1
    {14, {"noop14", ""}},
    {19,
     {"file",
      "file:t copy_to:t folder:t make_folder copy delete open run params:t quality layer:t bmp png jpeg cache_image "
      "cache_sound"}},
    {20, {"file_info", "folder:t file:t image:t sound:t exists size program result"}},
    {21, {"flash", "file:t play x y width height user"}},
    {22, {"flash_stop", ""}},
    {23, {"flash_query", "playing variable x y width height frame user frames result"}},
    {24, {"real", "_ variable:r value:r"}},
    {25, {"style", "slot font face:t smoothing colour colour2 gradient orientation blend width height bold"}},
    {26,
     {"style_query",
      "font face smoothing colour colour2 gradient orientation blend width height bold font_count zero japanese "
      "advance glyph_height _ sample:t result"}},
    {27, {"frame_rate", "fps skip"}},
    {32, {"goto", "label:r"}},
    {33, {"call", "label:r i*16 r*16:r s*16:t"}},
    {34, {"if", "condition:r else:r end:r"}},
    {35, {"else", ""}},
    {36, {"break", "n"}},
    {37, {"continue", "n"}},
    {38, {"endif", ""}},
    {39, {"input", "keyboard joystick mouse"}},
    {40, {"int", "_ variable:r value:r"}},
    {41, {"ignore41", ""}},
    {42, {"label_exists", "label:t result"}},
    {43, {"assign", "target:r value:r"}},
    {44, {"load", "file:t slot@16 variable layer:t"}},
    {45, {"loop", "count end:r"}},
    {46, {"loop_break", "n"}},
    {47, {"loop_continue", "n"}},
    {48, {"loop_end", ""}},
    {50,
     {"math",
      "result a:r b:r text:t sin asin sinh cos acos cosh tan atan atan2 tanh sqrt abs exp log log10 pow random crc"}},
    {51, {"place", "ints reals"}},
    {52, {"menu", "path:t text:t key shown enabled check id"}},
    {53, {"menu_popup", "path:t show"}},
    {54, {"menu_delete", "path:t"}},
    {55, {"menu_query", "result path:t text exists key shown enabled check id"}},
    {56, {"noop56", ""}},
    {57, {"noop57", ""}},
    {58, {"noop58", ""}},
    {59, {"cursor", "mode delay on_move on_button on_wheel x y shape hot_x hot_y layer:t"}},
    {60, {"movie", "file:t play x y width height volume"}},
    {61, {"movie_stop", ""}},
    {62, {"movie_query", "playing x y width height volume probe:t result"}},
    {63, {"noop63", ""}},
    {64, {"ignore64", ""}},
    {65, {"registry", "key:t value:t result"}},
    {66, {"return", "i*16 r*16:r s*16:t"}},
    {67, {"ignore67", ""}},
    {68, {"text_end", "values:r"}},
    {69, {"ignore69", ""}},
    {70, {"ignore70", ""}},
    {71, {"ignore71", ""}},
    {73, {"save", "file:t slot@16 variable layer:t"}},
    {74, {"save_discard", ""}},
    {75, {"noop75", ""}},
    {76, {"sound", "path:t group file:t play pause fade start loop_start loop_end loops volume pan pitch request13"}},
    {77, {"sound_delete", "path:t"}},
    {78,
     {"sound_query",
      "path:t loaded group playing paused volume pan pitch file kind start loop_start loop_end loops played position "
      "length channels bits rate level1 level2 format result"}},
    {79, {"string", "_ variable:r value:r"}},
    {80, {"system", "_ screen_saver background width height timer*4"}},
    {81, {"script_query", "name count value n result"}},
    {82, {"task", "name:t enabled running key i*10 r*10 _>66 label:t state:t _ another_pass"}},
    {83, {"task_end", "name:t"}},
    {84,
     {"task_query",
      "name:t result exists enabled running key source script line call_source call_script call_line text_value1 "
      "text_value2 _>16 block_depth call_depth loop_depth state"}},
    {85,
     {"text_settings",
      "layer:t mode advance*4 skip*4 delay new_line_code new_page_code return_code page_code click_code complete "
      "end_line end_page end_click"}},
    {86, {"text_query", "_ mode pen_x pen_y waiting end_line end_page end_click result"}},
    {87, {"tray", "show tip:t icon:t menu:t"}},
    {88, {"noop88", ""}},
    {89,
     {"convert",
      "source dest delete cut start count number_text upper upper_mb lower lower_mb wide narrow size insert remove"}},
    {90, {"var_query", "source result type char_class dims dim*8 length find int_value real_value text_value:t from"}},
    {91, {"wait", "passes ms"}},
    {92,
     {"window",
      "window@5 title:t alpha visible x y z width height client_width client_height foreground maximize_box "
      "full_screen minimize maximize allow_max allow_min close_mode flash flash_interval layer:t menu:t shape:t "
      "drag:t resizable"}},
    {93, {"window_hide", "window@5"}},
    {94,
     {"window_query",
      "window@5 result exists alpha visible active title x y _ width height client_width client_height monitor "
      "full_screen maximized minimized"}},
    {95, {"text", "text:t"}},
    {96, {"frames", "layer:t archive:t frame"}},
    {97, {"frames_release", ""}},
    {98, {"frames_info", "result count value1 value2 value3"}},
    {99, {"print", "value:r"}},
    {103, {"extension", "call result _>22 comment"}},
};

std::vector<CommandSpec> build_list() {
  // The index in this list is the handler slot. The size must exceed the highest slot in the
  // table, because the assignment below does not check bounds.
  std::vector<CommandSpec> list(108);
  // Slots are placed by their number, not by table order. Should two rows share a slot, the later
  // one would replace the earlier.
  for (const auto& [slot, c] : kCommands) list[slot] = parse(c.first, c.second);
  // Slots without a row, such as 15 to 18, get a name of their own and no arguments. No entry is
  // left with an empty name, and a lookup of "unused15" finds slot 15.
  for (size_t slot = 0; slot < list.size(); ++slot)
    if (list[slot].name.empty()) list[slot].name = "unused" + std::to_string(slot);
  return list;
}

// Index of the entry named `name`, or -1.
template <typename T>
int index_of(const std::vector<T>& entries, std::string_view name) {
  // Works for commands and arguments alike, since both have a `name`. The match is exact,
  // including case, and the first of several equal names wins.
  for (size_t k = 0; k < entries.size(); ++k)
    if (entries[k].name == name) return static_cast<int>(k);
  return -1;
}

}  // namespace

const std::vector<CommandSpec>& standard_command_list() {
  // Built on the first call and kept until the program ends, so references into it stay valid. If
  // a row fails to parse, the exception reaches that caller and the next call tries again.
  static const std::vector<CommandSpec> list = build_list();
  return list;
}

int standard_command_slot(std::string_view name) { return index_of(standard_command_list(), name); }

// The result counts reserved ids too, so it is the argument's position in the command and can be
// used directly as its id.
int standard_argument_id(int slot, std::string_view argument) {
  const auto& list = standard_command_list();
  // Checked before indexing, so the -1 of a failed command lookup can be passed straight in and
  // comes out as -1 again.
  if (slot < 0 || slot >= static_cast<int>(list.size())) return -1;
  return index_of(list[slot].args, argument);
}

uint8_t standard_slot_or_throw(std::string_view name) {
  int slot = standard_command_slot(name);
  // Without this check the cast below would turn -1 into 255 and a misspelt name would pass as a
  // slot number.
  if (slot < 0) throw std::invalid_argument("no command named " + std::string(name));
  return static_cast<uint8_t>(slot);
}

uint8_t standard_argument_or_throw(int slot, std::string_view argument) {
  // A bad slot also ends in the exception below, because the lookup reports it as -1 just like an
  // unknown argument.
  int id = standard_argument_id(slot, argument);
  if (id < 0)
    throw std::invalid_argument("command " + std::to_string(slot) + " has no argument " + std::string(argument));
  // The longest list, that of `check`, ends at id 99, so ids fit in a byte.
  return static_cast<uint8_t>(id);
}
