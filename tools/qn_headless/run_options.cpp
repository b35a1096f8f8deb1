/*
 * Turns the command line, the timed input file and the variable list into a RunOptions.
 * qnh_parse_command_line walks the arguments, hands each --vars value to qnh_parse_vars at once,
 * and passes the input file to qnh_parse_input only after the other options have been checked.
 * Numbers go through to_integer, which enforces the range the caller gives. Parsers build their
 * result in a local and hand it over at the end, so a failure returns false with a message and
 * leaves the caller's result as it was.
 */
#include "tools/qn_headless/run_options.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <fstream>
#include <sstream>

#include "platform/message_box.h"

namespace {

// 2^40 frames. It fits a signed 64-bit integer, so it can serve as a to_integer bound, and adding
// 1 to a frame number cannot overflow.
constexpr uint64_t kMaxFrames = uint64_t{1} << 40;

// Newline is left out because the callers cut text into lines themselves. '\r' is in, so lines
// that end in "\r\n" parse the same.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The words are views into `line`, valid only as long as the text behind it lives.
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_space(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !is_space(line[i])) ++i;
    // Trailing blanks leave start at the end of the line; without this test they would add an
    // empty word.
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (is_space(s.front()) || s.front() == '\n')) s.remove_prefix(1);
  while (!s.empty() && (is_space(s.back()) || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// A whole word as a signed integer in [lo, hi]: decimal, or hex after "0x".
bool to_integer(std::string_view w, int64_t lo, int64_t hi, int64_t* out) {
  // The sign is taken off first, so a negative hex number works too: "-0x10" is -16.
  bool negative = !w.empty() && w.front() == '-';
  if (negative) w.remove_prefix(1);
  int base = 10;
  // Needs at least one digit after the prefix. A bare "0x" stays decimal, where parsing stops at
  // the 'x' and the word is refused.
  if (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X')) {
    base = 16;
    w.remove_prefix(2);
  }
  // Refuses an empty word, a lone "-", a leading "+" and a second sign as in "--5".
  if (w.empty() || w.front() == '+' || w.front() == '-') return false;
  uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), magnitude, base);
  // The digits must reach the end of the word, so "12a" fails; a number too large for 64 bits
  // fails through ec.
  if (ec != std::errc() || end != w.data() + w.size()) return false;
  // Makes the cast and the negation below well defined.
  if (magnitude > static_cast<uint64_t>(INT64_MAX)) return false;
  int64_t v = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  if (v < lo || v > hi) return false;
  *out = v;
  return true;
}

// Takes a lower-case button name, or its number in the range IDOK to IDNO.
bool box_answer(std::string_view w, int32_t* out) {
  static const struct {
    const char* name;
    int answer;
  } kNames[] = {{"ok", IDOK},         {"cancel", IDCANCEL}, {"abort", IDABORT}, {"retry", IDRETRY},
                {"ignore", IDIGNORE}, {"yes", IDYES},       {"no", IDNO}};
  for (const auto& n : kNames) {
    if (w == n.name) {
      *out = n.answer;
      return true;
    }
  }
  int64_t v = 0;
  if (!to_integer(w, IDOK, IDNO, &v)) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// Returns false so that callers can report and leave in one statement.
bool fail(std::string* error, int line, const std::string& what) {
  *error = "input line " + std::to_string(line) + ": " + what;
  return false;
}

// One event line, already split into words; `in` has its frame and line.
bool parse_event(const std::vector<std::string_view>& w, RunInput* in, std::string* error) {
  const int line = in->line;
  // The caller has made sure that there are at least three words.
  std::string_view kind = w[2];
  size_t n = w.size();
  // The bounds count all words of the line, including "frame", the number and the event name; the
  // message takes those three off. The mouse event's need(5, 6) thus reports "takes 2 or 3
  // values".
  auto need = [&](size_t lo, size_t hi) {
    if (n >= lo && n <= hi) return true;
    std::string what = "'";
    what.append(kind).append("' takes ").append(std::to_string(lo - 3));
    if (hi != lo) what.append(" or ").append(std::to_string(hi - 3));
    fail(error, line, what + " values");
    return false;
  };
  int64_t v = 0;
  if (kind == "key") {
    if (!need(5, 5)) return false;
    in->kind = RunInputKind::key;
    if (w[3] == "down")
      in->down = true;
    else if (w[3] != "up")
      return fail(error, line, "a key goes 'down' or 'up'");
    if (!to_integer(w[4], 1, 254, &v)) return fail(error, line, "a virtual-key code is 1..254");
    in->key = static_cast<uint32_t>(v);
  } else if (kind == "mouse") {
    if (!need(5, 6)) return false;
    in->kind = RunInputKind::mouse;
    int64_t x = 0, y = 0;
    if (!to_integer(w[3], INT16_MIN, INT16_MAX, &x) || !to_integer(w[4], INT16_MIN, INT16_MAX, &y))
      return fail(error, line, "a mouse position is two numbers -32768..32767");
    in->x = static_cast<int32_t>(x);
    in->y = static_cast<int32_t>(y);
    // Without a third value `buttons` keeps its initial value. The run treats a negative one as
    // "no change", which differs from 0, where all buttons are released.
    if (n == 6) {
      if (!to_integer(w[5], 0, 7, &v)) return fail(error, line, "mouse buttons are 0..7 (1 left, 2 right, 4 middle)");
      in->buttons = static_cast<int32_t>(v);
    }
  } else if (kind == "wheel") {
    if (!need(4, 4)) return false;
    in->kind = RunInputKind::wheel;
    // Bounded to 16 bits because the run packs the turn into one word of a message.
    if (!to_integer(w[3], INT16_MIN, INT16_MAX, &v) || v == 0)
      return fail(error, line, "a wheel turn is a number -32768..32767 other than 0");
    in->delta = static_cast<int32_t>(v);
  } else if (kind == "close") {
    if (!need(3, 3)) return false;
    in->kind = RunInputKind::close;
  } else if (kind == "box") {
    if (!need(4, 4)) return false;
    in->kind = RunInputKind::box;
    if (!box_answer(w[3], &in->answer))
      return fail(error, line, "a box answer is ok, cancel, abort, retry, ignore, yes, no or 1..7");
  } else {
    return fail(error, line, std::string("unknown event '").append(kind).append("' (key, mouse, wheel, close, box)"));
  }
  // Checked last, once the kind is known: only a box can need an answer before the first frame.
  if (in->frame == 0 && in->kind != RunInputKind::box)
    return fail(error, line, "input events start at frame 1 (frame 0 is the start-up)");
  return true;
}

// The run changes the current folder to the game's, so relative paths must be resolved before it.
// An empty path stays empty, since that means "not given". If the current folder cannot be read,
// the path comes back unchanged.
std::string absolute(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  char buf[4096];
  if (getcwd(buf, sizeof buf) == nullptr) return path;
  std::string cwd = buf;
  // Only the root folder already ends in a slash.
  if (cwd.back() != '/') cwd += '/';
  return cwd + path;
}

}  // namespace

