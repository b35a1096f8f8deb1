// Script bodies: the key, descrambling, the linked record, link-time label
// resolution, label lookup, the variables' initial values and bodies that
// are refused.
#include <cstring>
#include <functional>

#include "core/utilities.h"
#include "project_keys.h"
#include "script/interpreter_pass.h"
#include "tests/script/program_fixture.h"
#include "tests/support/memory_limit.h"

namespace {

class ScriptLink : public ProgramTest {
 protected:
  // A program of `scripts` scripts with these labels and 1100 variables.
  void prepare(uint32_t scripts, const std::vector<LabelSpec>& labels = {}) {
    script_count = static_cast<int32_t>(scripts);
    ASSERT_EQ(qbn_alloc_script_table(), 0);
    ASSERT_EQ(qbn_read_labels(labels_file(labels), "qnbin\\qnl.qbn"), 0);
    ASSERT_EQ(var_table_allocate(1100), 0);
    qbn_fill_handler_table();
  }
  static void hand_over_body(uint16_t n, const std::vector<CommandRecord>& commands) {
    hand_over_file(script_body_name(n), script_body_file(commands, project_script_key()));
  }
  static void hand_over_body(uint16_t n, const ScriptBuilder& s) {
    hand_over_file(script_body_name(n), s.body(project_script_key()));
  }
  static const uint8_t* record(uint16_t script, int command, int index) {
    return script_table[script]->argument_records[command] + index * kArgRecordSize;
  }
};

TEST_F(ScriptLink, KeyIsTheCrcOfTheKeyTextHighByteFirst) {
  const char* text = quolen_keys::script_key_text;
  ASSERT_EQ(std::strlen(text), 9u);
  uint32_t crc = util_crc32(text, 9);
  EXPECT_EQ(script_body_key[0], crc >> 24);
  EXPECT_EQ(script_body_key[1], (crc >> 16) & 0xFF);
  EXPECT_EQ(script_body_key[2], (crc >> 8) & 0xFF);
  EXPECT_EQ(script_body_key[3], crc & 0xFF);
  std::array<uint8_t, 4> writer = project_script_key();
  EXPECT_TRUE(std::equal(writer.begin(), writer.end(), script_body_key));

  // Byte i takes key byte i mod 4, so a key of four different bytes shows
  // any mix-up of their order; applying it twice gives the bytes back.
  const uint8_t key[4] = {0x11, 0x22, 0x44, 0x88};
  std::vector<uint8_t> bytes = {0, 1, 2, 3, 4, 5, 6};
  vm_descramble(bytes, key);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x11, 0x23, 0x46, 0x8B, 0x15, 0x27, 0x42}));
  vm_descramble(bytes, key);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6}));
}

TEST_F(ScriptLink, LinkedRecordMirrorsTheBody) {
  static int probe_calls = 0;
  CommandHandler probe = [] { return ++probe_calls; };
  command_handler_bindings[27] = probe;
  prepare(1, {{"sub", 0, 0, 0, 0, {}}});
  ScriptBuilder s("main.txt");
  s.line(10).cmd("frame_rate", {{"fps", 30}, {"skip", 0}});
  s.command(15);   // a slot no subsystem binds
  s.command(200);  // beyond the table's slots
  s.line(40).call("sub", {1, 2.5, "x"});
  hand_over_body(0, s);
  ASSERT_EQ(vm_link_script(0), 1) << testing::PrintToString(messages());
  EXPECT_TRUE(messages().empty());

  const ScriptRecord& r = *script_table[0];
  ASSERT_EQ(r.command_count, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r.handler_arrays[i], vm_step_paused) << i;
  EXPECT_EQ(r.handler_arrays[4], probe);
  EXPECT_EQ(r.handler_arrays[5], cmd_unassigned);
  EXPECT_EQ(r.handler_arrays[6], cmd_unassigned);
  EXPECT_EQ(r.handler_arrays[7], cmd_unassigned);
  EXPECT_EQ(std::vector<uint8_t>(r.argument_counts, r.argument_counts + 4), (std::vector<uint8_t>{2, 0, 0, 4}));
  EXPECT_EQ(std::vector<uint8_t>(r.value_counts, r.value_counts + 4), (std::vector<uint8_t>{0, 0, 0, 3}));
  EXPECT_EQ(std::vector<int32_t>(r.line_numbers, r.line_numbers + 4), (std::vector<int32_t>{10, 11, 12, 40}));
  EXPECT_EQ(r.argument_record_count, 6u);

  // Each command's records follow those of the command before it.
  EXPECT_EQ(arg_record_id(record(0, 0, 1)), 1);
  EXPECT_EQ(r.argument_records[3], r.argument_records[0] + 2 * kArgRecordSize);
  EXPECT_EQ(arg_record_id(record(0, 3, 1)), 1);   // integer parameter 1
  EXPECT_EQ(arg_record_id(record(0, 3, 2)), 18);  // real parameter 2
  EXPECT_EQ(arg_record_id(record(0, 3, 3)), 35);  // text parameter 3
  EXPECT_EQ(arg_record_value_type(record(0, 3, 2)), kValueReal);
  // The expression of the fps argument, descrambled.
  const uint8_t* fps = record(0, 0, 0);
  ExprCode thirty = expr_integer(30);
  ASSERT_EQ(arg_record_length(fps), thirty.size());
  EXPECT_EQ(0, std::memcmp(r.expressions + arg_record_offset(fps), thirty.data(), thirty.size()));
}

