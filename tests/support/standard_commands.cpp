// The standard command list: for every handler slot the command's name and
// its arguments by id, with the evaluation kind each handler expects (text
// for names and paths, raw for expressions the handler evaluates itself or
// records it reads directly, numeric otherwise, variable references
// included) and a range kind where the handler relies on one. Ids a handler
// does not read are listed as "reserved" so that the ids it does read keep
// their positions.
#include <stdexcept>
#include <string>

#include "tests/support/program_writer.h"

namespace {

enum : uint8_t { N = 0, T = 1, R = 2 };

// Range kinds used below.
constexpr uint8_t kRangeSlot = 16;   // 1..1024
constexpr uint8_t kRangeWindow = 5;  // 0..3

struct ListBuilder {
  std::vector<CommandSpec> list = std::vector<CommandSpec>(108);

  CommandSpec& at(int slot, const std::string& name) {
    list[slot].name = name;
    return list[slot];
  }
};

// Arguments appended one id after the other.
struct Args {
  CommandSpec& c;
  Args& a(const std::string& name, uint8_t kind = N, uint8_t range = 0) {
    c.args.push_back({name, kind, range});
    return *this;
  }
  // `prefix`1 .. `prefix`count.
  Args& run(const std::string& prefix, int count, uint8_t kind = N) {
    for (int k = 1; k <= count; ++k) a(prefix + std::to_string(k), kind);
    return *this;
  }
  // Ids the handler does not read, up to (not including) `next_id`.
  Args& reserved_to(size_t next_id) {
    while (c.args.size() < next_id) a("reserved" + std::to_string(c.args.size()));
    return *this;
  }
};

std::vector<CommandSpec> build_list() {
  ListBuilder b;
  auto cmd = [&](int slot, const std::string& name) { return Args{b.at(slot, name)}; };

  cmd(0, "noop0");
  cmd(1, "layer")
      .a("path", T)
      .a("show")
      .a("opacity")
      .a("x")
      .a("y")
      .a("key")
      .a("width")
      .a("height")
      .reserved_to(12)
      .a("name_flag")
      .a("extra")
      .run("transform", 4)
      .run("user_real", 3)
      .run("texture", 2)
      .a("saturation")
      .a("tone")
      .a("user_byte")
      .a("second_name", T)
      .a("shader")
      .a("resize_in_place")
      .a("image", T)
      .a("share", T)
      .a("mask", T)
      .reserved_to(33)
      .a("rule_level")
      .a("rule", T)
      .a("rule_softness")
      .a("blend")
      .reserved_to(38)
      .a("user1")
      .a("user2");
  cmd(2, "cg")
      .a("target", T)
      .a("output", T)
      .a("layer3", T)
      .a("layer4", T)
      .reserved_to(5)
      .a("value1", R)
      .a("value2", R)
      .a("text", T)
      .a("x0")
      .a("y0")
      .a("x1")
      .a("y1")
      .a("width")
      .a("height")
      .a("src_x0")
      .a("src_y0")
      .a("src_x1")
      .a("src_y1")
      .a("width100")
      .a("height100")
      .a("resize")
      .a("resize20")
      .a("resize30")
      .a("resize40")
      .a("resize50")
      .a("rotate")
      .reserved_to(27)
      .a("saturation")
      .a("colour_balance")
      .a("sepia")
      .a("paste")
      .a("paste_own_opacity")
      .a("crossfade")
      .a("rule_wipe")
      .a("difference_mask")
      .a("equality_mask")
      .a("trim")
      .a("canvas")
      .a("brightness")
      .a("threshold")
      .a("flip")
      .a("mirror")
      .a("mosaic")
      .a("blur")
      .a("hblur")
      .a("vblur")
      .a("blur_sums")
      .a("shadow")
      .a("shadow_sums")
      .a("scatter")
      .a("hwave")
      .a("vwave")
      .a("wave")
      .a("negative")
      .a("fill1")
      .a("fill2")
      .a("fill3")
      .a("swirl")
      .a("style")
      .a("draw_text")
      .a("copy")
      .a("copy_pixels")
      .a("swap")
      .a("swap2")
      .a("paste_texture");
  cmd(3, "delete").a("path", T);
  cmd(4, "query")
      .a("path", T)
      .a("exists")
      .a("visible")
      .a("opacity")
      .a("x")
      .a("y")
      .a("key")
      .reserved_to(8)
      .a("rule_level")
      .a("rule")
      .a("rule_softness")
      .a("blend")
      .a("width")
      .a("height")
      .a("window_colour")
      .a("window_alpha")
      .a("window_argb")
      .a("colour")
      .a("bounds")
      .a("user1")
      .a("user2")
      .a("result")
      .a("px")
      .a("py");
  cmd(5, "clipboard_set").a("set").a("text", T);
  cmd(6, "clipboard_get").a("get").a("result");
  cmd(7, "noop7");
  cmd(8, "csv").a("name", T).a("count").a("read").a("result");
  cmd(9, "ignore9");
  cmd(10, "message_box")
      .a("caption", T)
      .a("text", T)
      .reserved_to(9)
      .a("default", T)
      .a("input")
      .a("result")
      .reserved_to(13)
      .a("ok_cancel")
      .a("yes_no")
      .a("yes_no_cancel")
      .a("input_box")
      .a("limit")
      .a("default_button")
      .a("icon")
      .a("skip");
  cmd(11, "elseif").a("condition", R).a("else", R);
  cmd(12, "exit").a("restart");
  {
    // Id k (2..99) sets check switch k - 1.
    Args check = cmd(13, "check");
    check.reserved_to(2);
    for (int k = 2; k < 100; ++k) check.a("switch" + std::to_string(k - 1));
  }
  cmd(14, "noop14");
  cmd(19, "file")
      .a("file", T)
      .a("copy_to", T)
      .a("folder", T)
      .a("make_folder")
      .a("copy")
      .a("delete")
      .a("open")
      .a("run")
      .a("params", T)
      .a("quality")
      .a("layer", T)
      .a("bmp")
      .a("png")
      .a("jpeg")
      .a("cache_image")
      .a("cache_sound");
  cmd(20, "file_info")
      .a("folder", T)
      .a("file", T)
      .a("image", T)
      .a("sound", T)
      .a("exists")
      .a("size")
      .a("program")
      .a("result");
  cmd(21, "flash").a("file", T).a("play").a("x").a("y").a("width").a("height").a("user");
  cmd(22, "flash_stop");
  cmd(23, "flash_query")
      .a("playing")
      .a("variable")
      .a("x")
      .a("y")
      .a("width")
      .a("height")
      .a("frame")
      .a("user")
      .a("frames")
      .a("result");
  cmd(24, "real").a("variable", R).a("value", R);
  cmd(25, "style")
      .a("slot")
      .a("font")
      .a("face", T)
      .a("smoothing")
      .a("colour")
      .a("colour2")
      .a("gradient")
      .a("orientation")
      .a("blend")
      .a("width")
      .a("height")
      .a("bold");
  cmd(26, "style_query")
      .a("font")
      .a("face")
      .a("smoothing")
      .a("colour")
      .a("colour2")
      .a("gradient")
      .a("orientation")
      .a("blend")
      .a("width")
      .a("height")
      .a("bold")
      .a("font_count")
      .a("zero")
      .a("japanese")
      .a("advance")
      .a("glyph_height")
      .reserved_to(17)
      .a("sample", T)
      .a("result");
  cmd(27, "frame_rate").a("fps").a("skip");
  cmd(32, "goto").a("label", R);
  cmd(33, "call").a("label", R).run("i", 16).run("r", 16, R).run("s", 16, T);
  cmd(34, "if").a("condition", R).a("else", R).a("end", R);
  cmd(35, "else");
  cmd(36, "break").a("n");
  cmd(37, "continue").a("n");
  cmd(38, "endif");
  cmd(39, "input").a("keyboard").a("joystick").a("mouse");
  cmd(40, "int").a("variable", R).a("value", R);
  cmd(41, "ignore41");
  cmd(42, "label_exists").a("label", T).a("result");
  cmd(43, "assign").a("target", R).a("value", R);
  cmd(44, "load").a("file", T).a("slot", N, kRangeSlot).a("variable").a("layer", T);
  cmd(45, "loop").a("count").a("end", R);
  cmd(46, "loop_break").a("n");
  cmd(47, "loop_continue").a("n");
  cmd(48, "loop_end");
  cmd(50, "math")
      .a("result")
      .a("a", R)
      .a("b", R)
      .a("text", T)
      .a("sin")
      .a("asin")
      .a("sinh")
      .a("cos")
      .a("acos")
      .a("cosh")
      .a("tan")
      .a("atan")
      .a("atan2")
      .a("tanh")
      .a("sqrt")
      .a("abs")
      .a("exp")
      .a("log")
      .a("log10")
      .a("pow")
      .a("random")
      .a("crc");
  cmd(51, "place").a("ints").a("reals");
  cmd(52, "menu").a("path", T).a("text", T).a("key").a("shown").a("enabled").a("check").a("id");
  cmd(53, "menu_popup").a("path", T).a("show");
  cmd(54, "menu_delete").a("path", T);
  cmd(55, "menu_query")
      .a("result")
      .a("path", T)
      .a("text")
      .a("exists")
      .a("key")
      .a("shown")
      .a("enabled")
      .a("check")
      .a("id");
  cmd(56, "noop56");
  cmd(57, "noop57");
  cmd(58, "noop58");
  cmd(59, "cursor")
      .a("mode")
      .a("delay")
      .a("on_move")
      .a("on_button")
      .a("on_wheel")
      .a("x")
      .a("y")
      .a("shape")
      .a("hot_x")
      .a("hot_y")
      .a("layer", T);
  cmd(60, "movie").a("file", T).a("play").a("x").a("y").a("width").a("height").a("volume");
  cmd(61, "movie_stop");
  cmd(62, "movie_query").a("playing").a("x").a("y").a("width").a("height").a("volume").a("probe", T).a("result");
  cmd(63, "noop63");
  cmd(64, "ignore64");
  cmd(65, "registry").a("key", T).a("value", T).a("result");
  cmd(66, "return").run("i", 16).run("r", 16, R).run("s", 16, T);
  cmd(67, "ignore67");
  cmd(68, "text_end").a("values", R);
  cmd(69, "ignore69");
  cmd(70, "ignore70");
  cmd(71, "ignore71");
  cmd(73, "save").a("file", T).a("slot", N, kRangeSlot).a("variable").a("layer", T);
  cmd(74, "save_discard");
  cmd(75, "noop75");
  cmd(76, "sound")
      .a("path", T)
      .a("group")
      .a("file", T)
      .a("play")
      .a("pause")
      .a("fade")
      .a("start")
      .a("loop_start")
      .a("loop_end")
      .a("loops")
      .a("volume")
      .a("pan")
      .a("pitch")
      .a("request13");
  cmd(77, "sound_delete").a("path", T);
  cmd(78, "sound_query")
      .a("path", T)
      .a("loaded")
      .a("group")
      .a("playing")
      .a("paused")
      .a("volume")
      .a("pan")
      .a("pitch")
      .a("file")
      .a("kind")
      .a("start")
      .a("loop_start")
      .a("loop_end")
      .a("loops")
      .a("played")
      .a("position")
      .a("length")
      .a("channels")
      .a("bits")
      .a("rate")
      .a("level1")
      .a("level2")
      .a("format")
      .a("result");
  cmd(79, "string").a("variable", R).a("value", R);
  cmd(80, "system").reserved_to(1).a("screen_saver").a("background").a("width").a("height").run("timer", 4);
  cmd(81, "script_query").a("name").a("count").a("value").a("n").a("result");
  cmd(82, "task")
      .a("name", T)
      .a("enabled")
      .a("running")
      .a("key")
      .run("i", 10)
      .run("r", 10)
      .reserved_to(66)
      .a("label", T)
      .a("state", T)
      .reserved_to(69)
      .a("another_pass");
  cmd(83, "task_end").a("name", T);
  cmd(84, "task_query")
      .a("name", T)
      .a("result")
      .a("exists")
      .a("enabled")
      .a("running")
      .a("key")
      .a("source")
      .a("script")
      .a("line")
      .a("call_source")
      .a("call_script")
      .a("call_line")
      .a("text_value1")
      .a("text_value2")
      .reserved_to(16)
      .a("block_depth")
      .a("call_depth")
      .a("loop_depth")
      .a("state");
  cmd(85, "text_settings")
      .a("layer", T)
      .a("mode")
      .run("advance", 4)
      .run("skip", 4)
      .a("delay")
      .a("new_line_code")
      .a("new_page_code")
      .a("return_code")
      .a("page_code")
      .a("click_code")
      .a("complete")
      .a("end_line")
      .a("end_page")
      .a("end_click");
  cmd(86, "text_query")
      .reserved_to(1)
      .a("mode")
      .a("pen_x")
      .a("pen_y")
      .a("waiting")
      .a("end_line")
      .a("end_page")
      .a("end_click")
      .a("result");
  cmd(87, "tray").a("show").a("tip", T).a("icon", T).a("menu", T);
  cmd(88, "noop88");
  cmd(89, "convert")
      .a("source")
      .a("dest")
      .a("delete")
      .a("cut")
      .a("start")
      .a("count")
      .a("number_text")
      .a("upper")
      .a("upper_mb")
      .a("lower")
      .a("lower_mb")
      .a("wide")
      .a("narrow")
      .a("size")
      .a("insert")
      .a("remove");
  cmd(90, "var_query")
      .a("source")
      .a("result")
      .a("type")
      .a("char_class")
      .a("dims")
      .run("dim", 8)
      .a("length")
      .a("find")
      .a("int_value")
      .a("real_value")
      .a("text_value", T)
      .a("from");
  cmd(91, "wait").a("passes").a("ms");
  cmd(92, "window")
      .a("window", N, kRangeWindow)
      .a("title", T)
      .a("alpha")
      .a("visible")
      .a("x")
      .a("y")
      .a("z")
      .a("width")
      .a("height")
      .a("client_width")
      .a("client_height")
      .a("foreground")
      .a("maximize_box")
      .a("full_screen")
      .a("minimize")
      .a("maximize")
      .a("allow_max")
      .a("allow_min")
      .a("close_mode")
      .a("flash")
      .a("flash_interval")
      .a("layer", T)
      .a("menu", T)
      .a("shape", T)
      .a("drag", T)
      .a("resizable");
  cmd(93, "window_hide").a("window", N, kRangeWindow);
  cmd(94, "window_query")
      .a("window", N, kRangeWindow)
      .a("result")
      .a("exists")
      .a("alpha")
      .a("visible")
      .a("active")
      .a("title")
      .a("x")
      .a("y")
      .reserved_to(10)
      .a("width")
      .a("height")
      .a("client_width")
      .a("client_height")
      .a("monitor")
      .a("full_screen")
      .a("maximized")
      .a("minimized");
  cmd(95, "text").a("text", T);
  cmd(96, "frames").a("layer", T).a("archive", T).a("frame");
  cmd(97, "frames_release");
  cmd(98, "frames_info").a("result").a("count").a("value1").a("value2").a("value3");
  cmd(99, "print").a("value", R);
  cmd(103, "extension").a("call").a("result").reserved_to(22).a("comment");
  for (int slot = 0; slot < 108; ++slot)
    if (b.list[slot].name.empty()) b.list[slot].name = "unused" + std::to_string(slot);
  return b.list;
}

}  // namespace

const std::vector<CommandSpec>& standard_command_list() {
  static const std::vector<CommandSpec> list = build_list();
  return list;
}

int standard_command_slot(std::string_view name) {
  const auto& list = standard_command_list();
  for (size_t k = 0; k < list.size(); ++k)
    if (list[k].name == name) return static_cast<int>(k);
  return -1;
}

int standard_argument_id(int slot, std::string_view argument) {
  const auto& list = standard_command_list();
  if (slot < 0 || slot >= static_cast<int>(list.size())) return -1;
  const auto& args = list[slot].args;
  for (size_t k = 0; k < args.size(); ++k)
    if (args[k].name == argument) return static_cast<int>(k);
  return -1;
}

uint8_t standard_slot_or_throw(std::string_view name) {
  int slot = standard_command_slot(name);
  if (slot < 0) throw std::invalid_argument("no command named " + std::string(name));
  return static_cast<uint8_t>(slot);
}

uint8_t standard_argument_or_throw(int slot, std::string_view argument) {
  int id = standard_argument_id(slot, argument);
  if (id < 0)
    throw std::invalid_argument("command " + std::to_string(slot) + " has no argument " + std::string(argument));
  return static_cast<uint8_t>(id);
}