// Replaces *out on success only; the first bad line ends the parse with its number in the message.
bool qnh_parse_input(std::string_view text, std::vector<RunInput>* out, std::string* error) {
  std::vector<RunInput> events;
  int line_number = 0;
  size_t pos = 0;
  // `<=` lets the last line through even when it is empty; pos then becomes size + 1 and the loop
  // ends.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++line_number;
    // Everything from '#' on is a comment, also after an event.
    if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    std::vector<std::string_view> w = words_of(line);
    // Blank and comment lines are skipped but already counted, so reported line numbers match the
    // file.
    if (w.empty()) continue;
    if (w.size() < 3 || w[0] != "frame") return fail(error, line_number, "an event line is 'frame K EVENT ...'");
    RunInput in;
    in.line = line_number;
    int64_t frame = 0;
    if (!to_integer(w[1], 0, static_cast<int64_t>(kMaxFrames), &frame))
      return fail(error, line_number, "a frame is a number 0.." + std::to_string(kMaxFrames));
    in.frame = static_cast<uint64_t>(frame);
    if (!parse_event(w, &in, error)) return false;
    events.push_back(in);
  }
  // The run delivers events in one forward pass and needs them in frame order. The sort is stable,
  // so events of the same frame keep their order in the file, such as a key going down and then
  // up.
  std::stable_sort(events.begin(), events.end(),
                   [](const RunInput& a, const RunInput& b) { return a.frame < b.frame; });
  *out = std::move(events);
  return true;
}

// Appends to *out, so repeated --vars options add up; nothing is appended if any item is bad.
bool qnh_parse_vars(std::string_view text, std::vector<RunVarRequest>* out, std::string* error) {
  std::vector<RunVarRequest> requests;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find_first_of(",;\n", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view item = trim(text.substr(pos, end - pos));
    pos = end + 1;
    // Doubled or trailing separators are harmless: "int 1,,int 2," gives two requests.
    if (item.empty()) continue;
    RunVarRequest request;
    request.text = std::string(item);
    auto bad = [&](const std::string& what) {
      *error = "variable '" + request.text + "': " + what;
      return false;
    };
    size_t space = item.find_first_of(" \t");
    if (space == std::string_view::npos) return bad("a variable is 'int|real|text NUMBER[INDEX]...'");
    std::string_view kind = item.substr(0, space);
    if (kind == "int")
      request.kind = RunVarKind::integer;
    else if (kind == "real")
      request.kind = RunVarKind::real;
    else if (kind == "text")
      request.kind = RunVarKind::text;
    else
      return bad("the kind is int, real or text");
    std::string_view rest = trim(item.substr(space));
    // In "int 1100 [2][1]" the text before the bracket gives number 1100 and the loop below
    // collects the indices 2 and 1. Blanks around each part are trimmed.
    size_t bracket = rest.find('[');
    int64_t number = 0;
    if (!to_integer(trim(rest.substr(0, bracket)), 0, INT32_MAX, &number)) return bad("the number is 0..2147483647");
    request.number = static_cast<int32_t>(number);
    // Without a bracket nothing is left and the index list stays empty, which asks for the whole
    // variable.
    rest = bracket == std::string_view::npos ? std::string_view() : rest.substr(bracket);
    while (!rest.empty()) {
      if (rest.front() != '[') return bad("indices are written [I]");
      size_t close = rest.find(']');
      if (close == std::string_view::npos) return bad("an index lacks its ']'");
      int64_t index = 0;
      if (!to_integer(trim(rest.substr(1, close - 1)), 0, INT32_MAX, &index)) return bad("an index is 0..2147483647");
      request.indices.push_back(index);
      // Tested after the push, so eight indices pass and the ninth is refused.
      if (request.indices.size() > 8) return bad("a variable has at most 8 indices");
      rest = trim(rest.substr(close + 1));
    }
    requests.push_back(std::move(request));
  }
  out->insert(out->end(), requests.begin(), requests.end());
  return true;
}