TEST_F(ScriptLink, SecondLinkDoesNotFetchAgain) {
  prepare(2);
  ScriptBuilder s;
  s.wait(1);
  hand_over_body(1, s);
  ASSERT_EQ(vm_link_script(1), 1);
  const ScriptRecord* first = script_table[1].get();
  drop_handed_over(script_body_name(1));
  EXPECT_EQ(vm_link_script(1), 1);
  EXPECT_EQ(script_table[1].get(), first);
  EXPECT_TRUE(messages().empty());

  // A body found nowhere leaves the script unlinked.
  EXPECT_EQ(vm_link_script(0), 0);
  EXPECT_EQ(messages(), std::vector<int32_t>{104060});
  EXPECT_EQ(script_table[0], nullptr);
}

TEST_F(ScriptLink, ScriptNumberBeyondTheListIsRefused) {
  prepare(2);
  EXPECT_EQ(vm_link_script(2), 0);
  EXPECT_EQ(messages(), std::vector<int32_t>{901030});
}

TEST_F(ScriptLink, ConstantGotoTargetsAreResolved) {
  prepare(1, {{"A", 0, 0, 0, 0, {}}, {"B", 1, 0, 0, 0, {}}});
  int32_t b = vm_find_label("B", 1);
  ASSERT_GE(b, 0);
  ScriptBuilder s;
  s.goto_("B");                                                     // 0: constant text
  s.goto_expr(ArgValue(ExprCode().text("").text("B").op('+'), 3));  // 1: constant after folding
  ExprCode built = ExprCode().text("B").var(1000).op('+');
  s.goto_expr(ArgValue(built, 3));  // 2: reads a variable
  s.goto_("nowhere");               // 3: no such label
  s.goto_expr(1);                   // 4: a number, not a text
  hand_over_body(0, s);
  ASSERT_EQ(vm_link_script(0), 1) << testing::PrintToString(messages());
  EXPECT_EQ(arg_record_length(record(0, 0, 0)), kResolvedGotoFlag + static_cast<uint32_t>(b));
  EXPECT_EQ(arg_record_length(record(0, 1, 0)), kResolvedGotoFlag + static_cast<uint32_t>(b));
  EXPECT_EQ(arg_record_length(record(0, 2, 0)), built.size());
  EXPECT_EQ(arg_record_length(record(0, 3, 0)), expr_text("nowhere").size());
  EXPECT_EQ(arg_record_length(record(0, 4, 0)), expr_integer(1).size());
  EXPECT_TRUE(messages().empty());
}

