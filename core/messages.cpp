#include "core/messages.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "core/process_state.h"
#include "core/utilities.h"
#include "platform/host_fs.h"
#include "platform/message_box.h"
#include "platform/message_window.h"
#include "platform/spawn.h"
#include "platform/text_encoding.h"

MsgArg::MsgArg(int v) : kind(integer), i(v) {}
MsgArg::MsgArg(long v) : kind(integer), i(v) {}
MsgArg::MsgArg(long long v) : kind(integer), i(v) {}
MsgArg::MsgArg(unsigned v) : kind(integer), i(v) {}
MsgArg::MsgArg(unsigned long v) : kind(integer), i(static_cast<int64_t>(v)) {}
MsgArg::MsgArg(unsigned long long v) : kind(integer), i(static_cast<int64_t>(v)) {}
MsgArg::MsgArg(double v) : kind(real), d(v) {}
MsgArg::MsgArg(const char* v) : kind(text), s(v ? v : "") {}
MsgArg::MsgArg(std::string_view v) : kind(text), s(v) {}
MsgArg::MsgArg(const std::string& v) : kind(text), s(v) {}

MessageCatalogue message_catalogue;

namespace {

const char* const default_caption = "QUOLEN Debug Info.";

}  // namespace

std::string message_caption = default_caption;

bool (*msg_script_position)(std::string* source_file, int32_t* line) = nullptr;
bool (*msg_debug_mode)() = nullptr;
std::string (*msg_source_folder)() = nullptr;
uint32_t (*msg_owner_window)() = nullptr;
void (*msg_cursor_request_show)() = nullptr;

// ---------------------------------------------------------------------------
// Texts

