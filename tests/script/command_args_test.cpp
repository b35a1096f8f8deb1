// Argument evaluation: the range kinds with their messages and arguments,
// the presence map, the evaluation kinds, the assignment operators, and the
// commands that only evaluate.
#include <climits>
#include <cstdio>

#include "tests/script/interpreter_fixture.h"

namespace {

// A command in the probe slot whose handler evaluates its arguments and
// keeps what it got: argument ids 0..28 have range kind = id (numeric),
// then a text argument with a range kind, a raw one, a plain numeric one.
constexpr uint8_t kArgText = 29, kArgRaw = 30, kArgPlain = 31, kArgKind0Big = 32;

struct Seen {
  static inline int calls = 0;
  static inline int result = 0;
  static inline CommandArgs args;
  static inline std::string texts[kMaxCommandArgs + 1];
  static int handler() {
    ++calls;
    result = args_evaluate(kProbeSlot);
    args = command_args;
    for (int p = 1; p <= command_args.count; ++p) texts[p] = command_args.text[p] ? command_args.text[p] : "";
    return 0;
  }
};

class CommandArgsTest : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    CommandSpec probe;
    probe.name = "probe";
    for (int k = 0; k <= 28; ++k) {
      std::string name = "k";
      name += std::to_string(k);
      probe.args.push_back({name, 0, static_cast<uint8_t>(k)});
    }
    probe.args.push_back({"t", 1, 8});
    probe.args.push_back({"r", 2, 8});
    probe.args.push_back({"plain", 0, 0});
    probe.args.push_back({"big", 0, 29});
    game.commands[kProbeSlot] = probe;
    qbn_bind_handler(kProbeSlot, Seen::handler);
    Seen::calls = 0;
    Seen::result = 0;
    // Texts that show every argument of the range messages.
    message_text(101000, "R0 %s %s %lld %lld %lld");
    message_text(101010, "R1 %s %s %lld %lld");
    message_text(101020, "R2 %s %s %lld");
    message_text(101030, "R3 %s %s %lld");
    message_text(101210, "R4 %s %s %lld %d");
    message_text(101220, "R5 %s %s %lld");
  }
};

struct RangeCase {
  uint8_t kind;
  int64_t value;
  int32_t message;       // 0: passes
  const char* expected;  // text of the message
};

std::vector<RangeCase> range_cases() {
  std::vector<RangeCase> cases = {
      {0, INT64_MIN, 0, ""},
      {1, 0, 0, ""},
      {1, -1, 101010, "R1 probe k1 -1 0"},
      {1, INT64_MIN, 101010, "R1 probe k1 -9223372036854775808 0"},
      {2, 1, 0, ""},
      {2, 0, 101010, "R1 probe k2 0 1"},
      // Only the low 32 bits are compared: 2^32 + 2 passes 0..8.
      {8, 4294967298LL, 0, ""},
      {8, 9, 101000, "R0 probe k8 9 0 8"},
      {24, -1, 0, ""},
      {24, 0xFFFFFF, 0, ""},
      {24, 0x1000000, 101020, "R2 probe k24 16777216"},
      {24, -2, 101020, "R2 probe k24 -2"},
      {25, 0xFFFFFF, 0, ""},
      {25, -1, 101030, "R3 probe k25 -1"},
      {25, 0x1000000, 101030, "R3 probe k25 16777216"},
      {26, 799, 0, ""},
      {26, 800, 101000, "R0 probe k26 800 0 799"},
      {26, -1, 101000, "R0 probe k26 -1 0 799"},
      {27, 599, 0, ""},
      {27, 600, 101000, "R0 probe k27 600 0 599"},
      {28, 0, 0, ""},
      {28, 3, 0, ""},
      {28, -1, 101220, "R5 probe k28 -1"},
      {28, 4, 101210, "R4 probe k28 4 3"},
      // The full value counts for this kind: 2^32 is not 0.
      {28, 4294967296LL, 101210, "R4 probe k28 4294967296 3"},
  };
  // Kinds 3..23: each bound passes, one beyond fails.
  const int64_t limits[][2] = {{0, 1},      {0, 2},    {0, 3},    {1, 3},    {0, 4},    {0, 8},     {1, 8},
                               {0, 15},     {0, 18},   {0, 256},  {1, 256},  {0, 512},  {0, 1024},  {1, 1024},
                               {128, 1024}, {0, 2048}, {1, 2048}, {0, 8192}, {1, 8192}, {16, 8192}, {128, 8192}};
  static std::vector<std::string> texts;
  texts.reserve(200);
  for (int kind = 3; kind <= 23; ++kind) {
    const int64_t lo = limits[kind - 3][0], hi = limits[kind - 3][1];
    cases.push_back({static_cast<uint8_t>(kind), lo, 0, ""});
    cases.push_back({static_cast<uint8_t>(kind), hi, 0, ""});
    for (int64_t v : {lo - 1, hi + 1}) {
      char text[96];
      std::snprintf(text, sizeof text, "R0 probe k%d %lld %lld %lld", kind, static_cast<long long>(v),
                    static_cast<long long>(lo), static_cast<long long>(hi));
      texts.push_back(text);
      cases.push_back({static_cast<uint8_t>(kind), v, 101000, texts.back().c_str()});
    }
  }
  return cases;
}