TEST_F(ScriptLink, CallLabelArgumentGetsTheLabelIndex) {
  std::vector<LabelSpec> labels;
  for (int k = 0; k < 40; ++k) labels.push_back({std::string("L").append(std::to_string(k)), 0, 0, 0, 0, {}});
  prepare(1, labels);
  int32_t target = vm_find_label("L33", 3);
  ASSERT_GT(target, 0);
  ScriptBuilder s;
  s.call("L33", {7});
  s.call_expr(ArgValue(ExprCode().text("L").var(1000).op('+'), 3));
  s.call("nowhere");
  hand_over_body(0, s);
  ASSERT_EQ(vm_link_script(0), 1) << testing::PrintToString(messages());
  EXPECT_EQ(arg_record_label_index(record(0, 0, 0)), target);
  // Another id keeps its value-type index and operator.
  EXPECT_EQ(arg_record_value_type(record(0, 0, 1)), kValueInt);
  EXPECT_EQ(arg_record_operator(record(0, 0, 1)), kAssignSet);
  // Unresolved: the field is cleared, the name is looked up when it runs.
  EXPECT_EQ(arg_record_label_index(record(0, 1, 0)), 0);
  EXPECT_EQ(arg_record_label_index(record(0, 2, 0)), 0);
}

TEST_F(ScriptLink, LookupScansFromTheBucketToTheEndOfTheTable) {
  // Every bucket start 0: the scan from the first label still finds each one.
  std::vector<LabelSpec> labels;
  for (int k = 0; k < 50; ++k)
    labels.push_back({std::string("label").append(std::to_string(k)), static_cast<uint32_t>(k), 0, 0, 0, {}});
  std::vector<uint8_t> file = labels_file(labels);
  std::vector<uint8_t> zeroed = file;
  std::fill(zeroed.begin() + 12, zeroed.begin() + 1036, 0);
  ASSERT_EQ(qbn_read_labels(zeroed, "qnbin\\qnl.qbn"), 0);
  for (int k = 0; k < 50; ++k) {
    std::string name = std::string("label").append(std::to_string(k));
    int32_t i = vm_find_label(name.c_str(), name.size());
    ASSERT_GE(i, 0) << name;
    EXPECT_EQ(label_table[i].position, k);
  }
  EXPECT_EQ(vm_find_label("label50", 7), -1);

  // A bucket whose start is at or past the label count finds nothing.
  ASSERT_EQ(qbn_read_labels(file, "qnbin\\qnl.qbn"), 0);
  const uint32_t bucket = util_murmur2("label7", 6) >> 24;
  ASSERT_NE(bucket, 0u);
  for (uint32_t start : {50u, 51u, 0xFFFFFFFFu}) {
    std::vector<uint8_t> edge = file;
    for (int k = 0; k < 4; ++k) edge[12 + 4 * bucket + k] = static_cast<uint8_t>(start >> (8 * k));
    ASSERT_EQ(qbn_read_labels(edge, "qnbin\\qnl.qbn"), 0);
    EXPECT_EQ(vm_find_label("label7", 6), -1) << start;
  }
}

TEST_F(ScriptLink, EqualHashesAreToldApartByName) {
  // "A" carries the hash of "B" and comes first in the bucket.
  const uint32_t hash_of_b = util_murmur2("B", 1);
  std::vector<uint32_t> order;
  ASSERT_EQ(
      qbn_read_labels(labels_file({{"A", 1, 0, 0, 0, hash_of_b}, {"B", 2, 0, 0, 0, {}}}, &order), "qnbin\\qnl.qbn"), 0);
  ASSERT_LT(order[0], order[1]);
  EXPECT_EQ(vm_find_label("B", 1), static_cast<int32_t>(order[1]));
  EXPECT_EQ(label_table[order[1]].position, 2);
  EXPECT_EQ(vm_find_label("A", 1), -1);  // its stored hash is not its name's
  // The name is compared up to its terminator.
  EXPECT_EQ(vm_find_label("B\0x", 3), -1);  // the hash covers all three bytes
}