namespace {

// The libraries this program is linked with, and their notices.
const char* const licence_notice =
    "This program uses the following libraries.\n\n"
    "Ogg Vorbis: libogg, libvorbis and libvorbisfile, Copyright (c) Xiph.Org Foundation. "
    "Ogg and Vorbis are trademarks of the Xiph.Org Foundation.\n\n"
    "libpng: Copyright (c) the PNG Reference Library Authors. http://www.libpng.org/pub/png/\n\n"
    "zlib: a general purpose compression library by Jean-loup Gailly and Mark Adler. https://zlib.net/\n\n"
    "libdeflate: Copyright (c) Eric Biggers, under the MIT License.\n\n"
    "libjpeg-turbo: this software is based in part on the work of the Independent JPEG Group.\n\n"
    "FreeType: portions of this software are copyright (c) The FreeType Project (www.freetype.org).\n\n"
    "SDL2, fontconfig, GTK 3 and FFmpeg (libavformat, libavcodec, libswscale, libswresample) are used "
    "under their licences; GTK and FFmpeg under the GNU Lesser General Public License.";

struct BuiltinText {
  int32_t number;
  const char* text;
};

const BuiltinText builtin_texts[] = {
    {100000, licence_notice},
    // メモリ不足です。
    {100010,
     "\x83\x81\x83\x82\x83\x8A\x95s\x91\xAB\x82\xC5\x82\xB7\x81"
     "B"},
    // [%s]ファイルを\n読み込めませんでした。
    {104010,
     "[%s]\x83t\x83@\x83"
     "C\x83\x8B\x82\xF0\n\x93\xC7\x82\xDD\x8D\x9E\x82\xDF\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81"
     "B"},
    // メモリ不足のため[%s]ファイルを\n読み込めませんでした。
    {104030,
     "\x83\x81\x83\x82\x83\x8A\x95s\x91\xAB\x82\xCC\x82\xBD\x82\xDF[%s]\x83t\x83@\x83"
     "C\x83\x8B\x82\xF0\n\x93\xC7\x82\xDD\x8D\x9E\x82\xDF\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81"
     "B"},
    // [%s]ファイルが\n存在しません。
    {104060,
     "[%s]\x83t\x83@\x83"
     "C\x83\x8B\x82\xAA\n\x91\xB6\x8D\xDD\x82\xB5\x82\xDC\x82\xB9\x82\xF1\x81"
     "B"},
    // パックファイル中に破損ファイルが見つかりました。\n\nPacFile = %s\nFile = %s
    {104100,
     "\x83p\x83"
     "b\x83N\x83t\x83@\x83"
     "C\x83\x8B\x92\x86\x82\xC9\x94j\x91\xB9\x83t\x83@\x83"
     "C\x83\x8B\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB5\x82\xBD\x81"
     "B\n\nPacFile = %s\nFile = %s"},
    // フォルダの数が多すぎます。
    {104110,
     "\x83t\x83H\x83\x8B\x83_\x82\xCC\x90\x94\x82\xAA\x91\xBD\x82\xB7\x82\xAC\x82\xDC\x82\xB7\x81"
     "B"},
    // フォルダの階層が深すぎます。
    {104111,
     "\x83t\x83H\x83\x8B\x83_\x82\xCC\x8A"
     "K\x91w\x82\xAA\x90[\x82\xB7\x82\xAC\x82\xDC\x82\xB7\x81"
     "B"},
    // パックファイル仕様が現在の仕様と一致しません。\n\n[%s]
    {104120,
     "\x83p\x83"
     "b\x83N\x83t\x83@\x83"
     "C\x83\x8B\x8E"
     "d\x97l\x82\xAA\x8C\xBB\x8D\xDD\x82\xCC\x8E"
     "d\x97l\x82\xC6\x88\xEA\x92v\x82\xB5\x82\xDC\x82\xB9\x82\xF1\x81"
     "B\n\n[%s]"},
    // パックファイルを同時に扱えるのは %d 個までです。
    {104130,
     "\x83p\x83"
     "b\x83N\x83t\x83@\x83"
     "C\x83\x8B\x82\xF0\x93\xAF\x8E\x9E\x82\xC9\x88\xB5\x82\xA6\x82\xE9\x82\xCC\x82\xCD %d "
     "\x8C\xC2\x82\xDC\x82\xC5\x82\xC5\x82\xB7\x81"
     "B"},
    // パックファイル内に含まれるファイルが、合計 %d 個を超えました。
    {104140,
     "\x83p\x83"
     "b\x83N\x83t\x83@\x83"
     "C\x83\x8B\x93\xE0\x82\xC9\x8A\xDC\x82\xDC\x82\xEA\x82\xE9\x83t\x83@\x83"
     "C\x83\x8B\x82\xAA\x81"
     "A\x8D\x87\x8Cv %d \x8C\xC2\x82\xF0\x92\xB4\x82\xA6\x82\xDC\x82\xB5\x82\xBD\x81"
     "B"},
    // パックファイル内のファイル\n[%s]が\n重複しています。
    {104150,
     "\x83p\x83"
     "b\x83N\x83t\x83@\x83"
     "C\x83\x8B\x93\xE0\x82\xCC\x83t\x83@\x83"
     "C\x83\x8B\n[%s]\x82\xAA\n\x8F"
     "d\x95\xA1\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB7\x81"
     "B"},
    // メモリ不足により\n[%s]ファイルを展開出来ませんでした。
    {106010,
     "\x83\x81\x83\x82\x83\x8A\x95s\x91\xAB\x82\xC9\x82\xE6\x82\xE8\n[%s]\x83t\x83@\x83"
     "C\x83\x8B\x82\xF0\x93W\x8A"
     "J\x8Fo\x97\x88\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81"
     "B"},
    // [内部エラー]\n\nバッファ不足により\n[%s]ファイルを展開出来ませんでした。
    {900040,
     "[\x93\xE0\x95\x94\x83G\x83\x89\x81[]\n\n\x83o\x83"
     "b\x83t\x83@\x95s\x91\xAB\x82\xC9\x82\xE6\x82\xE8\n[%s]\x83t\x83@\x83"
     "C\x83\x8B\x82\xF0\x93W\x8A"
     "J\x8Fo\x97\x88\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81"
     "B"},
    // [内部エラー]\n\nパックファイル[%s]が\nオープンできませんでした。
    {901040,
     "[\x93\xE0\x95\x94\x83G\x83\x89\x81[]\n\n\x83p\x83"
     "b\x83N\x83t\x83@\x83"
     "C\x83\x8B[%s]\x82\xAA\n\x83I\x81[\x83v\x83\x93\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5"
     "\x82\xBD\x81"
     "B"},
};

// [内部エラー]\n\nエラー文字列の指定ミスです。\nシステム開発者までお問い合わせください。
const char* const unknown_number_text =
    "[\x93\xE0\x95\x94\x83G\x83\x89\x81[]\n\n\x83G\x83\x89\x81[\x95\xB6\x8E\x9A\x97\xF1\x82\xCC\x8Ew\x92\xE8\x83~"
    "\x83X\x82\xC5\x82\xB7\x81"
    "B\n\x83V\x83X\x83"
    "e\x83\x80\x8A"
    "J\x94\xAD\x8E\xD2\x82\xDC\x82\xC5\x82\xA8\x96\xE2\x82\xA2\x8D\x87\x82\xED\x82\xB9\x82\xAD\x82\xBE\x82\xB3\x82\xA2"
    "\x81"
    "B";

// [対象ファイル]\n%s\n\n[場所]\n%d 行目\n\n[内容]\n\n
const char* const position_prefix =
    "[\x91\xCE\x8F\xDB\x83t\x83@\x83"
    "C\x83\x8B]\n%s\n\n[\x8F\xEA\x8F\x8A]\n%d \x8Ds\x96\xDA\n\n[\x93\xE0\x97"
    "e]\n\n";

// 編集(&E)
const char* const edit_label = "\x95\xD2\x8FW(&E)";
// 終了(&X)
const char* const exit_label = "\x8FI\x97\xB9(&X)";

constexpr size_t message_limit = 1023;  // the 1024-byte message buffers, less the terminator

}  // namespace

