// What a headless run is asked to do: the command line of qn_headless and
// the two small texts it reads, the timed input file and the list of
// variables to report.
//
// Input file, one event a line ('#' starts a comment, blank lines are
// skipped; events of one frame keep their order):
//   frame K key down|up VK     virtual-key code VK (decimal or 0x hex)
//   frame K mouse X Y [B]      cursor to client position X, Y of the main
//                              window; B the buttons held from then on
//                              (1 left, 2 right, 4 middle, summed), left as
//                              they were when B is omitted
//   frame K wheel D            wheel turned by D (120 a notch, > 0 forward)
//   frame K close              the main window's close box
//   frame K box ANSWER         the next message box shown from frame K on
//                              is answered ok, cancel, abort, retry, ignore,
//                              yes, no or with a number 1..7
// An event of frame K reaches the engine as window messages before frame K
// runs, so frame K's input update sees it; K counts from 1 (a box answer may
// also be given for frame 0, the start-up).
//
// Variables: items separated by ',', ';' or line breaks, each a kind and a
// number with up to 8 element indices: "int 1100[3]", "real 1200",
// "text 1300[0]", "int 1101[1][2]". Without an index the whole variable is
// reported; one index is an element number, as many indices as the
// variable has dimensions pick the element by its position.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class RunInputKind : uint8_t { key, mouse, wheel, close, box };

struct RunInput {
  uint64_t frame = 0;
  RunInputKind kind = RunInputKind::key;
  uint32_t key = 0;  // key: virtual-key code
  bool down = false;
  int32_t x = 0, y = 0;  // mouse: client position
  int32_t buttons = -1;  // mouse: buttons held after the event, -1 unchanged
  int32_t delta = 0;     // wheel
  int32_t answer = 0;    // box: IDOK .. IDNO
  int line = 0;          // line of the input file
};

enum class RunVarKind : uint8_t { integer, real, text };

struct RunVarRequest {
  std::string text;  // the item as written, trimmed
  RunVarKind kind = RunVarKind::integer;
  int32_t number = 0;
  std::vector<int64_t> indices;  // empty: the whole variable
};

struct RunOptions {
  std::string game_dir;
  uint64_t frames = 0;  // at least 1
  std::vector<RunInput> inputs;
  std::vector<RunVarRequest> vars;
  std::string frames_out;  // folder for raw pictures and the sound's WAV file; empty: none
  uint64_t every = 0;      // a picture every `every` frames; 0: only the last
  std::string out;         // JSON file; empty: standard output
  int workers = 1;         // processors the engine is told it has
};

// Parses an input file; on failure `error` names the line and the fault.
// Events come out ordered by frame, those of one frame in file order.
bool qnh_parse_input(std::string_view text, std::vector<RunInput>* out, std::string* error);
// Parses a list of variables (appended to `out`).
bool qnh_parse_vars(std::string_view text, std::vector<RunVarRequest>* out, std::string* error);
// Parses the command line (reading the input file it names). Paths are made
// absolute against the current folder, which the run leaves for the game's.
bool qnh_parse_command_line(int argc, char** argv, RunOptions* out, std::string* error);
// The command line's help text.
const char* qnh_usage();
