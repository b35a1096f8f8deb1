// qn_headless: whole games run as their own processes, checked through the
// JSON they report; and the runner's parsers and report writer in-process.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/message_box.h"
#include "platform/text_encoding.h"
#include "tests/support/demo_game.h"
#include "tests/support/headless_runner_client.h"
#include "tests/support/json_reader.h"
#include "tests/support/program_writer.h"
#include "tools/qn_headless/run_options.h"
#include "tools/qn_headless/run_report.h"

namespace {

// A private temporary folder, removed with its files at the end.
struct Folder {
  std::string path;
  Folder() {
    char tmpl[] = "/tmp/quolen-runner-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~Folder() {
    std::string cmd = "rm -rf '" + path + "'";
    if (std::system(cmd.c_str()) != 0) {
    }
  }
  std::string sub(const std::string& name) const {
    std::string p = path + "/" + name;
    mkdir(p.c_str(), 0755);
    return p;
  }
};

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string hex_to_bytes(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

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
  kKeyHolds = 134,
};
// What the input game keeps: the frame at which it saw each input.
enum : uint16_t {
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
  for (uint16_t v = kKeyDownFrame; v <= kCloseAskedFrame; ++v) game.variables.push_back(scalar(v));
  auto hold_is = [](int64_t slot, int64_t value) {
    return ExprCode().element(kKeyHolds, {expr_integer(slot)}).integer(value).op('=');
  };
  auto note_frame_when = [&](ScriptBuilder& s, ExprCode condition, uint16_t target) {
    s.if_(condition).assign(expr_ref(target), expr_var(kFrameCounter)).end_if();
  };
  ScriptBuilder& s = game.script(0, "main.txt");
  s.label("SYSTEM_START").loop(-1).wait(1);
  note_frame_when(s, hold_is(65, 1), kKeyDownFrame);
  note_frame_when(s, hold_is(65, -1), kKeyUpFrame);
  note_frame_when(s, hold_is(1, 1), kButtonDownFrame);
  note_frame_when(s, hold_is(5, 1), kWheelForwardFrame);
  note_frame_when(s, hold_is(6, 1), kWheelBackwardFrame);
  note_frame_when(s, hold_is(7, 1), kMovedFrame);
  s.assign(expr_ref(kMouseXSeen), expr_var(kMouseX)).assign(expr_ref(kMouseYSeen), expr_var(kMouseY));
  s.if_(ExprCode().var(kCloseRequest).integer(1).op('='))
      .assign(expr_ref(kCloseAskedFrame), expr_var(kFrameCounter))
      .cmd("exit")
      .end_if();
  s.loop_end();
  return game;
}

std::string variables_of_input_game() {
  std::string spec;
  for (uint16_t v = kKeyDownFrame; v <= kCloseAskedFrame; ++v) spec += "int " + std::to_string(v) + ",";
  return spec;
}

class Runner : public ::testing::Test {
 protected:
  Folder temp;

  std::string demo_folder() {
    std::string dir = temp.sub("demo");
    EXPECT_TRUE(demo_game_program().write_pack(dir, "demo.qpf"));
    return dir;
  }
  std::string input_file(const std::string& text) {
    std::string path = temp.path + "/input.txt";
    EXPECT_TRUE(headless_write_text(path, text));
    return path;
  }
};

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
  // 120 frames at 60 per second on the virtual clock.
  EXPECT_NEAR(static_cast<double>(doc["virtual_ms"].i), 2000.0, 20.0);
  ASSERT_EQ(doc["windows"].size(), 1u);
  const JsonValue& window = doc["windows"][0];
  EXPECT_EQ(window["index"].i, 0);
  EXPECT_EQ(window["title"].s, "QUOLEN デモ");
  EXPECT_EQ(window["title_cp932"].s, "51554f4c454e2083668382");
  if (!window["picture"].is_null()) {
    EXPECT_EQ(window["picture"]["width"].i, 640);
    EXPECT_EQ(window["picture"]["height"].i, 480);
  }
  EXPECT_EQ(doc["save_folder"].s, "save/");

  HeadlessRunResult second = headless_run(dir, args);
  ASSERT_EQ(second.problem, "");
  EXPECT_EQ(second.output, first.output) << "two runs of one folder and input give the same bytes";
}