// main prints this for --help and after a command-line error. Its option list and limits have to
// be kept in step with the parsers by hand.
const char* qnh_usage() {
  return "usage: qn_headless GAME_DIR --frames N [--input FILE] [--vars LIST]...\n"
         "                   [--frames-out DIR [--every K]] [--out FILE] [--workers N]\n"
         "Runs the game in GAME_DIR on the headless backend for N frames (or until it\n"
         "quits) and writes what it showed, said and saved as one JSON document to FILE\n"
         "(standard output without --out).\n"
         "  --input FILE       timed input: 'frame K key down|up VK', 'frame K mouse X Y [B]',\n"
         "                     'frame K wheel D', 'frame K close', 'frame K box ANSWER'\n"
         "  --vars LIST        variables to report: 'int 1100[3], real 1200, text 1300[0]'\n"
         "  --frames-out DIR   raw BGRA pictures of each window (the last one always) and\n"
         "                     the mixed sound as audio.wav\n"
         "  --every K          a picture every K frames\n"
         "  --workers N        processors the engine sees (default 1)\n";
}

bool qnh_parse_command_line(int argc, char** argv, RunOptions* out, std::string* error) {
  RunOptions o;
  bool frames_given = false, every_given = false;
  std::string input_file;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Moves i on to the value, so the loop does not see that word as an option. The next word is
    // taken as it is, even if it begins with '-'.
    auto value = [&](std::string* v) {
      if (i + 1 >= argc) {
        *error = a + " needs a value";
        return false;
      }
      *v = argv[++i];
      return true;
    };
    // Both bounds are included, and they appear in the message when the value does not fit.
    auto count = [&](uint64_t lo, uint64_t hi, uint64_t* v) {
      std::string s;
      if (!value(&s)) return false;
      int64_t n = 0;
      if (!to_integer(s, static_cast<int64_t>(lo), static_cast<int64_t>(hi), &n)) {
        *error = a + " takes a number " + std::to_string(lo) + ".." + std::to_string(hi);
        return false;
      }
      *v = static_cast<uint64_t>(n);
      return true;
    };
    std::string s;
    uint64_t n = 0;
    if (a == "--frames") {
      if (!count(1, kMaxFrames, &o.frames)) return false;
      frames_given = true;
    } else if (a == "--every") {
      if (!count(1, kMaxFrames, &o.every)) return false;
      every_given = true;
    } else if (a == "--workers") {
      if (!count(1, 64, &n)) return false;
      o.workers = static_cast<int>(n);
    } else if (a == "--input") {
      if (!value(&input_file)) return false;
    } else if (a == "--vars") {
      if (!value(&s) || !qnh_parse_vars(s, &o.vars, error)) return false;
    } else if (a == "--frames-out") {
      if (!value(&o.frames_out)) return false;
    } else if (a == "--out") {
      if (!value(&o.out)) return false;
    } else if (!a.empty() && a[0] == '-') {
      *error = "unknown option " + a;
      return false;
    } else if (o.game_dir.empty()) {
      // The first word without a dash is the game folder; a second one is an error.
      o.game_dir = a;
    } else {
      *error = "one game folder only";
      return false;
    }
  }
  if (o.game_dir.empty()) {
    *error = "no game folder given";
    return false;
  }
  if (!frames_given) {
    *error = "--frames N is required";
    return false;
  }
  // Tested after the loop, so the two options may come in either order.
  if (every_given && o.frames_out.empty()) {
    *error = "--every needs --frames-out";
    return false;
  }
  if (!input_file.empty()) {
    std::ifstream f(input_file, std::ios::binary);
    if (!f) {
      *error = "cannot read the input file " + input_file;
      return false;
    }
    std::stringstream text;
    text << f.rdbuf();
    if (!qnh_parse_input(text.str(), &o.inputs, error)) {
      *error = input_file + ": " + *error;
      return false;
    }
  }
  // The input file needs no such step, as it has already been read.
  o.game_dir = absolute(o.game_dir);
  o.frames_out = absolute(o.frames_out);
  o.out = absolute(o.out);
  *out = std::move(o);
  return true;
}