TEST_F(CommandArgsTest, EveryRangeKindChecksItsLimitsAndNamesTheArgument) {
  main().label("SYSTEM_START").wait(1000000);
  load();
  args_main_window_size = [](int32_t* w, int32_t* h) {
    *w = 800;
    *h = 600;
  };
  for (const RangeCase& c : range_cases()) {
    msg_reset_run();
    const int r = args_check_range(kProbeSlot, c.kind, c.kind, c.value);
    char where[64];
    std::snprintf(where, sizeof where, "kind %d value %lld", c.kind, static_cast<long long>(c.value));
    if (c.message == 0) {
      EXPECT_EQ(r, 0) << where;
      EXPECT_TRUE(msg_raised_log().empty()) << where;
      continue;
    }
    EXPECT_EQ(r, -1) << where;
    ASSERT_EQ(msg_raised_log().size(), 1u) << where;
    EXPECT_EQ(msg_raised_log()[0].number, c.message) << where;
    EXPECT_EQ(msg_raised_log()[0].severity, 1) << where;
    EXPECT_EQ(msg_raised_log()[0].text, c.expected) << where;
    EXPECT_NE(quit_requested.load(), 0) << where;
  }
  // Kinds above 28 have no limit.
  EXPECT_EQ(args_check_range(kProbeSlot, kArgKind0Big, 29, INT64_MIN), 0);
}

TEST_F(CommandArgsTest, WindowKindsFollowTheGameSizeWithoutAWindow) {
  main().label("SYSTEM_START").wait(1000000);
  load();
  game_width = 320;
  game_height = 200;
  EXPECT_EQ(args_check_range(kProbeSlot, 26, 26, 319), 0);
  EXPECT_EQ(args_check_range(kProbeSlot, 26, 26, 320), -1);
  EXPECT_EQ(args_check_range(kProbeSlot, 27, 27, 199), 0);
  EXPECT_EQ(args_check_range(kProbeSlot, 27, 27, 200), -1);
}

TEST_F(CommandArgsTest, PositionsPresenceAndKindsComeFromTheRecordsAndTheCatalogue) {
  // An instruction without a routine: it would fail if it were evaluated.
  const ExprCode bad = ExprCode().bytes({0x01, 0x00, 0x00});
  main()
      .label("SYSTEM_START")
      .command_by_id(
          kProbeSlot,
          {{kArgPlain, 7}, {kArgText, "abc"}, {kArgRaw, ArgValue(bad)}, {kArgPlain + 0, ArgValue(expr_ref(1000))}})
      .wait(1000000);
  int_variable(1000);
  load();
  pass();
  ASSERT_EQ(Seen::calls, 1);
  EXPECT_EQ(Seen::result, 0) << message_list();
  const CommandArgs& a = Seen::args;
  EXPECT_EQ(a.count, 4);
  // The last record with an id wins its presence entry.
  EXPECT_EQ(a.presence[kArgPlain], 4);
  EXPECT_EQ(a.presence[kArgText], 2);
  EXPECT_EQ(a.presence[kArgRaw], 3);
  EXPECT_EQ(a.presence[0], 0);  // absent: the handler keeps its default
  EXPECT_EQ(a.id[1], kArgPlain);
  EXPECT_EQ(a.value[1], 7);
  EXPECT_EQ(Seen::texts[2], "abc");
  EXPECT_NE(a.raw[3], nullptr);
  EXPECT_EQ(a.raw[3][0], 0x01);
  EXPECT_EQ(a.expr_length[3], 3u);
  EXPECT_EQ(a.var_number[4], 1000);
  EXPECT_EQ(a.var_reference[4], 1);
  EXPECT_TRUE(msg_raised_log().empty()) << message_list();
}

