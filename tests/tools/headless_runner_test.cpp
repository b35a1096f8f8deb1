// qn_headless: whole games run as their own processes, checked through the
// JSON they report; and the runner's parsers and report writer in-process.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "core/resource_store.h"
#include "platform/message_box.h"
#include "platform/text_encoding.h"
#include "tests/shell/engine_reset.h"
#include "tests/support/demo_game.h"
#include "tests/support/headless_runner_client.h"
#include "tests/support/image_writers.h"
#include "tests/support/json_reader.h"
#include "tests/support/program_writer.h"
#include "tests/support/test_fonts.h"
#include "tools/qn_headless/run_options.h"
#include "tools/qn_headless/run_report.h"

namespace {

// A folder `name` made in `parent`; its path.
std::string make_folder(const std::string& parent, const std::string& name) {
  // mkdir makes one level, so for a nested name such as "saves/save" the caller makes the outer
  // folder first. Its result is not looked at; a folder that could not be made shows up when the
  // test writes into it.
  std::string p = parent + "/" + name;
  mkdir(p.c_str(), 0755);
  return p;
}

// The bytes of a file, unchanged. A file that cannot be opened gives an empty string, so callers
// compare the size or the digest to notice it.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Two hex digits make one byte: "8366" gives 0x83 0x66. A lone digit at the end is dropped, and
// std::stoi throws when a pair does not start with a hex digit.
std::string hex_to_bytes(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// The first value of the first reported variable with this number. When there is none the test is
// marked as failed but goes on with 0, so one missing entry does not hide the checks after it.
int64_t variable(const JsonValue& doc, int32_t number) {
  for (const JsonValue& v : doc["variables"].items)
    if (v["number"].i == number) return v["values"][0].i;
  ADD_FAILURE() << "variable " << number << " not reported";
  return 0;
}

// System variables the input game reads.
enum : uint16_t {
  kFrameCounter = 99,
  kCloseRequest = 109,
  kMouseX = 124,
  kMouseY = 129,
  // An array with one slot per input. The script compares a slot with 1 for going down and with -1
  // for coming up; slots 5, 6 and 7 serve the wheel forward, the wheel backward and movement.
  kKeyHolds = 134,
};
// What the input game keeps: the frame at which it saw each input.
enum : uint16_t {
  // The numbers run without a gap from kKeyDownFrame to kCloseAskedFrame: input_game declares that
  // whole range in a loop and variables_of_input_game requests it in another. A new entry must
  // stay inside the range, or both loops need a new bound.
  kKeyDownFrame = 1000,
  kKeyUpFrame = 1001,
  kButtonDownFrame = 1002,
  kMouseXSeen = 1003,
  kMouseYSeen = 1004,
  kWheelForwardFrame = 1005,
  kWheelBackwardFrame = 1006,
  kMovedFrame = 1007,
  kCloseAskedFrame = 1008,
};

// A definition with just its number set; callers add dimensions, a type or a start value to the
// returned copy.
VariableDefSpec scalar(uint16_t number) {
  VariableDefSpec v;
  v.number = number;
  return v;
}

// A game that, every frame, notes the frame at which the key A, the left
// button, the wheel and the mouse's movement were first seen going down
// (and A coming up), and the cursor's position; when the close box asks
// it (close mode 0), it notes the frame and ends.
GameProgram input_game(uint32_t close_mode) {
  GameProgram game;
  game.config.close_mode = close_mode;
  VariableDefSpec holds = scalar(kKeyHolds);
  holds.dims = {1024};
  game.variables = {holds, scalar(kFrameCounter), scalar(kCloseRequest), scalar(kMouseX), scalar(kMouseY)};
  // The game's own variables are declared after the system ones it reads, so that the script's
  // assignments have somewhere to go and the runner can report them.
  for (uint16_t v = kKeyDownFrame; v <= kCloseAskedFrame; ++v) game.variables.push_back(scalar(v));
  // The expression is built in postfix order: the element, then the value, then the comparison.
  auto hold_is = [](int64_t slot, int64_t value) {
    return ExprCode().element(kKeyHolds, {expr_integer(slot)}).integer(value).op('=');
  };
  // The assignment runs in each pass where the condition holds, so a later event overwrites an
  // earlier one and the report shows the last frame. That is why two mouse lines in one run leave
  // the frame of the second in kMovedFrame.
  auto note_frame_when = [&](ScriptBuilder& s, ExprCode condition, uint16_t target) {
    s.if_(condition).assign(expr_ref(target), expr_var(kFrameCounter)).end_if();
  };
  ScriptBuilder& s = game.script(0, "main.txt");
  // An endless loop with a one-frame wait at its head gives one pass of the checks per frame.
  s.label("SYSTEM_START").loop(-1).wait(1);
  note_frame_when(s, hold_is(65, 1), kKeyDownFrame);
  note_frame_when(s, hold_is(65, -1), kKeyUpFrame);
  note_frame_when(s, hold_is(1, 1), kButtonDownFrame);
  note_frame_when(s, hold_is(5, 1), kWheelForwardFrame);
  note_frame_when(s, hold_is(6, 1), kWheelBackwardFrame);
  note_frame_when(s, hold_is(7, 1), kMovedFrame);
  // Copied in each pass without a condition, so at the end of the run these hold the position the
  // script last saw.
  s.assign(expr_ref(kMouseXSeen), expr_var(kMouseX)).assign(expr_ref(kMouseYSeen), expr_var(kMouseY));
  // The frame is stored before "exit" is run; the other way round the script could end without
  // leaving the number for the report.
  s.if_(ExprCode().var(kCloseRequest).integer(1).op('='))
      .assign(expr_ref(kCloseAskedFrame), expr_var(kFrameCounter))
      .cmd("exit")
      .end_if();
  s.loop_end();
  return game;
}

// Gives "int 1000,int 1001," and so on up to "int 1008,". The comma after the last item does no
// harm, since the list parser skips empty items.
std::string variables_of_input_game() {
  std::string request;
  for (uint16_t v = kKeyDownFrame; v <= kCloseAskedFrame; ++v) request += "int " + std::to_string(v) + ",";
  return request;
}

// Fixture for the tests that start the runner as a process. GoogleTest builds a new one for each
// test, so each has a temporary folder of its own, and game folders, input files and pictures all
// go below it.
class Runner : public ::testing::Test {
 protected:
  TempFolder temp;

  // Helpers that return a value use EXPECT here, because GoogleTest's ASSERT macros return without
  // a value and so fit only void functions.
  std::string demo_folder() {
    std::string dir = make_folder(temp.path, "demo");
    EXPECT_TRUE(demo_game_program().write_pack(dir, "demo.qpf"));
    return dir;
  }
  // The path is fixed, so a second call in the same test replaces the first text. A loop over
  // cases must finish its run before it writes the next input.
  std::string input_file(const std::string& text) {
    std::string path = temp.path + "/input.txt";
    EXPECT_TRUE(headless_write_text(path, text));
    return path;
  }
};

// Runs the demo twice with the same arguments: the first report is checked field by field, the
// second must then equal it byte for byte. The exact comparison holds because frames run on a
// virtual clock and the report carries nothing that differs between runs.
TEST_F(Runner, DemoGameReportsItsFramesVariablesAndWindowAndRunsAlikeTwice) {
  std::string dir = demo_folder();
  std::vector<std::string> args = {"--frames", "120", "--vars", "int 1000, int 1001, int 1002"};
  HeadlessRunResult first = headless_run(dir, args);
  ASSERT_EQ(first.problem, "");
  const JsonValue& doc = first.json;
  EXPECT_EQ(doc["frames_asked"].i, 120);
  EXPECT_EQ(doc["frames_run"].i, 120);
  EXPECT_EQ(doc["end"].s, "frames");
  EXPECT_EQ(doc["exit_code"].i, 0);
  EXPECT_EQ(doc["messages"].size(), 0u) << first.output;
  EXPECT_EQ(doc["boxes"].size(), 0u);
  // The first frame starts the game; each later one counts.
  EXPECT_EQ(variable(doc, kDemoFrames), 119);
  EXPECT_EQ(variable(doc, kDemoSeconds), 1);
  EXPECT_EQ(variable(doc, kDemoParity), 1);
  // 120 frames at 60 per second on the virtual clock, then the exit waits
  // up to 40 ms more for the sound thread's last cycle and its pause.
  EXPECT_GE(doc["virtual_ms"].i, 1980);
  // 120 frames at 60 per second are 2000 ms. The bounds leave 20 ms below that, and above it the
  // 40 ms of the exit plus another 20 ms.
  EXPECT_LE(doc["virtual_ms"].i, 2060);
  ASSERT_EQ(doc["windows"].size(), 1u);
  const JsonValue& window = doc["windows"][0];
  EXPECT_EQ(window["index"].i, 0);
  EXPECT_EQ(window["title"].s, "QUOLEN デモ");
  // The same title as raw bytes: seven ASCII bytes, the last a space, then two bytes for each of
  // the two katakana.
  EXPECT_EQ(window["title_cp932"].s, "51554f4c454e2083668382");
  EXPECT_GE(window["presents"].i, 119);
  EXPECT_EQ(window["picture"]["width"].i, 640);
  EXPECT_EQ(window["picture"]["height"].i, 480);
  EXPECT_TRUE(window["picture"]["file"].is_null()) << "no pictures asked for";
  // The save folder as the game left it.
  EXPECT_EQ(doc["save_folder"].s, "save/");
  ASSERT_GE(doc["save_files"].size(), 1u) << "the demo saves each second";
  for (const JsonValue& f : doc["save_files"].items) {
    // Size and digest are worked out again from the files on disk after the process has ended, so
    // the report is held against what the game really left behind.
    std::string bytes = read_file(dir + "/save/" + f["name"].s);
    EXPECT_EQ(f["size"].i, static_cast<int64_t>(bytes.size())) << f["name"].s;
    EXPECT_EQ(f["sha256"].s, qnh_sha256_hex(bytes.data(), bytes.size())) << f["name"].s;
  }

  // The second run starts in the folder the first one left, with its save files already there. The
  // equal output therefore also shows that those files change neither the run nor the report.
  HeadlessRunResult second = headless_run(dir, args);
  ASSERT_EQ(second.problem, "");
  EXPECT_EQ(second.output, first.output) << "two runs of one folder and input give the same bytes";
}

// The demo's first frames as the runner writes them, against the picture
// its script places.
TEST_F(Runner, DemoFirstFramesAreWrittenAsPresented) {
  std::string dir = demo_folder();
  std::string pictures = temp.path + "/pictures";
  // With a step of 10 over 25 frames the runner writes frames 10 and 20, and frame 25 because it
  // is the last one, although 25 is no multiple of 10.
  HeadlessRunResult r = headless_run(dir, {"--frames", "25", "--frames-out", pictures, "--every", "10"});
  ASSERT_EQ(r.problem, "");
  const JsonValue& files = r.json["frames_out"];
  ASSERT_EQ(files.size(), 3u) << "frames 10 and 20, and the last one";
  for (size_t k = 0; k < files.size(); ++k) {
    const JsonValue& f = files[k];
    const int64_t frame = f["frame"].i;
    EXPECT_EQ(frame, k < 2 ? static_cast<int64_t>(10 * (k + 1)) : 25);
    EXPECT_EQ(f["window"].i, 0);
    ASSERT_EQ(f["picture"]["width"].i, 640);
    ASSERT_EQ(f["picture"]["height"].i, 480);
    std::string bytes = read_file(pictures + "/" + f["picture"]["file"].s);
    // The file is bare pixels without a header, four bytes each: 640 x 480 x 4 = 1,228,800 bytes.
    // This must hold before the buffer is read as a picture of that size below.
    ASSERT_EQ(bytes.size(), 640u * 480u * 4u);
    EXPECT_EQ(qnh_sha256_hex(bytes.data(), bytes.size()), f["picture"]["sha256"].s);
    // The script counts from the second frame on.
    const TestImage want = demo_expected_picture(frame - 1);
    EXPECT_EQ(test_image_difference(test_image_from(reinterpret_cast<const uint8_t*>(bytes.data()), 640, 480), want),
              "")
        << "frame " << frame;
  }
  // The window's own entry names its last picture, which is the file already listed as the third
  // one. The name carries the window index, the frame in six digits and the size.
  const JsonValue& last = r.json["windows"][0]["picture"];
  EXPECT_EQ(last["file"].s, "w0-f000025-640x480.bgra");
  EXPECT_EQ(last["sha256"].s, files[2]["picture"]["sha256"].s);

  // The mix of the demo's music beside the pictures: 16-bit stereo PCM at
  // 44,100 Hz, as long as the run's virtual time.
  const JsonValue& audio = r.json["audio"];
  ASSERT_EQ(audio["file"].s, "audio.wav");
  std::string wav = read_file(pictures + "/audio.wav");
  EXPECT_EQ(qnh_sha256_hex(wav.data(), wav.size()), audio["sha256"].s);
  const int64_t frames = audio["frames"].i;
  // 44,100 Hz is 44.1 sample frames per millisecond, so the tolerance of 44.1 allows one
  // millisecond of rounding.
  EXPECT_NEAR(static_cast<double>(frames), r.json["virtual_ms"].i * 44.1, 44.1);
  // 44 bytes of header, then 4 bytes for each stereo frame. As an ASSERT it also keeps the fixed
  // offsets read below inside the string.
  ASSERT_EQ(wav.size(), 44u + 4u * static_cast<size_t>(frames));
  // Reads a little-endian word. Each char goes through uint8_t first: where char is signed, a byte
  // of 0x80 or more would otherwise be sign-extended and spill into the higher bytes.
  auto u32 = [&](size_t at) {
    return uint32_t{static_cast<uint8_t>(wav[at])} | uint32_t{static_cast<uint8_t>(wav[at + 1])} << 8 |
           uint32_t{static_cast<uint8_t>(wav[at + 2])} << 16 | uint32_t{static_cast<uint8_t>(wav[at + 3])} << 24;
  };
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  // The RIFF size leaves out the tag and the size field itself, 8 bytes together.
  EXPECT_EQ(u32(4), wav.size() - 8);
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(u32(16), 16u);
  // Two 16-bit fields are read as one word: the format 1 in the low half and the channel count 2
  // in the high half, 0x00020001.
  EXPECT_EQ(u32(20), 1u | 2u << 16) << "PCM, two channels";
  EXPECT_EQ(u32(24), 44100u);
  EXPECT_EQ(u32(28), 44100u * 4);
  EXPECT_EQ(u32(32), 4u | 16u << 16) << "four bytes a frame, 16 bits a sample";
  EXPECT_EQ(wav.substr(36, 4), "data");
  EXPECT_EQ(u32(40), 4u * static_cast<uint32_t>(frames));
  // Silence would be nothing but zero bytes after the header, so one other byte is enough to show
  // that something was mixed.
  EXPECT_NE(wav.find_first_not_of('\0', 44), std::string::npos) << "the music is heard";
}

// A game types Japanese into its message window through the commands; the
// presented frame holds, in the window, the glyphs FreeType itself renders
// for the face standing in for "ＭＳ ゴシック" (same cell height and baseline),
// placed by the fixed-pitch advances and coloured by the gradient's formula.
TEST_F(Runner, TypedJapaneseIsPresentedAsFreeTypeDrawsIt) {
  test_fonts_use_configuration();  // the runner inherits it
  std::string dir = make_folder(temp.path, "message");
  std::string pictures = temp.path + "/message-pictures";
  // Nine characters in cells of 24 pixels take 216 x 24 pixels, which fits the 320 x 40 box on one
  // line without a wrap.
  const std::vector<std::string>& characters = test_fonts_japanese_line();
  std::string line;
  for (const std::string& c : characters) line += c;
  constexpr int32_t kBoxX = 20, kBoxY = 60, kBoxW = 320, kBoxH = 40;
  GameProgram game;
  BmpWriterOptions with_alpha;
  with_alpha.bits = 32;
  // The box is opaque black. A pixel without ink therefore reads as 0 once the alpha is masked
  // off, just as in the expected picture.
  game.resources.push_back(
      {"box.bmp", bmp_writer_build(TestImage(kBoxW, kBoxH, 0xFF000000u), with_alpha), file_kind_bmp});
  // The 24-pixel cell, the two colours and the disabled smoothing must stay in step with the
  // arguments of test_fonts_plain_line below, which renders in monochrome. The closing loop keeps
  // the script from running past its last command, which would raise a fatal message.
  game.script(0, "main.txt")
      .label("SYSTEM_START")
      .cmd("layer", {{"path", "box"}, {"image", "box"}, {"key", 1}, {"x", kBoxX}, {"y", kBoxY}})
      .cmd("style", {{"width", 24},
                     {"height", 24},
                     {"smoothing", 0},
                     {"blend", 1},
                     {"colour", 0xFFC040},
                     {"colour2", 0x4080FF},
                     {"gradient", 1}})
      .cmd("text_settings", {{"layer", "box"}, {"delay", 20}, {"end_click", 0}, {"end_page", 0}})
      .cmd("text", {{"text", line}})
      .text_end()
      .loop(-1)
      .wait(1)
      .loop_end();
  ASSERT_TRUE(game.write_pack(dir));
  HeadlessRunResult r = headless_run(dir, {"--frames", "30", "--frames-out", pictures});
  ASSERT_EQ(r.problem, "");
  EXPECT_EQ(r.json["messages"].size(), 0u) << r.output;
  const JsonValue& last = r.json["windows"][0]["picture"];
  ASSERT_EQ(last["width"].i, 640);
  std::string bytes = read_file(pictures + "/" + last["file"].s);
  ASSERT_EQ(bytes.size(), 640u * 480u * 4u);
  const TestImage got = test_image_from(reinterpret_cast<const uint8_t*>(bytes.data()), 640, 480);

  int ink_pixels = 0;
  const TestImage want =
      test_fonts_plain_line(kTestGothicFile, characters, 24, 0xFFC040, 0x4080FF, kBoxW, kBoxH, &ink_pixels);
  // Guards against an empty expectation: if the face could not be opened there would be no ink,
  // and a box in which no text appeared would pass as equal.
  EXPECT_GT(ink_pixels, 500);
  for (int32_t y = 0; y < kBoxH; ++y)
    for (int32_t x = 0; x < kBoxW; ++x)
      if ((got.at(kBoxX + x, kBoxY + y) & 0xFFFFFF) != want.at(x, y)) {
        // Stops at the first wrong pixel; a shifted line could otherwise report thousands of the
        // box's 12,800 pixels.
        ADD_FAILURE() << "pixel " << x << "," << y << " of the window: got " << std::hex << got.at(kBoxX + x, kBoxY + y)
                      << " want " << want.at(x, y);
        return;
      }
}

// Runs the same silent game with sound off and on. Without --frames-out no WAV is written, so the
// digest in the report is held against a WAV built here byte by byte.
TEST_F(Runner, AudioIsReportedWhenTheGameOpensTheSoundDevice) {
  for (uint32_t sound : {0u, 1u}) {
    std::string dir = make_folder(temp.path, "sound" + std::to_string(sound));
    // This game plays no sound, which is what lets the expected data be all zeros.
    GameProgram game = input_game(2);
    game.config.sound_enabled = sound;
    ASSERT_TRUE(game.write_pack(dir));
    HeadlessRunResult r = headless_run(dir, {"--frames", "30"});
    ASSERT_EQ(r.problem, "") << sound;
    const JsonValue& audio = r.json["audio"];
    if (sound == 0) {
      EXPECT_TRUE(audio.is_null()) << "no device without sound";
      continue;
    }
    EXPECT_EQ(audio["rate"].i, 44100);
    EXPECT_NEAR(static_cast<double>(audio["frames"].i), r.json["virtual_ms"].i * 44.1, 44.1);
    EXPECT_TRUE(audio["file"].is_null()) << "written only with --frames-out";
    // Nothing played: the WAV of that many silent frames.
    const uint32_t data = 4 * static_cast<uint32_t>(audio["frames"].i);
    std::string wav = "RIFF";
    // The header after "RIFF", one little-endian word at a time. The first is the total size less
    // 8 bytes: 36 more header bytes and the data, so 88,236 for 88,200 bytes of data.
    for (uint32_t v : {36 + data, 0x45564157u, 0x20746d66u, 16u, 1u | 2u << 16, 44100u, 44100u * 4, 4u | 16u << 16,
                       0x61746164u, data})
      for (int k = 0; k < 4; ++k) wav += static_cast<char>(v >> (8 * k));
    wav.append(data, '\0');
    EXPECT_EQ(audio["sha256"].s, qnh_sha256_hex(wav.data(), wav.size()));
  }
}

TEST_F(Runner, WorkerCountLeavesTheRunAsItWas) {
  std::string dir = demo_folder();
  // Cuts the "workers" entry out of a report up to the end of its line, as it is the one field
  // that must differ between the two runs. It takes the text by value, so the output itself stays
  // whole. The entry has to be there: without it, erase would be given npos and throw.
  auto without_workers = [](std::string text) {
    size_t at = text.find("\"workers\"");
    return text.erase(at, text.find('\n', at) - at);
  };
  HeadlessRunResult one = headless_run(dir, {"--frames", "40", "--workers", "1", "--vars", "int 1000"});
  // Both runs use one folder, so this one finds the save files of the run with one worker.
  HeadlessRunResult four = headless_run(dir, {"--frames", "40", "--workers", "4", "--vars", "int 1000"});
  ASSERT_EQ(one.problem, "");
  ASSERT_EQ(four.problem, "");
  EXPECT_EQ(four.json["workers"].i, 4);
  EXPECT_EQ(without_workers(four.output), without_workers(one.output));
}

// Sends one event in each of several frames and reads back the frame in which the script noticed
// it. The numbers must match exactly: an event of frame 5 is seen in frame 5, not one later.
TEST_F(Runner, EachInputLineReachesTheScriptInItsFrame) {
  std::string dir = make_folder(temp.path, "input");
  ASSERT_TRUE(input_game(2).write_pack(dir));
  // The key is written once in hex and once in decimal, 0x41 and 65, and both mean the slot 65
  // that input_game watches. The second mouse line lets the button go and moves the cursor again.
  std::string input = input_file(
      "# key A down in frame 5, up in 6\n"
      "frame 5 key down 0x41\n"
      "frame 6 key up 65\n"
      "frame 7 mouse 100 50 1   # left button pressed there\n"
      "frame 9 mouse 120 60 0\n"
      "frame 11 wheel 120\n"
      "frame 13 wheel -240\n");
  HeadlessRunResult r = headless_run(dir, {"--frames", "20", "--input", input, "--vars", variables_of_input_game()});
  ASSERT_EQ(r.problem, "");
  const JsonValue& doc = r.json;
  EXPECT_EQ(doc["end"].s, "frames");
  // The frames here repeat the numbers of the input lines; change both together.
  EXPECT_EQ(variable(doc, kKeyDownFrame), 5);
  EXPECT_EQ(variable(doc, kKeyUpFrame), 6);
  EXPECT_EQ(variable(doc, kButtonDownFrame), 7);
  EXPECT_EQ(variable(doc, kMovedFrame), 9) << "the last movement";
  EXPECT_EQ(variable(doc, kMouseXSeen), 120) << "client coordinates of the main window";
  EXPECT_EQ(variable(doc, kMouseYSeen), 60);
  // The sign of the turn picks the direction: 120 counts as forward and -240 as backward.
  EXPECT_EQ(variable(doc, kWheelForwardFrame), 11);
  EXPECT_EQ(variable(doc, kWheelBackwardFrame), 13);
}

// Runs input_game once per case with a close request in frame 15 and compares how the run ended,
// after how many frames and with which box.
TEST_F(Runner, CloseEndsTheGameByItsCloseMode) {
  struct Case {
    uint32_t close_mode;
    // Input lines placed before the close line. An answer given in frame 3 stays in force until
    // the box comes up in frame 14.
    const char* extra_input;
    const char* end;
    // The close arrives before frame 15 runs. Modes 1 (answered Yes) and 2 end there, with 14
    // frames done; in mode 0 the script still runs frame 15 to see the request, which makes 15.
    // Where the game goes on, all 40 frames run.
    int64_t frames_run;
    int boxes;  // the confirmation box, answered by the default button (Yes) or the input
    int answer;
  };
  for (Case c : {
           Case{0, "", "quit", 15, 0, 0},  // the script sees the request and ends
           Case{1, "", "quit", 14, 1, IDYES}, Case{1, "frame 3 box no\n", "frames", 40, 1, IDNO},
           Case{2, "", "quit", 14, 0, 0}, Case{3, "", "frames", 40, 0, 0},  // the window closes, the game goes on
       }) {
    // Mode 1 appears twice, so the case with extra input gets a "b" after its name, close1b, and
    // with it a folder of its own.
    std::string dir = make_folder(temp.path, "close" + std::to_string(c.close_mode) + (c.extra_input[0] ? "b" : ""));
    ASSERT_TRUE(input_game(c.close_mode).write_pack(dir));
    std::string input = input_file(std::string(c.extra_input) + "frame 15 close\n");
    HeadlessRunResult r = headless_run(dir, {"--frames", "40", "--input", input, "--vars", variables_of_input_game()});
    ASSERT_EQ(r.problem, "") << c.close_mode;
    const JsonValue& doc = r.json;
    EXPECT_EQ(doc["end"].s, c.end) << c.close_mode;
    EXPECT_EQ(doc["frames_run"].i, c.frames_run) << c.close_mode;
    // ASSERT, since the first box is read right after and must exist.
    ASSERT_EQ(doc["boxes"].size(), static_cast<size_t>(c.boxes)) << c.close_mode;
    if (c.boxes) {
      const JsonValue& box = doc["boxes"][0];
      EXPECT_EQ(box["text"].s, "終了します。よろしいですか？");
      EXPECT_EQ(box["style"].i, MB_YESNO | MB_ICONINFORMATION);
      EXPECT_EQ(box["answer"].i, c.answer);
      EXPECT_EQ(box["frame"].i, 14) << "the close comes between frames 14 and 15";
    }
    // Looked at in mode 0 alone, the one in which the script is asked and stores the frame itself.
    if (c.close_mode == 0) {
      EXPECT_EQ(variable(doc, kCloseAskedFrame), 15);
    }
    EXPECT_EQ(doc["messages"].size(), 0u) << r.output;
  }
}

TEST_F(Runner, FatalMessageOnFrameThreeIsReportedAndEndsTheRun) {
  std::string dir = make_folder(temp.path, "fatal");
  GameProgram game;
  // The script runs past its last command in frame 3.
  game.script(0, "main.txt").label("SYSTEM_START").wait(1).wait(1);
  ASSERT_TRUE(game.write_pack(dir));
  HeadlessRunResult r = headless_run(dir, {"--frames", "50"});
  ASSERT_EQ(r.problem, "");
  const JsonValue& doc = r.json;
  EXPECT_EQ(doc["end"].s, "quit");
  EXPECT_EQ(doc["frames_run"].i, 3);
  ASSERT_EQ(doc["messages"].size(), 1u);
  const JsonValue& m = doc["messages"][0];
  EXPECT_EQ(m["frame"].i, 3);
  // Dividing by 1000 keeps the group of the message and leaves its last three digits open.
  EXPECT_EQ(m["number"].i / 1000, 900) << "an internal message";
  EXPECT_EQ(m["severity"].i, 1);
  // The report carries the text twice, as UTF-8 and as hex of the CP932 bytes. Converting the
  // first back must give the second.
  EXPECT_EQ(plat_utf8_to_sjis(m["text"].s), hex_to_bytes(m["text_cp932"].s));
  ASSERT_EQ(doc["message_windows"].size(), 1u);
  EXPECT_EQ(doc["message_windows"][0]["text"].s, m["text"].s);
}

// Asks for twelve values in one run: good ones, wrong indices, a wrong type and numbers the game
// does not define. A faulty request gets an error in its own entry, and the others are still
// answered.
TEST_F(Runner, VariablesAreReportedWholeOrByElementWithTheirFaultsNamed) {
  std::string dir = make_folder(temp.path, "vars");
  GameProgram game;
  // Two rows of three elements, all 7 at the start. The script sets row 1, column 2 to 42, so that
  // one element can be told from the rest.
  VariableDefSpec grid = scalar(1000);
  grid.dims = {2, 3};
  grid.int_value = 7;
  VariableDefSpec ratio = scalar(1001);
  // Type 2 is reported as real and type 3 below as text; a definition that leaves the type alone
  // is reported as int.
  ratio.type = 2;
  ratio.real_value = 0.1;
  VariableDefSpec names = scalar(1002);
  names.type = 3;
  names.dims = {2};
  names.text = expr_text("\x83\x66\x83\x82");  // "デモ"
  game.variables = {grid, ratio, names, scalar(kFrameCounter)};
  game.script(0, "main.txt")
      .label("SYSTEM_START")
      .assign(ExprCode().element(1000, {expr_integer(1), expr_integer(2)}), 42)
      .assign(ExprCode().element(1002, {expr_integer(1)}), "x")
      .loop(-1)
      .wait(1)
      .loop_end();
  ASSERT_TRUE(game.write_pack(dir));
  HeadlessRunResult r = headless_run(
      dir, {"--frames", "4", "--vars",
            "int 1000, int 1000[1][2], int 1000[1], int 1000[6], int 1000[2][0], int 1000[0][0][0], real 1001, "
            "text 1002, real 1000, int 1003, int 5000, int 99"});
  ASSERT_EQ(r.problem, "");
  const JsonValue& v = r.json["variables"];
  ASSERT_EQ(v.size(), 12u);
  auto ints = [](const JsonValue& j) {
    std::vector<int64_t> out;
    for (const JsonValue& x : j["values"].items) out.push_back(x.i);
    return out;
  };
  EXPECT_EQ(v[0]["dims"].size(), 2u);
  EXPECT_EQ(ints(v[0]), (std::vector<int64_t>{7, 7, 7, 7, 7, 42})) << "the whole array, rows one after another";
  // The position in the flat array is 1 x 3 + 2 = 5.
  EXPECT_EQ(v[1]["first"].i, 5) << "row 1, column 2";
  EXPECT_EQ(ints(v[1]), std::vector<int64_t>{42});
  EXPECT_EQ(ints(v[2]), std::vector<int64_t>{7}) << "one index is an element number";
  // The array has 2 x 3 = 6 elements, numbered 0 to 5, so 6 is the first number outside.
  EXPECT_EQ(v[3]["error"].s, "the element is outside the variable");
  // The message counts indices from one: the first index is 2, while the rows are 0 and 1.
  EXPECT_EQ(v[4]["error"].s, "index 1 is outside the dimension");
  EXPECT_EQ(v[5]["error"].s, "the variable has 2 dimensions");
  EXPECT_EQ(v[6]["values"][0].number(), 0.1);
  // The bits of the double are reported beside the decimal number, so a value can be compared
  // without any rounding.
  EXPECT_EQ(v[6]["bits"][0].s, "0x3fb999999999999a");
  EXPECT_EQ(v[7]["values"][0].s, "デモ");
  EXPECT_EQ(v[7]["hex"][0].s, "83668382");
  EXPECT_EQ(v[7]["values"][1].s, "x");
  // The entry gives the type the variable has, not the type that was asked for.
  EXPECT_EQ(v[8]["type"].s, "int");
  EXPECT_EQ(v[8]["error"].s, "the variable holds int values");
  // Neither 1003 nor 5000 is defined by the game, yet they are told apart: the first is reported
  // as undeclared, the second as no variable at all.
  EXPECT_EQ(v[9]["type"].s, "undeclared");
  EXPECT_EQ(v[10]["type"].s, "none");
  EXPECT_EQ(v[10]["error"].s, "no such variable");
  // The frame counter stands at 4 after the four frames asked for.
  EXPECT_EQ(ints(v[11]), std::vector<int64_t>{4}) << "a system variable, served by the engine";
  EXPECT_EQ(r.json["messages"].size(), 0u) << "reading the variables raises nothing";
}

TEST_F(Runner, SaveFolderFilesAreListedWithSizesAndDigests) {
  std::string dir = make_folder(temp.path, "saves");
  ASSERT_TRUE(input_game(2).write_pack(dir));
  // The folders are made from the outside in, and a.sd is written last, so the sorted list below
  // cannot come from the order of creation.
  ASSERT_TRUE(headless_write_text(make_folder(temp.path, "saves/save") + "/b.sd", "second"));
  ASSERT_TRUE(headless_write_text(make_folder(temp.path, "saves/save/old") + "/a.sd", ""));
  ASSERT_TRUE(headless_write_text(dir + "/save/a.sd", std::string(100, 'a')));
  HeadlessRunResult r = headless_run(dir, {"--frames", "2"});
  ASSERT_EQ(r.problem, "");
  EXPECT_EQ(r.json["save_folder"].s, "save/");
  const JsonValue& files = r.json["save_files"];
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0]["name"].s, "a.sd");
  EXPECT_EQ(files[0]["size"].i, 100);
  std::string hundred(100, 'a');
  EXPECT_EQ(files[0]["sha256"].s, qnh_sha256_hex(hundred.data(), hundred.size()));
  EXPECT_EQ(files[1]["name"].s, "b.sd");
  // A file in a subfolder is named by its path from the save folder, with a slash, and so differs
  // from the a.sd at the top.
  EXPECT_EQ(files[2]["name"].s, "old/a.sd");
  EXPECT_EQ(files[2]["size"].i, 0);
  // The SHA-256 of no bytes at all: an empty file is listed and hashed like the others.
  EXPECT_EQ(files[2]["sha256"].s, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST_F(Runner, WrongCommandLineOrInputFileEndsWithStatusTwoAndNoDocument) {
  std::string dir = make_folder(temp.path, "game");
  std::string bad_input = input_file("frame 3 key down 65\nframe 4 key down\n");
  struct Case {
    std::string folder;
    std::vector<std::string> args;
    const char* says;
  };
  // The second case has two faults, no --frames and an --every without --frames-out; the missing
  // --frames is the one reported.
  for (const Case& c : {
           Case{dir, {"--frames", "5", "--input", bad_input}, "input line 2: 'key' takes 2 values"},
           Case{dir, {"--every", "5"}, "--frames N is required"},
           Case{temp.path + "/missing", {"--frames", "5"}, "is not a folder"},
       }) {
    HeadlessRunResult r = headless_run(c.folder, c.args);
    // Status 2 marks a fault found before the game runs. The reason goes to the error output, and
    // standard output stays empty, so no caller can take a half-written document for a result.
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_NE(r.errors.find(c.says), std::string::npos) << r.errors;
    EXPECT_EQ(r.output, "");
  }
}

// A game that cannot start is still a finished run: the process returns a whole document with the
// end "start_failed" and no frames, unlike a wrong command line, which gives none.
TEST_F(Runner, FolderThatIsNoGameGivesTheStartUpMessageInACleanDocument) {
  struct Case {
    const char* what;
    int64_t message;
    size_t windows;
  };
  // The three cases fail at different depths. The first two stop before a window exists, while the
  // missing label is found when one window is already open.
  for (Case c : {Case{"empty", 100000, 0}, Case{"damaged pack", 104120, 0}, Case{"no SYSTEM_START", 108180, 1}}) {
    std::string dir = make_folder(temp.path, c.what);
    if (std::string(c.what) == "damaged pack") {
      ASSERT_TRUE(input_game(2).write_pack(dir));
      // Opened for reading and writing together, so the pack keeps its contents and just the four
      // bytes at offset 12 are replaced.
      std::fstream f(dir + "/data.qpf", std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(12);
      f.write("\xff\xff\xff\x7f", 4);  // a directory larger than the file
    } else if (std::string(c.what) == "no SYSTEM_START") {
      GameProgram game;
      game.script(0, "main.txt").wait(1);
      ASSERT_TRUE(game.write_pack(dir));
    }
    HeadlessRunResult r = headless_run(dir, {"--frames", "10"});
    // No problem is expected here even though the game failed, because the runner itself did its
    // work.
    ASSERT_EQ(r.problem, "") << c.what;
    const JsonValue& doc = r.json;
    EXPECT_EQ(doc["end"].s, "start_failed") << c.what;
    EXPECT_EQ(doc["frames_run"].i, 0) << c.what;
    // At least one, as further messages may follow; the first is the one that tells the cause.
    ASSERT_GE(doc["messages"].size(), 1u) << c.what;
    const JsonValue& m = doc["messages"][0];
    EXPECT_EQ(m["number"].i, c.message) << c.what;
    EXPECT_EQ(m["severity"].i, 1) << c.what;
    EXPECT_EQ(m["frame"].i, 0) << c.what;
    EXPECT_EQ(plat_utf8_to_sjis(m["text"].s), hex_to_bytes(m["text_cp932"].s)) << c.what;
    ASSERT_EQ(doc["message_windows"].size(), 1u) << c.what << ": the first message is shown";
    EXPECT_EQ(doc["windows"].size(), c.windows) << c.what;
  }
}

}  // namespace

namespace {

// The lines are given out of order and with odd spacing, comments, a carriage return and no line
// break at the end, to show that the parser copes with all of these and sorts the result.
TEST(RunnerInput, EventLinesParseIntoTheirFramesInOrder) {
  std::vector<RunInput> events;
  std::string error;
  ASSERT_TRUE(
      qnh_parse_input("\n# comment only\n"
                      "frame 9 close\n"
                      "frame 2 key down 0x20  # space\n"
                      "  frame 2   mouse -5 7   \r\n"
                      "frame 2 mouse 1 2 5\n"
                      "frame 3 wheel -120\n"
                      "frame 0 box no\n"
                      "frame 4 box 2\n"
                      "frame 1 key up 27",
                      &events, &error))
      << error;
  // The frames come out as 0, 1, 2, 2, 2, 3, 4, 9. Blank lines and lines with just a comment give
  // no event.
  ASSERT_EQ(events.size(), 8u);
  // Ordered by frame; events of one frame keep the file's order.
  EXPECT_EQ(events[0].kind, RunInputKind::box);
  EXPECT_EQ(events[0].answer, IDNO);
  EXPECT_EQ(events[1].kind, RunInputKind::key);
  EXPECT_EQ(events[1].key, 27u);
  EXPECT_FALSE(events[1].down);
  EXPECT_EQ(events[2].key, 0x20u);
  EXPECT_TRUE(events[2].down);
  EXPECT_EQ(events[2].line, 4);
  EXPECT_EQ(events[3].kind, RunInputKind::mouse);
  EXPECT_EQ(events[3].x, -5);
  EXPECT_EQ(events[3].y, 7);
  EXPECT_EQ(events[3].buttons, -1) << "buttons left as they were";
  EXPECT_EQ(events[4].buttons, 5);
  EXPECT_EQ(events[5].kind, RunInputKind::wheel);
  EXPECT_EQ(events[5].delta, -120);
  // A box answer may be a word or a number, and 2 is the value of IDCANCEL.
  EXPECT_EQ(events[6].answer, IDCANCEL);
  EXPECT_EQ(events[7].kind, RunInputKind::close);
  EXPECT_EQ(events[7].frame, 9u);
}

// One case for each rule of the format, with the whole message compared. In the first case the
// good line before the faulty one shows that the count goes on.
TEST(RunnerInput, FaultyLinesAreRefusedWithTheirLineNumber) {
  struct Case {
    const char* text;
    const char* error;
  };
  for (Case c : {
           Case{"frame 1 key down 65\nframe 2 key sideways 65", "input line 2: a key goes 'down' or 'up'"},
           Case{"frame 1 key down 255", "input line 1: a virtual-key code is 1..254"},
           Case{"frame 1 key down", "input line 1: 'key' takes 2 values"},
           Case{"frame 1 mouse 1", "input line 1: 'mouse' takes 2 or 3 values"},
           Case{"frame 1 mouse 1 40000", "input line 1: a mouse position is two numbers -32768..32767"},
           Case{"frame 1 mouse 1 2 8", "input line 1: mouse buttons are 0..7 (1 left, 2 right, 4 middle)"},
           Case{"frame 1 wheel 0", "input line 1: a wheel turn is a number -32768..32767 other than 0"},
           Case{"frame 1 close now", "input line 1: 'close' takes 0 values"},
           Case{"frame 1 box maybe", "input line 1: a box answer is ok, cancel, abort, retry, ignore, yes, no or 1..7"},
           Case{"frame 1 jump", "input line 1: unknown event 'jump' (key, mouse, wheel, close, box)"},
           Case{"frame 0 close", "input line 1: input events start at frame 1 (frame 0 is the start-up)"},
           Case{"frame -1 close", "input line 1: a frame is a number 0..1099511627776"},
           Case{"frame 1x close", "input line 1: a frame is a number 0..1099511627776"},
           Case{"key down 65", "input line 1: an event line is 'frame K EVENT ...'"},
       }) {
    // New for each case, so nothing left by one text can reach the next.
    std::vector<RunInput> events;
    std::string error;
    EXPECT_FALSE(qnh_parse_input(c.text, &events, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(RunnerVariables, ListsParseIntoKindsNumbersAndIndices) {
  std::vector<RunVarRequest> requests;
  std::string error;
  ASSERT_TRUE(qnh_parse_vars("int 1100[3], real 1200;text 1300 [0]\n int 1101[1][2] ,, int 134", &requests, &error))
      << error;
  // Commas, a semicolon and a line break all separate requests, and the empty item between two
  // commas is skipped.
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[0].kind, RunVarKind::integer);
  EXPECT_EQ(requests[0].number, 1100);
  EXPECT_EQ(requests[0].indices, std::vector<int64_t>{3});
  EXPECT_EQ(requests[1].kind, RunVarKind::real);
  EXPECT_TRUE(requests[1].indices.empty()) << "the whole variable";
  EXPECT_EQ(requests[2].kind, RunVarKind::text);
  // The request keeps its own spelling, inner space included, so a report can repeat it as it was
  // asked.
  EXPECT_EQ(requests[2].text, "text 1300 [0]");
  EXPECT_EQ(requests[3].indices, (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(requests[4].number, 134);

  // Each of these must be refused as a whole. Among them are a number too large for 32 signed bits
  // and a variable with nine indices.
  for (const char* bad : {"int", "float 1000", "int x", "int 1000[", "int 1000[-1]", "int 1000]3[", "int 1000[1]x",
                          "int 3000000000", "int 1[0][0][0][0][0][0][0][0][0]"}) {
    std::vector<RunVarRequest> out;
    EXPECT_FALSE(qnh_parse_vars(bad, &out, &error)) << bad;
    // The message quotes the faulty request, which lets the user find it in a long list.
    EXPECT_NE(error.find(bad), std::string::npos) << error;
  }
}

TEST(RunnerCommandLine, OptionsAndTheirFaults) {
  // Takes the words by value because the parser wants writable char pointers: argv points into
  // these copies, which live until the call returns. No null pointer follows the last one, so the
  // count is what ends the list.
  auto parse = [](std::vector<std::string> words, RunOptions* o, std::string* error) {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    return qnh_parse_command_line(static_cast<int>(argv.size()), argv.data(), o, error);
  };
  RunOptions o;
  std::string error;
  ASSERT_TRUE(parse({"qn_headless", "game", "--frames", "600", "--vars", "int 1000", "--vars", "real 1001",
                     "--frames-out", "pictures", "--every", "60", "--out", "/tmp/r.json", "--workers", "3"},
                    &o, &error))
      << error;
  EXPECT_EQ(o.frames, 600u);
  // --vars may be given more than once; the requests add up instead of replacing one another.
  EXPECT_EQ(o.vars.size(), 2u);
  EXPECT_EQ(o.every, 60u);
  EXPECT_EQ(o.workers, 3);
  EXPECT_EQ(o.out, "/tmp/r.json");
  EXPECT_EQ(o.game_dir.front(), '/') << "relative paths are made absolute before the run leaves the folder";
  // Just the end is compared, since the front depends on the folder the test is run from.
  EXPECT_EQ(o.game_dir.substr(o.game_dir.size() - 5), "/game");
  EXPECT_EQ(o.frames_out.substr(o.frames_out.size() - 9), "/pictures");

  struct Case {
    std::vector<std::string> words;
    const char* error;
  };
  // One fault per line, with the whole message compared. The first word stands for the program
  // name and is not taken as a game folder.
  for (const Case& c : {
           Case{{"q", "game"}, "--frames N is required"},
           Case{{"q", "--frames", "5"}, "no game folder given"},
           Case{{"q", "game", "--frames", "0"}, "--frames takes a number 1..1099511627776"},
           Case{{"q", "game", "--frames"}, "--frames needs a value"},
           Case{{"q", "game", "--frames", "5", "--every", "2"}, "--every needs --frames-out"},
           Case{{"q", "game", "--frames", "5", "--workers", "65"}, "--workers takes a number 1..64"},
           Case{{"q", "game", "other", "--frames", "5"}, "one game folder only"},
           Case{{"q", "game", "--frames", "5", "--fast"}, "unknown option --fast"},
           Case{{"q", "game", "--frames", "5", "--input", "/nonexistent/input"},
                "cannot read the input file /nonexistent/input"},
       }) {
    RunOptions ignored;
    EXPECT_FALSE(parse(c.words, &ignored, &error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

TEST(RunnerReport, Sha256OfKnownTexts) {
  struct Case {
    std::string text;
    const char* digest;
  };
  // The 56-byte text needs 56 + 1 + 8 = 65 bytes with its end mark and length, one more than a
  // 64-byte block, so the padding runs into a second block. The million bytes check that the state
  // carries over many blocks.
  for (const Case& c : {
           Case{"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
           Case{"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
           // 56 bytes: the length no longer fits the first padding block.
           Case{"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
           Case{std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
       }) {
    EXPECT_EQ(qnh_sha256_hex(c.text.data(), c.text.size()), c.digest) << c.text.size();
  }
}

// Fills a report by hand, without running a game, writes it as JSON and reads it back with the
// tests' own parser. The values are picked where a writer most easily loses something: escapes,
// bad bytes, the ends of the integer range and reals that JSON cannot hold.
TEST(RunnerReport, DocumentReadsBackWithEveryTextAndNumberIntact) {
  RunReport r;
  r.frames_asked = 10;
  r.frames_run = 3;
  r.end = "quit";
  r.exit_code = -2;
  // A positioned message: quotes, a backslash, line breaks, a tab, a control
  // byte, Japanese text and a byte that is no CP932 character.
  const std::string text = "[\x91\xce\x8f\xdb]\n\"a\\b\"\t\x01 \x82\xa0 \x80";
  r.messages.push_back(RunMessage{3, 101140, 1, text});
  r.boxes.push_back(RunBox{2, "\x83\x47\x83\x89\x81\x5b", "ok?", MB_YESNO, IDYES});
  RunVariable ints;
  ints.request.text = "int 1000";
  ints.type = "int";
  ints.dims = {2, 3};
  // The two ends of the 64-bit range would be rounded if they passed through a double.
  ints.ints = {INT64_MIN, -1, INT64_MAX};
  RunVariable reals;
  reals.request.text = "real 1001";
  reals.request.kind = RunVarKind::real;
  reals.type = "real";
  reals.reals = {0.1, -0.0, 1e300, std::nan(""), -INFINITY};
  RunVariable wrong;
  wrong.request.text = "text 1002";
  wrong.request.kind = RunVarKind::text;
  wrong.type = "int";
  wrong.error = "the variable holds int values";
  r.variables = {ints, reals, wrong};

  JsonValue doc;
  std::string error;
  ASSERT_TRUE(json_parse(qnh_report_json(r), &doc, &error)) << error << "\n" << qnh_report_json(r);
  EXPECT_EQ(doc["exit_code"].i, -2);
  const JsonValue& m = doc["messages"][0];
  // The control byte survives the escaping, and the byte 0x80, which is no character, turns into
  // U+FFFD.
  EXPECT_EQ(m["text"].s, "[対象]\n\"a\\b\"\t\x01 あ \xEF\xBF\xBD");
  // The replaced byte cannot be won back from the UTF-8 text, which is why the hex form stands
  // beside it.
  EXPECT_EQ(hex_to_bytes(m["text_cp932"].s), text) << "the bytes themselves, whatever they convert to";
  EXPECT_EQ(doc["boxes"][0]["caption"].s, "エラー");
  EXPECT_EQ(doc["boxes"][0]["answer"].i, IDYES);
  const JsonValue& v = doc["variables"];
  EXPECT_EQ(v[0]["values"][0].i, INT64_MIN);
  EXPECT_EQ(v[0]["values"][2].i, INT64_MAX);
  EXPECT_EQ(v[0]["dims"][1].i, 3);
  EXPECT_EQ(v[1]["values"][0].number(), 0.1) << "reals read back exactly";
  EXPECT_EQ(v[1]["values"][2].number(), 1e300);
  EXPECT_TRUE(v[1]["values"][3].is_null()) << "no JSON number for NaN";
  // Negative zero compares equal to zero, so the sign shows up in the bits alone.
  EXPECT_EQ(v[1]["bits"][1].s, "0x8000000000000000");
  // Negative infinity has no JSON number either; its bits still tell it from NaN.
  EXPECT_EQ(v[1]["bits"][4].s, "0xfff0000000000000");
  EXPECT_EQ(v[2]["error"].s, "the variable holds int values");
  // An entry with an error has no values, so a reader cannot mistake it for an empty variable.
  EXPECT_TRUE(v[2]["values"].is_null());
  EXPECT_TRUE(doc["audio"].is_null());
}

}  // namespace