TEST_F(ScriptLink, LocalVariablesAreSetWhenTheirScriptLinks) {
  prepare(6);
  VariableDefSpec five;
  five.scope = 2;
  five.script = 5;
  five.number = 1010;
  five.int_value = 55;
  VariableDefSpec four = five;
  four.script = 4;
  four.number = 1011;
  VariableDefSpec global;
  global.number = 1012;
  global.int_value = 12;
  ASSERT_EQ(qbn_read_variable_defs(variable_defs_file({five, four, global}), "qnbin\\qnv.qbn"), 0);
  ASSERT_EQ(var_init_from_defs(-1), 0);
  EXPECT_EQ(var_get_int(1012, 0), 12);
  EXPECT_EQ(variable_table[1010].type, kVarUndeclared);

  ScriptBuilder s;
  s.wait(1);
  hand_over_body(5, s);
  ASSERT_EQ(vm_link_script(5), 1);
  EXPECT_EQ(var_get_int(1010, 0), 55);
  EXPECT_EQ(variable_table[1011].type, kVarUndeclared);
}

TEST_F(ScriptLink, TextInitialValues) {
  prepare(1);
  VariableDefSpec text;
  text.number = 1020;
  text.type = 3;
  text.dims = {3};
  text.text = expr_text("\x83\x65\x83\x58\x83\x67");  // "テスト"
  VariableDefSpec number = text;
  number.number = 1021;
  number.dims = {};
  number.text = expr_integer(5);  // yields a number: the text stays empty
  VariableDefSpec real;
  real.number = 1022;
  real.type = 2;
  real.dims = {2, 3};
  real.real_value = -0.25;
  ASSERT_EQ(qbn_read_variable_defs(variable_defs_file({text, number, real}), "qnbin\\qnv.qbn"), 0);
  ASSERT_EQ(var_init_from_defs(-1), 0);
  EXPECT_STREQ(var_get_string(1020, 2), "\x83\x65\x83\x58\x83\x67");
  EXPECT_STREQ(var_get_string(1021, 0), "");
  EXPECT_EQ(variable_table[1022].dimension_count, 2);
  EXPECT_EQ(variable_table[1022].dimension_sizes[1], 3);
  EXPECT_EQ(var_get_real(1022, 5), -0.25);
}

TEST_F(ScriptLink, AllocationFailureOfADefinitionEndsTheWalk) {
  prepare(1);
  VariableDefSpec huge;
  huge.number = 1030;
  huge.dims = {4000, 4000};  // beyond the element limit
  VariableDefSpec later;
  later.number = 1031;
  later.int_value = 3;
  ASSERT_EQ(qbn_read_variable_defs(variable_defs_file({huge, later}), "qnbin\\qnv.qbn"), 0);
  EXPECT_EQ(var_init_from_defs(-1), -1);
  EXPECT_EQ(messages(), std::vector<int32_t>{101100});
  EXPECT_EQ(variable_table[1031].type, kVarUndeclared);
}

struct BodyCase {
  const char* what;
  std::function<void(std::vector<CommandRecord>&)> commands;  // edits the commands
  std::function<void(std::vector<uint8_t>&)> bytes;           // or the written body
  bool links;
};

// A command with `count` numeric arguments of ids 0..count-1.
CommandRecord numeric_command(uint8_t code, int count) {
  CommandRecord c;
  c.code = code;
  for (int k = 0; k < count; ++k) c.args.push_back(arg_record(static_cast<uint8_t>(k % 100), 1));
  return c;
}

void set_u32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