TEST_F(CommandArgsTest, ARangeFailureStopsAtItsPositionWithThePositionedMessage) {
  main()
      .label("SYSTEM_START")
      .line(40)
      .command_by_id(kProbeSlot, {{kArgPlain, 1}, {kArgText, "first"}})
      .command_by_id(kProbeSlot, {{8, 9}, {kArgText, "second"}})
      .wait(1000000);
  load();
  pass();
  ASSERT_EQ(Seen::calls, 2);
  EXPECT_EQ(Seen::result, -1);
  EXPECT_EQ(Seen::texts[2], "first");  // the later position was not evaluated
  EXPECT_EQ(last_message(), 101000);
  const std::string text = last_message_text();
  EXPECT_NE(text.find("main.txt"), std::string::npos) << text;
  EXPECT_NE(text.find("41"), std::string::npos) << text;
  EXPECT_NE(text.find("R0 probe k8 9 0 8"), std::string::npos) << text;
}

TEST_F(CommandArgsTest, TextArgumentsAreNotRangeCheckedAndANumberGivesAnEmptyText) {
  main()
      .label("SYSTEM_START")
      .command_by_id(kProbeSlot, {{kArgPlain, 99}, {kArgText, "old"}})
      // The text argument's range kind would refuse 99 left in its value field.
      .command_by_id(kProbeSlot, {{kArgPlain, 99}, {kArgText, ArgValue(expr_integer(5), kValueTextInt)}})
      .wait(1000000);
  load();
  pass();
  ASSERT_EQ(Seen::calls, 2);
  EXPECT_EQ(Seen::result, 0) << message_list();
  EXPECT_EQ(Seen::texts[2], "");
}

TEST_F(CommandArgsTest, AnArgumentTheCommandListLacksIsRefused) {
  main().label("SYSTEM_START").command_by_id(kProbeSlot, {{90, 1}}).wait(1000000);
  load();
  pass();
  EXPECT_EQ(Seen::result, -1);
  EXPECT_EQ(last_message(), 900050);
}

TEST_F(CommandArgsTest, WithoutARunningCommandTheRecordIsLeftAsFilled) {
  main().label("SYSTEM_START").wait(1000000);
  load();
  command_args = CommandArgs{};
  command_args.presence[0] = 1;
  command_args.value[1] = 42;
  EXPECT_EQ(args_evaluate(27), 0);
  EXPECT_EQ(args_present(0), 1);
  EXPECT_EQ(command_args.value[1], 42);
  EXPECT_EQ(args_present(-1), 0);
  EXPECT_EQ(args_present(100), 0);
}

struct OperatorCase {
  uint8_t op;
  int64_t current, operand;
  int64_t plain;    // args_apply_operator
  int64_t clamped;  // args_apply_operator_clamped in [10, 100]
};

TEST(ArgsOperators, PlainAndClampedForms) {
  const OperatorCase cases[] = {
      {0, 50, 500, 500, 500},  // = is never limited
      {0, 50, -7, -7, -7},
      {1, 50, 30, 80, 80},
      {1, 50, 80, 130, 100},   // += stops at the maximum
      {1, 50, -60, -10, -10},  // ... but a sum below the minimum stays
      {2, 50, 30, 20, 20},
      {2, 50, 60, -10, 10},    // -= stops at the minimum
      {2, 50, -80, 130, 130},  // ... but a difference above the maximum stays
      {3, 50, 3, 150, 100},
      {3, 50, -1, -50, 10},
      {4, 50, 2, 25, 25},
      {4, 50, 10, 5, 10},
      {4, 50, 0, 50, 50},  // dividing by 0 keeps the value
      {5, 50, 9, 50, 50},  // no such operator
      {255, 50, 9, 50, 50},
      {1, INT64_MAX, 1, INT64_MIN, INT64_MIN},  // wraps
      {3, INT64_MIN, -1, INT64_MIN, 10},
      {4, INT64_MIN, -1, INT64_MIN, 10},  // does not trap
      {2, INT64_MIN, 1, INT64_MAX, INT64_MAX},
  };
  for (const OperatorCase& c : cases) {
    EXPECT_EQ(args_apply_operator(c.op, c.current, c.operand), c.plain)
        << int(c.op) << " " << c.current << " " << c.operand;
    EXPECT_EQ(args_apply_operator_clamped(c.op, c.current, c.operand, 10, 100), c.clamped)
        << int(c.op) << " " << c.current << " " << c.operand;
  }
}

