// The message text record and its five commands run from compiled scripts:
// appends and their delays, printed values, the end of a block, the
// settings in their order of handling, the query, and every refusal leaving
// the record as it was.
#include "layers/message_text_state.h"

#include <climits>

#include "tests/layers/text_fixture.h"

namespace {

using namespace texttest;

class TextStateTest : public TextTest {};

TEST_F(TextStateTest, AppendsCarryTheCurrentAttributesAndDelays) {
  run([](ScriptBuilder& s) {
    s.cmd("text_settings", {{"delay", 40}});
    s.cmd("style", {{"colour", 0x123456}, {"width", 24}, {"height", 30}, {"bold", 1}, {"gradient", 5}});
    s.cmd("text", {{"text", kA + "A"}});
    s.cmd("style", {{"slot", 3}, {"width", 99}});
    s.cmd("text", {{"text", "\x01"}});
  });
  EXPECT_TRUE(messages().empty()) << message_list();
  EXPECT_EQ(codes(), "211");
  EXPECT_EQ(text(), kA + "A\x01");
  EXPECT_EQ(m().text[m().text_length], 0);
  EXPECT_EQ(m().codes[m().item_count], 0);
  const int16_t delays[] = {40, 20, 20};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(m().item_delays[i], delays[i]);
    EXPECT_EQ(m().item_colours[i], 0x123456);
    EXPECT_EQ(m().item_second_colours[i], -1);  // "same as the colour", untouched
    // Slot 3's width is not the message text's.
    EXPECT_EQ(m().item_widths[i], 24);
    EXPECT_EQ(m().item_heights[i], 30);
    EXPECT_EQ(m().item_bolds[i], 1);
    EXPECT_EQ(m().item_gradients[i], 5);
  }
  EXPECT_EQ(text_styles.width[3], 99);
  EXPECT_EQ(font_current_slot, 0);
}

TEST_F(TextStateTest, ALeadByteWithoutATrailByteIsOneSingleByteItem) {
  // A text ending in a lead byte comes from a string variable.
  text_variable(1002);
  prepare([](ScriptBuilder& s) {
    s.cmd("text", {{"text", ArgValue(expr_var(1002), kValueTextInt)}});
    s.cmd("text", {{"text", kA}});
    s.cmd("print", {{"value", ArgValue(expr_var(1002), kValueTextInt)}});
  });
  var_set_string(1002, 0, "a\x82");
  pass();
  EXPECT_TRUE(messages().empty()) << message_list();
  EXPECT_EQ(codes(), "11211");
  EXPECT_EQ(text(), "a\x82" + kA + "a ");
}

TEST_F(TextStateTest, ItemDelaysStayWithinSixteenBits) {
  run([](ScriptBuilder& s) {
    s.cmd("text_settings", {{"delay", 70000}});
    s.cmd("text", {{"text", kA + "a"}});
    s.cmd("text_settings", {{"delay", -8}});
    s.cmd("text", {{"text", kA}});
  });
  EXPECT_EQ(codes(), "212");
  EXPECT_EQ(m().item_delays[0], 32767);
  EXPECT_EQ(m().item_delays[1], 32767);
  EXPECT_EQ(m().item_delays[2], 0);
}