TEST_F(ScriptLink, BodiesThatCannotBeUsedAreRefused) {
  ScriptBuilder base;
  base.wait(1).if_(1).loop(2).loop_end().end_if().goto_("L").cmd("frame_rate", {{"fps", 30}});
  // Positions: 0 wait, 1 if, 2 loop, 3 loop end, 4 end block, 5 goto, 6 frame rate.
  const BodyCase cases[] = {
      {"as written", nullptr, nullptr, true},
      {"truncated header", nullptr, [](auto& b) { b.resize(20); }, false},
      {"section past the end", nullptr, [](auto& b) { b.pop_back(); }, false},
      {"command section not 4N", nullptr, [](auto& b) { set_u32(b, 12, 4 * 7 + 4); }, false},
      {"line section not 4N", nullptr, [](auto& b) { set_u32(b, 24, 4 * 6); }, false},
      {"argument section not whole records", nullptr, [](auto& b) { set_u32(b, 16, 13); }, false},
      {"command count beyond the file", nullptr, [](auto& b) { set_u32(b, 8, 0x40000000); }, false},
      {"argument counts beyond the section", [](auto& c) { c[6].argument_count = 3; }, nullptr, false},
      {"101 arguments", [](auto& c) { c[6] = numeric_command(27, 101); }, nullptr, false},
      {"100 arguments", [](auto& c) { c[6] = numeric_command(27, 100); }, nullptr, true},
      {"value count 17", [](auto& c) { c[6].value_count = 17; }, nullptr, false},
      {"value count 16", [](auto& c) { c[6].value_count = 16; }, nullptr, true},
      {"argument id 100", [](auto& c) { c[6].args[0].id = 100; }, nullptr, false},
      {"expression past its section", [](auto& c) { c[6].args[0].offset = 1000; }, nullptr, false},
      {"expression length past its section", [](auto& c) { c[6].args[0].length = 0xFFFFFFF0u; }, nullptr, false},
      {"value type 0", [](auto& c) { c[6].args[0].value_type = 0; }, nullptr, false},
      {"value type 5", [](auto& c) { c[6].args[0].value_type = 5; }, nullptr, false},
      {"value type 4", [](auto& c) { c[6].args[0].value_type = 4; }, nullptr, true},
      {"if without its end target", [](auto& c) { c[1].args.pop_back(); }, nullptr, false},
      {"if else target past the end", [](auto& c) { c[1].args[1].length = 7; }, nullptr, false},
      {"if end target at the last command", [](auto& c) { c[1].args[2].length = 6; }, nullptr, true},
      {"loop end past the end", [](auto& c) { c[2].args[1].length = 99; }, nullptr, false},
      {"loop without its end", [](auto& c) { c[2].args.pop_back(); }, nullptr, false},
      {"goto without its label", [](auto& c) { c[5].args.clear(); }, nullptr, false},
      {"handler code 255", [](auto& c) { c[0].code = 255; }, nullptr, true},
      {"call label with value type 0",
       [](auto& c) {
         CommandRecord call;
         call.code = 33;
         call.args.push_back(arg_record(0, "L"));
         call.args[0].value_type = 0;
         c[6] = call;
       },
       nullptr, true},
      {"end of text with any values",
       [](auto& c) {
         CommandRecord end;
         end.code = 68;
         ArgRecord values;
         values.length = 0xFFFFFFFF;
         values.offset = 0xFFFFFFFF;
         end.args.push_back(values);
         c[6] = end;
       },
       nullptr, true},
  };
  for (const BodyCase& c : cases) {
    SCOPED_TRACE(c.what);
    reset_all();
    prepare(1, {{"L", 0, 0, 0, 0, {}}});
    std::vector<CommandRecord> commands = base.commands();
    if (c.commands) c.commands(commands);
    std::vector<uint8_t> body = script_body_file(commands, project_script_key());
    if (c.bytes) c.bytes(body);
    EXPECT_EQ(vm_link_script_image(0, body, "qnbin\\qnt00000.qbn"), c.links ? 1 : 0);
    if (c.links) {
      EXPECT_TRUE(messages().empty()) << testing::PrintToString(messages());
      EXPECT_NE(script_table[0], nullptr);
    } else {
      EXPECT_EQ(messages(), std::vector<int32_t>{104010});
      EXPECT_EQ(script_table[0], nullptr);
    }
  }
}

// A body's arrays are sized by its command count: a body whose commands do
// not fit in memory is refused with 100010 and its script stays unlinked
// (linking also runs at a goto or call during play). The child has 256 MB
// of address space above the body's image.
TEST_F(ScriptLink, BodyTooLargeForMemoryIsRefusedWithItsMessage) {
  if (!QUOLEN_ADDRESS_LIMITS_WORK) GTEST_SKIP() << "address-space limits do not work under the sanitizer";
  prepare(1);
  std::vector<uint8_t> body;
  EXPECT_EQ(run_with_address_headroom(
                256u << 20,
                [&] {
                  // 16,000,000 commands without arguments: 8 bytes each in the
                  // file, about 30 in the linked arrays.
                  const uint32_t count = 16000000, size = 4 * count;
                  body.assign(32 + 2 * size_t{size}, 0);
                  for (int k = 0; k < 5; ++k) {
                    const uint32_t field = k == 0 ? count : (k == 1 || k == 4) ? size : 0;
                    std::memcpy(&body[8 + 4 * k], &field, 4);
                  }
                },
                [&] {
                  int linked = vm_link_script_image(0, std::move(body), "qnbin\\qnt00000.qbn");
                  if (linked != 0 || script_table[0] != nullptr) return 2;
                  return messages() == std::vector<int32_t>{100010} ? 0 : 3;
                }),
            0);
}