// ---------------------------------------------------------------------------
// Formatter

namespace {

// Cuts `text` to at most `limit` bytes, ending on a character boundary.
void cut_on_boundary(std::string& text, size_t limit) {
  if (text.size() <= limit) return;
  const char* p = text.data();
  const char* end = p + text.size();
  size_t keep = 0;
  while (p < end) {
    size_t n = sjis_char_length(p, end);
    if (keep + n > limit) break;
    keep += n;
    p += n;
  }
  text.resize(keep);
}

struct Field {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  int width = 0;
  int precision = -1;  // -1: none
  bool wide = false;   // a 64-bit length modifier was given
  char conv = 0;
};

constexpr int field_cap = 1023;  // no field is wider than the whole message

void pad(std::string& out, const std::string& text, const Field& field) {
  size_t w = static_cast<size_t>(field.width);
  if (text.size() >= w) {
    out += text;
  } else if (field.left) {
    out += text;
    out.append(w - text.size(), ' ');
  } else {
    out.append(w - text.size(), ' ');
    out += text;
  }
}

// Builds a printf conversion from parsed, bounded pieces only; the
// format text itself is never handed to the C library.
std::string c_format(const Field& field, const char* length, char conv) {
  std::string f = "%";
  if (field.left) f += '-';
  if (field.plus) f += '+';
  if (field.space) f += ' ';
  if (field.alt) f += '#';
  if (field.zero) f += '0';
  if (field.width > 0) f += std::to_string(field.width);
  if (field.precision >= 0) {
    f += '.';
    f += std::to_string(field.precision);
  }
  f += length;
  f += conv;
  return f;
}

int64_t real_to_int(double v) {
  // NaN, infinities and values outside the 64-bit range give INT64_MIN;
  // every other value truncates toward zero.
  if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(v);
}

void render_integer(std::string& out, const Field& field, int64_t v) {
  char buf[field_cap + 64];
  char conv = field.conv == 'i' ? 'd' : field.conv;
  if (conv == 'd') {
    std::snprintf(buf, sizeof buf, c_format(field, "ll", 'd').c_str(), static_cast<long long>(v));
  } else {
    // Unsigned forms: a value that fits 32 bits is shown as the 32-bit value
    // it was (so -1 is ffffffff) unless a 64-bit length was asked for.
    uint64_t u = static_cast<uint64_t>(v);
    if (!field.wide && v >= INT32_MIN && v <= INT32_MAX) u = static_cast<uint32_t>(v);
    std::snprintf(buf, sizeof buf, c_format(field, "ll", conv).c_str(), static_cast<unsigned long long>(u));
  }
  out += buf;
}

void render_real(std::string& out, const Field& field, double v) {
  char buf[field_cap * 2 + 400];  // 309 integer digits of the largest double, precision, width
  std::snprintf(buf, sizeof buf, c_format(field, "", field.conv).c_str(), v);
  out += buf;
}

void render_text(std::string& out, const Field& field, const std::string& s) {
  std::string shown = s;
  if (field.precision >= 0) cut_on_boundary(shown, static_cast<size_t>(field.precision));
  pad(out, shown, field);
}

std::string integer_text(int64_t v) { return std::to_string(v); }

std::string real_text(double v) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

}  // namespace