TEST_F(TextStateTest, PrintedValues) {
  struct Case {
    const char* what;
    ArgValue value;
    std::string text;
    std::string codes;
  };
  const Case cases[] = {
      {"integer", 42, "42", "11"},
      {"negative", -7, "-7", "11"},
      {"lowest integer", static_cast<long long>(INT64_MIN), "-9223372036854775808", std::string(20, '1')},
      {"real", 1.5, "1.500000", "11111111"},
      {"text", "a\x01" + kA + "\x7f", "a " + kA + " ", "1121"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    run([&](ScriptBuilder& s) {
      s.cmd("text_settings", {{"delay", 10}});
      s.cmd("print", {{"value", c.value}});
    });
    EXPECT_TRUE(messages().empty()) << message_list();
    EXPECT_EQ(text(), c.text);
    EXPECT_EQ(codes(), c.codes);
    for (int i = 0; i < m().item_count; ++i) EXPECT_EQ(m().item_delays[i], m().codes[i] == '2' ? 10 : 5);
  }
}

TEST_F(TextStateTest, TextEndAppendsItsCodesByFlagsAndMode) {
  struct Case {
    const char* what;
    std::vector<NamedArg> settings;
    std::string codes;
    int complete;
  };
  const Case cases[] = {
      {"defaults", {}, "1CRPE", 0},
      {"no click wait", {{"end_click", 0}}, "1RPE", 0},
      {"only the page", {{"end_click", 0}, {"end_line", 0}}, "1PE", 0},
      {"mode 0", {{"mode", 0}}, "1E", 1},
      // Any mode but 1 is discarded by the output, so its block is complete.
      {"mode 2", {{"mode", 2}}, "1CRPE", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    int_variable(1000);
    run([&](ScriptBuilder& s) {
      if (!c.settings.empty()) s.cmd("text_settings", c.settings);
      s.cmd("text", {{"text", "a"}});
      s.text_end(0x12345, 77);
      s.assign(expr_ref(1000), 1);
    });
    EXPECT_EQ(codes(), c.codes);
    EXPECT_EQ(m().complete, c.complete);
    ScriptTask* t = system_task();
    EXPECT_EQ(t->waiting_for_text, 1);
    EXPECT_EQ(t->text_position_values[0], 0x12345);
    EXPECT_EQ(t->text_position_values[1], 77);
    // The task waits: the command behind the end has not run, nor runs
    // while nothing serves the text.
    pass();
    EXPECT_EQ(int_var(1000), 0);
  }
}

// Text arguments hold at most 4095 bytes: long texts are appended in pieces
// of 2000 characters. Double-byte characters reach the text's limit before
// the items' one.
void append_long(ScriptBuilder& s, int characters, const std::string& c = kA) {
  for (; characters > 0; characters -= 2000) {
    std::string piece;
    for (int k = 0; k < std::min(characters, 2000); ++k) piece += c;
    s.cmd("text", {{"text", piece}});
  }
}

TEST_F(TextStateTest, CapacityRefusals) {
  struct Case {
    const char* what;
    std::function<void(ScriptBuilder&)> body;
    int32_t message;
    int32_t length;  // text length after the refusal
  };
  const Case cases[] = {
      {"a literal reaching 8191 bytes",
       [](ScriptBuilder& s) {
         append_long(s, 4094);
         s.cmd("text", {{"text", "a"}});
         s.cmd("text", {{"text", "yy"}});
       },
       102000, 8189},
      {"a print past 8189 bytes",
       [](ScriptBuilder& s) {
         append_long(s, 4093);
         s.cmd("print", {{"value", 1234}});
       },
       102000, 8186},
      {"a print of 1025 bytes",
       [](ScriptBuilder& s) {
         s.cmd("print", {{"value", std::string(1025, 'z')}});
       },
       102030, 0},
      {"single-byte items without room for a text end", [](ScriptBuilder& s) { append_long(s, 8188, "x"); }, 102000,
       8000},
      {"control codes without end",
       [](ScriptBuilder& s) {
         s.loop(9000).cmd("text_settings", {{"new_line_code", 1}}).loop_end();
       },
       102000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    run(c.body);
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages().front(), c.message);
    EXPECT_EQ(m().text_length, c.length);
    // Every item still lies within the arrays with room for a text end.
    EXPECT_LE(m().item_count + 4, kMessageTextSize - 1);
  }
  // Just inside the limits: 8190 bytes of literals, then a print of exactly
  // 1024 bytes up to 8189, with the end codes still fitting.
  TearDown();
  SetUp();
  run([](ScriptBuilder& s) {
    append_long(s, 4094);
    s.cmd("text", {{"text", "yy"}});
    s.cmd("text_settings", {{"complete", 1}});
    append_long(s, 3582);
    s.cmd("text", {{"text", "y"}});
    s.cmd("print", {{"value", std::string(1024, 'z')}});
  });
  EXPECT_TRUE(messages().empty()) << message_list();
  EXPECT_EQ(m().text_length, 8189);
  EXPECT_EQ(m().item_count, 3583 + 1024);
}

TEST_F(TextStateTest, SettingsKeysAndCodes) {
  run([](ScriptBuilder& s) {
    s.cmd("text_settings", {{"mode", 0}});
    s.cmd("text_settings", {{"advance1", 0}, {"advance2", 32}, {"advance3", 1023}, {"advance4", 5000}});
    s.cmd("text_settings", {{"skip1", -1}, {"skip2", 1022}, {"skip3", 1}, {"delay", 33}});
    s.cmd("text_settings", {{"new_line_code", 1}, {"new_page_code", 1}, {"return_code", 1}, {"page_code", 1}});
    s.cmd("text_settings", {{"new_line_code", 0}, {"click_code", 1}});
    s.cmd("text_settings", {{"end_line", 0}, {"end_page", 5}, {"end_click", 0}});
  });
  EXPECT_TRUE(messages().empty()) << message_list();
  EXPECT_EQ(text_advance_keys[0], 1023);
  EXPECT_EQ(text_advance_keys[1], 32);
  EXPECT_EQ(text_advance_keys[2], 1023);
  EXPECT_EQ(text_advance_keys[3], 1023);
  EXPECT_EQ(text_skip_keys[0], 1023);
  EXPECT_EQ(text_skip_keys[1], 1022);
  EXPECT_EQ(text_skip_keys[2], 1);
  EXPECT_EQ(text_skip_keys[3], 1023);
  EXPECT_EQ(m().char_delay, 33);
  // R, P, r, p in the order of handling, then C; mode 0 goes on after C.
  EXPECT_EQ(codes(), "RPrpC");
  EXPECT_EQ(m().item_widths[0], 20);
  EXPECT_EQ(m().item_heights[2], 20);
  EXPECT_EQ(m().end_new_line, 0);
  EXPECT_EQ(m().end_new_page, 5);
  EXPECT_EQ(m().end_click_wait, 0);
}

TEST_F(TextStateTest, AClickWaitInModeOneEndsTheTurnBeforeTheLaterIds) {
  int_variable(1000);
  run([](ScriptBuilder& s) {
    s.cmd("text_settings", {{"click_code", 1}, {"new_line_code", 1}, {"end_line", 0}});
    s.assign(expr_ref(1000), 1);
  });
  EXPECT_EQ(codes(), "C");
  EXPECT_EQ(m().end_new_line, 1);
  EXPECT_EQ(int_var(1000), 0);
  pass();
  EXPECT_EQ(int_var(1000), 1);
}

TEST_F(TextStateTest, CompleteEmptiesTheRecordAtOnce) {
  run([](ScriptBuilder& s) {
    s.cmd("text", {{"text", "abc"}});
    s.cmd("text_settings", {{"complete", 1}, {"new_line_code", 1}});
  });
  // The new line is appended first, then the record is emptied.
  EXPECT_EQ(m().item_count, 0);
  EXPECT_EQ(m().text_length, 0);
  EXPECT_EQ(m().text[0], 0);
  EXPECT_EQ(m().complete, 0);
  EXPECT_EQ(m().restart_clock, 1);
}

TEST_F(TextStateTest, TheTextLayerAndItsMark) {
  ObjectNode* a = canvas("a", 40, 20);
  ObjectNode* b = canvas("b", 40, 20);
  message_text(101250, "%s: no layer %s");
  run([](ScriptBuilder& s) {
    s.cmd("text_settings", {{"layer", "a"}});
    s.cmd("text_settings", {{"layer", "b"}});
  });
  EXPECT_TRUE(messages().empty()) << message_list();
  EXPECT_EQ(m().text_layer, b);
  EXPECT_EQ(rec(a)->text_layer_mark, 0);
  EXPECT_EQ(rec(b)->text_layer_mark, 1);

  // A path that names no layer keeps the old layer and its mark; the rest of
  // the command is not handled.
  TearDown();
  SetUp();
  a = canvas("a", 40, 20);
  message_text(101250, "%s: no layer %s");
  run([](ScriptBuilder& s) {
    s.cmd("text_settings", {{"layer", "a"}});
    s.cmd("text_settings", {{"layer", "nothing"}, {"mode", 0}});
  });
  EXPECT_EQ(messages(), std::vector<int32_t>{101250});
  EXPECT_NE(last_message_text().find("nothing"), std::string::npos) << last_message_text();
  EXPECT_EQ(m().text_layer, a);
  EXPECT_EQ(rec(a)->text_layer_mark, 1);
  EXPECT_EQ(m().mode, 1);

  // Deleting another node that shares the text layer's picture keeps the
  // text layer and its mark.
  ObjectNode* twin = obj_create_node(layer_tree_root, "W0/twin", 1, 0);
  obj_share_payload(twin, rec(a));
  layer_free_subtree(twin);
  EXPECT_EQ(m().text_layer, a);
  EXPECT_EQ(rec(a)->text_layer_mark, 1);

  // Deleting the text layer makes the record forget it.
  layer_free_subtree(a);
  EXPECT_EQ(m().text_layer, nullptr);
}

TEST_F(TextStateTest, TheQueryReadsTheFirstPresentId) {
  struct Case {
    const char* id;
    int64_t value;
  };
  // Each value differs from the end-click flag, present too (the last id).
  const Case cases[] = {{"mode", 2},     {"pen_x", 17},   {"pen_y", 23},   {"waiting", 1},
                        {"end_line", 5}, {"end_page", 1}, {"end_click", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    TearDown();
    SetUp();
    int_variable(1000, -99);
    int_variable(1001, -99);
    prepare([&](ScriptBuilder& s) {
      s.cmd("text_settings", {{"end_line", 5}, {"end_click", 0}});
      std::vector<NamedArg> query = {{c.id, 1}, {"result", ArgValue(expr_ref(1000))}};
      if (std::string(c.id) != "end_click") query.push_back({"end_click", 1});
      s.cmd("text_query", query);
      s.cmd("text_query", {{"result", ArgValue(expr_ref(1001))}});
      s.cmd("text_settings", {{"mode", 0}});
    });
    m().pen_x = 17;
    m().pen_y = 23;
    m().waiting_for_click = 1;
    if (std::string(c.id) == "mode") m().mode = 2;
    pass();
    EXPECT_EQ(int_var(1000), c.value);
    // With no id present nothing is stored.
    EXPECT_EQ(int_var(1001), -99);
  }
}

}  // namespace