// The records of if, else-if and loop commands that carry a command
// position in their length field hold no expression: they take no share of
// what linking compiles, and every expression of a body with many blocks
// is compiled.
TEST_F(ScriptLink, EveryExpressionOfABodyWithManyBlocksIsCompiled) {
  prepare(1);
  ScriptBuilder s("main.txt");
  for (int k = 0; k < 300; ++k) {
    s.if_(ExprCode().var(1000).integer(k).op('=')).assign(expr_ref(1001), k, kAssignAdd).end_if();
    s.loop(2).assign(expr_ref(1001), 1).loop_end();
  }
  std::vector<uint8_t> body = s.body(project_script_key());
  ASSERT_EQ(vm_link_script_image(0, std::move(body), "qnbin\\qnt00000.qbn"), 1);
  const ScriptRecord& linked = *script_table[0];
  int expressions = 0;
  for (int32_t i = 0; i < linked.command_count; ++i) {
    const uint8_t code = linked.image[32 + 4 * static_cast<size_t>(i)];
    for (uint32_t j = 0; j < linked.argument_counts[i]; ++j) {
      if (arg_record_holds_target(code, j)) continue;
      SCOPED_TRACE("command " + std::to_string(i) + ", record " + std::to_string(j));
      EXPECT_NE(linked.argument_lists[i][j].expr.shape, kExprShapeBytes);
      ++expressions;
    }
  }
  EXPECT_EQ(expressions, 300 * 6);
}

// Records may name the same bytes of the expression section, or ranges that
// overlap: linking compiles each range once and compiles no more bytes than
// the section holds, so a small body cannot make its link take memory by
// the records times the expression. Every record still gives the value the
// byte code gives.
TEST_F(ScriptLink, RecordsSharingTheirExpressionLinkInBoundedMemory) {
  if (!QUOLEN_ADDRESS_LIMITS_WORK) GTEST_SKIP() << "address-space limits do not work under the sanitizer";
  // 1 + 1 + ... + 1: 9,001 literals and 9,000 additions, 63,004 bytes.
  ExprCode sum;
  sum.integer(1);
  for (int k = 0; k < 9000; ++k) sum.integer(1).op('+');
  const uint32_t size = static_cast<uint32_t>(sum.size());
  struct Case {
    const char* what;
    std::function<uint32_t(uint32_t)> length;  // record k's length; every offset is 0
  };
  const Case cases[] = {
      {"2,000 records naming the whole expression", [size](uint32_t) { return size; }},
      // Prefixes of the sum: 1 + 4k literals each, all of them different.
      {"2,000 records naming different prefixes", [](uint32_t k) { return 4 + 7 * 4 * k; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset_all();
    prepare(1);
    std::vector<CommandRecord> commands;
    for (uint32_t k = 0; k < 2000; ++k) {
      CommandRecord command;
      command.code = 27;
      ArgRecord a;
      if (k == 0) a.expr = sum;
      a.length = c.length(k);
      a.offset = 0;
      command.args.push_back(a);
      commands.push_back(command);
    }
    std::vector<uint8_t> body = script_body_file(commands, project_script_key());
    EXPECT_EQ(run_with_address_headroom(
                  128u << 20, [] {},
                  [&] {
                    if (vm_link_script_image(0, std::move(body), "qnbin\\qnt00000.qbn") != 1) return 2;
                    const ScriptRecord& s = *script_table[0];
                    for (const ScriptArg& a : s.args) {
                      const int64_t reference = expr_eval_int(a.code, a.length);
                      if (expr_compiled_int(a.expr, 1) != reference || reference != 1 + (a.length - 4) / 7) return 3;
                    }
                    return messages().empty() ? 0 : 4;
                  }),
              0);
  }
}

}  // namespace