std::string msg_format(const char* format, std::initializer_list<MsgArg> args, size_t limit) {
  std::string out;
  if (format == nullptr) return out;
  const MsgArg* next = args.begin();
  const MsgArg* end_args = args.end();
  auto take = [&]() -> const MsgArg* { return next < end_args ? next++ : nullptr; };
  const char* p = format;
  // Growing far past the limit is pointless; the cut below keeps the limit.
  while (*p && out.size() <= limit + 8) {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    const char* start = p++;
    if (*p == '%') {
      out += '%';
      ++p;
      continue;
    }
    Field field;
    for (;; ++p) {
      if (*p == '-')
        field.left = true;
      else if (*p == '+')
        field.plus = true;
      else if (*p == ' ')
        field.space = true;
      else if (*p == '#')
        field.alt = true;
      else if (*p == '0')
        field.zero = true;
      else
        break;
    }
    if (*p == '*') {
      const MsgArg* a = take();
      int64_t w = a && a->kind == MsgArg::integer ? a->i : 0;
      if (w < 0) {
        field.left = true;
        w = w == INT64_MIN ? field_cap : -w;
      }
      field.width = static_cast<int>(w > field_cap ? field_cap : w);
      ++p;
    } else {
      int64_t w = 0;
      while (*p >= '0' && *p <= '9') {
        w = w * 10 + (*p++ - '0');
        if (w > field_cap) w = field_cap;
      }
      field.width = static_cast<int>(w);
    }
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        const MsgArg* a = take();
        int64_t v = a && a->kind == MsgArg::integer ? a->i : -1;
        field.precision = v < 0 ? -1 : static_cast<int>(v > field_cap ? field_cap : v);
        ++p;
      } else {
        int64_t v = 0;
        while (*p >= '0' && *p <= '9') {
          v = v * 10 + (*p++ - '0');
          if (v > field_cap) v = field_cap;
        }
        field.precision = static_cast<int>(v);
      }
    }
    // Length modifiers: read and noted; the arguments carry their own size.
    for (;;) {
      if (*p == 'h' || *p == 'L' || *p == 'q' || *p == 'z' || *p == 't') {
        if (*p == 'q') field.wide = true;
        ++p;
      } else if (*p == 'l' || *p == 'j') {
        if (*p == 'j' || p[1] == 'l') field.wide = true;
        ++p;
      } else if (*p == 'I') {
        if (p[1] == '6' && p[2] == '4') {
          field.wide = true;
          p += 3;
        } else if (p[1] == '3' && p[2] == '2') {
          p += 3;
        } else {
          ++p;
        }
      } else {
        break;
      }
    }
    field.conv = *p;
    switch (field.conv) {
      case 'd':
      case 'i':
      case 'u':
      case 'o':
      case 'x':
      case 'X': {
        const MsgArg* a = take();
        if (a == nullptr) break;
        if (a->kind == MsgArg::integer)
          render_integer(out, field, a->i);
        else if (a->kind == MsgArg::real)
          render_integer(out, field, real_to_int(a->d));
        else
          render_text(out, field, a->s);
        break;
      }
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A': {
        const MsgArg* a = take();
        if (a == nullptr) break;
        if (a->kind == MsgArg::real)
          render_real(out, field, a->d);
        else if (a->kind == MsgArg::integer)
          render_real(out, field, static_cast<double>(a->i));
        else
          render_text(out, field, a->s);
        break;
      }
      case 's':
      case 'S': {
        const MsgArg* a = take();
        if (a == nullptr) break;
        if (a->kind == MsgArg::text)
          render_text(out, field, a->s);
        else if (a->kind == MsgArg::integer)
          render_text(out, field, integer_text(a->i));
        else
          render_text(out, field, real_text(a->d));
        break;
      }
      case 'c':
      case 'C': {
        const MsgArg* a = take();
        if (a == nullptr) break;
        std::string ch;
        if (a->kind == MsgArg::text) {
          const char* b = a->s.data();
          ch.assign(b, sjis_char_length(b, b + a->s.size()));
        } else {
          int64_t v = a->kind == MsgArg::integer ? a->i : real_to_int(a->d);
          uint8_t byte = static_cast<uint8_t>(v);
          if (byte != 0) ch.assign(1, static_cast<char>(byte));
        }
        Field plain = field;
        plain.precision = -1;
        pad(out, ch, plain);
        break;
      }
      case 'p': {
        const MsgArg* a = take();
        if (a == nullptr) break;
        Field hex = field;
        hex.conv = 'x';
        hex.alt = true;
        hex.wide = true;
        if (a->kind == MsgArg::integer)
          render_integer(out, hex, a->i);
        else
          render_text(out, field, a->kind == MsgArg::text ? a->s : real_text(a->d));
        break;
      }
      case 'n':
        // Writes nothing anywhere; the argument it would have used is passed over.
        take();
        break;
      default:
        // Not a conversion: the text stands as written (a '%' at the very end too).
        out.append(start, p);
        continue;
    }
    ++p;
  }
  cut_on_boundary(out, limit);
  return out;
}