TEST_F(InterpreterTest, CheckSwitchesTakeTheLowByteOfIdsTwoAndUp) {
  main().label("SYSTEM_START").command_by_id(13, {{2, 0}, {99, 300}, {50, 7}}).command(kProbeSlot).wait(1000000);
  load();
  pass();
  EXPECT_EQ(check_switches[0], 1);
  EXPECT_EQ(check_switches[1], 0);
  EXPECT_EQ(check_switches[49], 7);
  EXPECT_EQ(check_switches[98], 300 & 0xFF);
  EXPECT_EQ(check_switches[99], 1);
  EXPECT_EQ(probe_log.size(), 1u);
}

TEST_F(InterpreterTest, EvaluatingCommandsEndTheTurnOnARangeFailureAndIgnoringOnesEvaluateNothing) {
  // Slot 0 only evaluates: its argument's range kind refuses 9. Slot 9 is
  // ignored: an argument that could not even be evaluated is never looked at.
  game.commands[0].args = {{"n", 0, 8}};
  game.commands[9].args = {{"n", 0, 8}};
  main()
      .label("SYSTEM_START")
      .command_by_id(9, {{0, ArgValue(ExprCode().bytes({0x01, 0x00, 0x00}))}})
      .command(kProbeSlot)
      .command_by_id(0, {{0, 8}})
      .command(kProbeSlot)
      .command_by_id(0, {{0, 9}})
      .command(kProbeSlot);
  load();
  pass();
  EXPECT_EQ(probe_log.size(), 2u);
  EXPECT_EQ(last_message(), 101000);
}

TEST_F(InterpreterTest, EveryEvaluateOnlySlotIsBound) {
  main().label("SYSTEM_START").wait(1);
  load();
  for (int slot : {0, 14, 56, 57, 58, 63, 75, 88, 9, 41, 64, 67, 69, 70, 71, 13})
    EXPECT_NE(command_handler_table[slot], cmd_unassigned) << slot;
  // The unassigned slots, but for the tests' own probes.
  for (int slot : {16, 18, 28, 29, 30, 31, 49, 72, 100, 101, 102, 104, 105, 106, 107})
    EXPECT_EQ(command_handler_table[slot], cmd_unassigned) << slot;
}

}  // namespace

namespace {

TEST_F(InterpreterTest, ATargetRecordIsNeverEvaluatedAsCode) {
  // A command list that calls the loop's end target numeric: the record's
  // length field holds a position far past the little code the script has.
  game.commands[45].args[1].eval_kind = 0;
  ScriptBuilder& s = main().label("SYSTEM_START").loop(2).command(kProbeSlot);
  for (int k = 0; k < 60; ++k) s.command(0);
  s.loop_end().wait(1000000);
  load();
  pass();
  EXPECT_TRUE(msg_raised_log().empty()) << message_list();
  EXPECT_EQ(probe_log.size(), 2u);
}

TEST_F(InterpreterTest, ATargetRecordInsideTheExpressionsIsNotEvaluatedEither) {
  // The same command list, with a loop whose end lies close and a script
  // with more code than that: the record's length and offset then fit the
  // expression section, but they are still a position, not an expression.
  game.commands[45].args[1].eval_kind = 0;
  int_variable(1000);
  main()
      .label("SYSTEM_START")
      .assign(expr_ref(1000), ArgValue(ExprCode().integer(300).integer(5).op('*')))
      .loop(2)
      .command(kProbeSlot)
      .loop_end()
      .wait(1000000);
  load();
  pass();
  EXPECT_TRUE(msg_raised_log().empty()) << message_list();
  EXPECT_EQ(probe_log.size(), 2u);
  EXPECT_EQ(int_var(1000), 1500);
}

}  // namespace