TEST_F(Runner, EachInputLineReachesTheScriptInItsFrame) {
  std::string dir = temp.sub("input");
  ASSERT_TRUE(input_game(2).write_pack(dir));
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
  EXPECT_EQ(variable(doc, kKeyDownFrame), 5);
  EXPECT_EQ(variable(doc, kKeyUpFrame), 6);
  EXPECT_EQ(variable(doc, kButtonDownFrame), 7);
  EXPECT_EQ(variable(doc, kMovedFrame), 9) << "the last movement";
  EXPECT_EQ(variable(doc, kMouseXSeen), 120) << "client coordinates of the main window";
  EXPECT_EQ(variable(doc, kMouseYSeen), 60);
  EXPECT_EQ(variable(doc, kWheelForwardFrame), 11);
  EXPECT_EQ(variable(doc, kWheelBackwardFrame), 13);
}

TEST_F(Runner, CloseEndsTheGameByItsCloseMode) {
  struct Case {
    uint32_t close_mode;
    const char* extra_input;
    const char* end;
    int64_t frames_run;
    int boxes;  // the confirmation box, answered by the default button (Yes) or the input
    int answer;
  };
  for (Case c : {
           Case{0, "", "quit", 15, 0, 0},  // the script sees the request and ends
           Case{1, "", "quit", 14, 1, IDYES}, Case{1, "frame 3 box no\n", "frames", 40, 1, IDNO},
           Case{2, "", "quit", 14, 0, 0}, Case{3, "", "frames", 40, 0, 0},  // the window closes, the game goes on
       }) {
    std::string dir = temp.sub("close" + std::to_string(c.close_mode) + (c.extra_input[0] ? "b" : ""));
    ASSERT_TRUE(input_game(c.close_mode).write_pack(dir));
    std::string input = input_file(std::string(c.extra_input) + "frame 15 close\n");
    HeadlessRunResult r = headless_run(dir, {"--frames", "40", "--input", input, "--vars", variables_of_input_game()});
    ASSERT_EQ(r.problem, "") << c.close_mode;
    const JsonValue& doc = r.json;
    EXPECT_EQ(doc["end"].s, c.end) << c.close_mode;
    EXPECT_EQ(doc["frames_run"].i, c.frames_run) << c.close_mode;
    ASSERT_EQ(doc["boxes"].size(), static_cast<size_t>(c.boxes)) << c.close_mode;
    if (c.boxes) {
      const JsonValue& box = doc["boxes"][0];
      EXPECT_EQ(box["text"].s, "終了します。よろしいですか？");
      EXPECT_EQ(box["style"].i, MB_YESNO | MB_ICONINFORMATION);
      EXPECT_EQ(box["answer"].i, c.answer);
      EXPECT_EQ(box["frame"].i, 14) << "the close comes between frames 14 and 15";
    }
    if (c.close_mode == 0) {
      EXPECT_EQ(variable(doc, kCloseAskedFrame), 15);
    }
    EXPECT_EQ(doc["messages"].size(), 0u) << r.output;
  }
}

TEST_F(Runner, FatalMessageOnFrameThreeIsReportedAndEndsTheRun) {
  std::string dir = temp.sub("fatal");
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
  EXPECT_EQ(m["number"].i / 1000, 900) << "an internal message";
  EXPECT_EQ(m["severity"].i, 1);
  EXPECT_EQ(plat_utf8_to_sjis(m["text"].s), hex_to_bytes(m["text_cp932"].s));
  ASSERT_EQ(doc["message_windows"].size(), 1u);
  EXPECT_EQ(doc["message_windows"][0]["text"].s, m["text"].s);
}

TEST_F(Runner, FolderThatIsNoGameGivesTheStartUpMessageInACleanDocument) {
  struct Case {
    const char* what;
    int64_t message;
    size_t windows;
  };
  for (Case c : {Case{"empty", 100000, 0}, Case{"damaged pack", 104120, 0}, Case{"no SYSTEM_START", 108180, 1}}) {
    std::string dir = temp.sub(c.what);
    if (std::string(c.what) == "damaged pack") {
      ASSERT_TRUE(input_game(2).write_pack(dir));
      std::fstream f(dir + "/data.qpf", std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(12);
      f.write("\xff\xff\xff\x7f", 4);  // a directory larger than the file
    } else if (std::string(c.what) == "no SYSTEM_START") {
      GameProgram game;
      game.script(0, "main.txt").wait(1);
      ASSERT_TRUE(game.write_pack(dir));
    }
    HeadlessRunResult r = headless_run(dir, {"--frames", "10"});
    ASSERT_EQ(r.problem, "") << c.what;
    const JsonValue& doc = r.json;
    EXPECT_EQ(doc["end"].s, "start_failed") << c.what;
    EXPECT_EQ(doc["frames_run"].i, 0) << c.what;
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