// ---------------------------------------------------------------------------
// Catalogue

const char* msg_lookup_text(int32_t number) {
  const char* text = nullptr;
  int32_t count = message_catalogue.count;
  if (count < 0) count = 0;
  if (count > message_catalogue_capacity) count = message_catalogue_capacity;
  for (int32_t k = 0; k < count; ++k) {
    if (message_catalogue.entries[k].number == number) {
      text = message_catalogue.entries[k].text.c_str();
      break;
    }
  }
  for (const BuiltinText& b : builtin_texts) {
    if (b.number == number) return b.text;
  }
  return text ? text : unknown_number_text;
}

// ---------------------------------------------------------------------------
// Raising and showing

namespace {

// What a shown window needs, copied when it is shown: later messages change
// the shared state but never what an open window works with.
struct WindowState {
  std::string text;
  std::string caption;
  bool has_target = false;
  std::string target_file;
  int32_t target_line = 1;
};

struct PendingItem {
  bool is_box = false;
  WindowState window;  // a message window
  std::string box_caption, box_text;
};

std::mutex message_lock;  // composing, message_shown, the log and the queue
uint8_t message_shown = 0;
std::string message_buffer;
const char* editor_target_file = nullptr;
std::string editor_target_storage;
int32_t editor_target_line = 1;
std::deque<MsgRecord> raised_log;
uint64_t raised_count = 0;
std::deque<PendingItem> pending_items;

// Static initialisation runs on the thread that starts the program, which is
// the main thread until msg_set_main_thread names another.
std::mutex main_thread_lock;
std::thread::id main_thread_id = std::this_thread::get_id();

bool on_main_thread() {
  std::lock_guard<std::mutex> g(main_thread_lock);
  return main_thread_id == std::this_thread::get_id();
}

// A window may open here and now: on the main thread, with no lock held.
bool may_show_now() { return on_main_thread() && !engine_lock.held(); }

void run_window(const WindowState& state) {
  if (msg_cursor_request_show) msg_cursor_request_show();
  bool debug = msg_debug_mode && msg_debug_mode();
  PlatMessageWindow w;
  w.caption_sjis = state.caption;
  w.text_sjis = state.text;
  w.edit_label_sjis = edit_label;
  w.exit_label_sjis = exit_label;
  w.edit_present = debug;
  w.edit_enabled = debug && state.has_target;
  w.default_button = w.edit_enabled ? plat_message_window_edit : plat_message_window_exit;
  w.owner = msg_owner_window ? msg_owner_window() : 0;
  plat_message_window_run(w, [&state] {
    if (!state.has_target) return;
    // The script as a host file: its Shift-JIS name found in the source
    // folder the way the engine finds names (case folded, either slash as a
    // separator, never outside the folder). A missing file has no editor,
    // and neither has a folder (an empty name designates the folder itself).
    std::string root = msg_source_folder ? msg_source_folder() : std::string();
    if (plat_fs_kind(state.target_file, root) != plat_fs_file) return;
    std::string path = plat_fs_find(state.target_file, root);
    if (path.empty()) return;
    std::string program = plat_find_editor(path);
    if (program.empty()) return;
    // The program's host path is UTF-8, not Shift-JIS: its file name is
    // what follows the last '/'.
    std::string program_name = program.substr(program.rfind('/') + 1);
    MsgEditorCommand command = msg_editor_command(program_name, path, state.target_line);
    std::vector<std::string> argv;
    argv.reserve(command.args.size() + 1);
    argv.push_back(program);
    argv.insert(argv.end(), command.args.begin(), command.args.end());
    plat_spawn(program, argv);
  });
}

void show_box(const std::string& caption, const std::string& text) { plat_message_box(caption, text, MB_SYSTEMMODAL); }

// The window's own copy of the text, the caption and the editor target;
// called with message_lock held.
WindowState capture_window_state(const std::string& text) {
  WindowState state;
  state.text = text;
  cut_on_boundary(state.text, message_limit);
  state.caption = message_caption;
  state.has_target = editor_target_file != nullptr;
  if (state.has_target) state.target_file = editor_target_file;
  state.target_line = editor_target_line;
  return state;
}

// Never opened off the main thread or under engine_lock: queued for the main
// loop instead, and this thread goes on (a fatal message has already set the
// quit request it will see).
void show_or_queue(WindowState state) {
  if (!may_show_now()) {
    std::lock_guard<std::mutex> g(message_lock);
    pending_items.push_back(PendingItem{false, std::move(state), {}, {}});
    return;
  }
  run_window(state);
}

void raise(int32_t number, uint8_t severity, bool positioned, std::initializer_list<MsgArg> args, bool expand) {
  // The position is asked for before the message lock is taken, so the
  // interpreter's answer may itself raise a message without a deadlock.
  std::string file;
  int32_t line = 0;
  bool has_position = positioned && msg_script_position && msg_script_position(&file, &line);
  WindowState to_show;
  bool show = false;
  {
    std::lock_guard<std::mutex> g(message_lock);
    editor_target_file = nullptr;
    editor_target_line = 1;
    const char* text = msg_lookup_text(number);
    std::string composed;
    if (has_position) {
      composed = msg_format(position_prefix, {file, line}, message_limit);
      editor_target_storage = file;
      editor_target_file = editor_target_storage.c_str();
      editor_target_line = line;
    }
    // Texts raised without arguments are copied as they stand, never formatted.
    composed += expand ? msg_format(text, args, message_limit) : std::string(text);
    cut_on_boundary(composed, message_limit);
    message_buffer = composed;
    raised_log.push_back({number, severity, message_buffer});
    ++raised_count;
    while (raised_log.size() > 256) raised_log.pop_front();
    if (severity == 1) quit_requested.store(1);
    if (!message_shown) {
      message_shown = 1;
      show = true;
      to_show = capture_window_state(message_buffer);
    }
  }
  if (show) show_or_queue(std::move(to_show));
}

// Raising never throws, whatever the caller is in the middle of: a message
// that cannot even be composed (no memory for its text) still acts on its
// severity.
void raise_never_throwing(int32_t number, uint8_t severity, bool positioned, std::initializer_list<MsgArg> args,
                          bool expand) noexcept {
  try {
    raise(number, severity, positioned, args, expand);
  } catch (...) {
    if (severity == 1) quit_requested.store(1);
  }
}

}  // namespace

void msg_raise(int32_t number, uint8_t severity) { raise_never_throwing(number, severity, false, {}, false); }
void msg_raise_at(int32_t number, uint8_t severity) { raise_never_throwing(number, severity, true, {}, false); }
void msg_raise_fmt(int32_t number, uint8_t severity, std::initializer_list<MsgArg> args) {
  raise_never_throwing(number, severity, false, args, true);
}
void msg_raise_at_fmt(int32_t number, uint8_t severity, std::initializer_list<MsgArg> args) {
  raise_never_throwing(number, severity, true, args, true);
}

void msg_show_dialog(const std::string& text) {
  WindowState state;
  {
    std::lock_guard<std::mutex> g(message_lock);
    if (message_shown) return;
    message_shown = 1;
    state = capture_window_state(text);
  }
  show_or_queue(std::move(state));
}

int msg_box_fmt(const char* caption, const char* format, std::initializer_list<MsgArg> args) {
  std::string text = msg_format(format, args, message_limit);
  std::string cap = caption ? caption : "";
  if (!may_show_now()) {
    std::lock_guard<std::mutex> g(message_lock);
    PendingItem item;
    item.is_box = true;
    item.box_caption = std::move(cap);
    item.box_text = std::move(text);
    pending_items.push_back(std::move(item));
    return IDOK;
  }
  return plat_message_box(cap, text, MB_SYSTEMMODAL);
}

void msg_set_main_thread() {
  std::lock_guard<std::mutex> g(main_thread_lock);
  main_thread_id = std::this_thread::get_id();
}

void msg_drain_pending() {
  if (!on_main_thread()) return;
  for (;;) {
    PendingItem item;
    {
      std::lock_guard<std::mutex> g(message_lock);
      if (pending_items.empty()) return;
      item = std::move(pending_items.front());
      pending_items.pop_front();
    }
    if (item.is_box)
      show_box(item.box_caption, item.box_text);
    else
      run_window(item.window);
  }
}

bool msg_pending() {
  std::lock_guard<std::mutex> g(message_lock);
  return !pending_items.empty();
}

std::vector<MsgRecord> msg_raised_log() {
  std::lock_guard<std::mutex> g(message_lock);
  return {raised_log.begin(), raised_log.end()};
}

uint64_t msg_raised_count() {
  std::lock_guard<std::mutex> g(message_lock);
  return raised_count;
}

void msg_reset_run() {
  std::lock_guard<std::mutex> g(message_lock);
  raised_log.clear();
  raised_count = 0;
  pending_items.clear();
  message_shown = 0;
  message_buffer.clear();
  editor_target_file = nullptr;
  editor_target_line = 1;
  message_caption = default_caption;
  quit_requested.store(0);
}

// ---------------------------------------------------------------------------
// Editor command lines

namespace {

struct EditorForm {
  const char* program;  // the editor's program file name
  const char* format;   // %c is the double quotation mark, %s the path, %d the line
};

const EditorForm editor_forms[] = {
    {"apsaly.exe", " /j%d %s"},       {"EmEditor.exe", " %c%s%c /l %d"}, {"Ginnie.exe", " %c%s%c /r%d"},
    {"GinnieFE.exe", " %c%s%c /r%d"}, {"Jcref.exe", " %c%s%c /r%d"},     {"JmEdit2.exe", " %c%s%c/%d"},
    {"K2Editor.exe", " %s /j%d"},     {"MIW.exe", " %c%s+%d%c"},         {"oseditor2.exe", " /j%d %s"},
    {"otbedit.exe", " %s /r%d"},      {"QXW32.exe", " -J%d %c%s%c"},     {"tepa.exe", " /j%d %c%s%c"},
    {"TeraPad.exe", " /jl=%d %s"},    {"whinny.exe", " %c%s/%d%c"},      {"WZEDITOR.exe", " %s /j%d"},
    {"sakura.exe", " %c%s%c -Y=%d"},  {"hidemaru.exe", " /j%d %c%s%c"},
};
const EditorForm other_editor = {"", " %s"};

bool same_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    char x = a[k], y = b[k];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool names_editor(const std::string& program_name, const char* form_name) {
  std::string_view want(form_name);
  if (same_nocase(program_name, want)) return true;
  // Host programs carry no ".exe".
  want.remove_suffix(4);
  return same_nocase(program_name, want);
}

}  // namespace

MsgEditorCommand msg_editor_command(const std::string& program_name, const std::string& path, int32_t line) {
  const EditorForm* form = &other_editor;
  for (const EditorForm& f : editor_forms) {
    if (names_editor(program_name, f.program)) {
      form = &f;
      break;
    }
  }
  MsgEditorCommand command;
  // The command-line text as the editor expects it (kept to record what was
  // asked for; never parsed), and the same as an argument vector.
  // The format is split at its spaces into arguments and the values are put
  // into each whole, so no path can add or split an argument.
  std::string params;
  std::vector<std::string> args;
  std::string token;
  bool in_token = false;
  std::string line_text = std::to_string(line);
  for (const char* p = form->format; *p; ++p) {
    if (*p == ' ') {
      if (in_token) args.push_back(token);
      token.clear();
      in_token = false;
      params += ' ';
      continue;
    }
    in_token = true;
    if (*p == '%' && p[1]) {
      ++p;
      if (*p == 'c') {
        params += '"';  // a quotation mark groups, it is no part of an argument
      } else if (*p == 's') {
        params += path;
        token += path;
      } else if (*p == 'd') {
        params += line_text;
        token += line_text;
      }
      continue;
    }
    params += *p;
    token += *p;
  }
  if (in_token) args.push_back(token);
  command.parameters = params;
  command.args = std::move(args);
  return command;
}
