// The compiled program's files: what the loaders build from a written game,
// the handler table, damaged files, the source order and the start-up entry.
#include <cstring>
#include <functional>

#include "core/process_state.h"
#include "script/system_variables.h"
#include "tests/script/program_fixture.h"
#include "tests/support/memory_limit.h"

namespace {

using ProgramFiles = ProgramTest;

// Shortens a file image from its end. A drop of the whole length or more gives an empty vector,
// where a plain subtraction of unsigned sizes would wrap round. The image comes in by value, so
// the caller's bytes stay whole and can be used again.
std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t drop) {
  bytes.resize(bytes.size() > drop ? bytes.size() - drop : 0);
  return bytes;
}

// A small game: a start script and a second script, two labels, message
// texts and variable definitions of each kind and scope.
GameProgram sample_game() {
  GameProgram game;
  game.messages = {{1000, "hello %s"}, {2000, "\x83\x65\x83\x58\x83\x67"}};
  game.variable_count = 1200;
  game.second_count = 7;
  game.key_map[5] = 77;
  game.error_texts[2] = "No such file or directory";
  // Script 0 holds the start label, so loading links it at once. Number 1 is left out between the
  // two scripts: the tables are sized by the highest number, which gives a script count of 3 and
  // an empty name at index 1.
  game.script(0, "start.txt").label("SYSTEM_START").wait(1).goto_("SYSTEM_START");
  game.script(2, "other.txt").label("sub").ret();
  VariableDefSpec i;
  i.number = 1000;
  i.int_value = -5;
  VariableDefSpec r;
  // Scope 3 is applied while the program loads, as is the default scope of the other two global
  // definitions. Only the scope 2 definition below waits until its script is linked.
  r.scope = 3;
  r.number = 1001;
  r.type = 2;
  r.dims = {3};
  r.real_value = 2.5;
  VariableDefSpec t;
  t.number = 1002;
  t.type = 3;
  t.dims = {2, 2};
  // Initial texts are expressions in postfix order, so this pushes "ab" and "c" and then joins
  // them. With dimensions 2 by 2 the result "abc" goes into four elements; the loading test reads
  // the last one, index 3.
  t.text = ExprCode().text("ab").text("c").op('+');
  VariableDefSpec local;
  local.scope = 2;
  local.script = 2;
  local.number = 1003;
  local.int_value = 9;
  game.variables = {i, r, t, local};
  return game;
}

TEST_F(ProgramFiles, WrittenGameLoadsIntoTheTables) {
  GameProgram game = sample_game();
  game.hand_over();
  // The result is the start label's index in label_table, or -1 on failure, so 0 is a success. The
  // raised message numbers are printed on failure because the return value alone does not tell
  // which file was refused.
  int32_t label = qbn_load_program_files();
  ASSERT_GE(label, 0) << testing::PrintToString(messages());
  EXPECT_TRUE(messages().empty());

  ASSERT_EQ(message_catalogue.count, 2);
  EXPECT_EQ(message_catalogue.entries[0].number, 1000);
  EXPECT_EQ(message_catalogue.entries[0].text, "hello %s");
  EXPECT_EQ(message_catalogue.entries[1].text, "\x83\x65\x83\x58\x83\x67");
  // Entry 2 lies past the count of 2 but can still be read and gives an empty text, so the entries
  // array is longer than the number of messages loaded.
  EXPECT_EQ(message_catalogue.entries[2].text, "");

  const auto& standard = standard_command_list();
  ASSERT_EQ(command_count, 108);
  ASSERT_EQ(command_catalogue.size(), 108u);
  for (size_t slot = 0; slot < standard.size(); ++slot) {
    const CommandCatalogueEntry& e = command_catalogue[slot];
    ASSERT_EQ(e.name, standard[slot].name);
    // A wrong argument count stops the test here, before the argument arrays are compared index by
    // index.
    ASSERT_EQ(e.arg_count, standard[slot].args.size()) << e.name;
    for (size_t a = 0; a < standard[slot].args.size(); ++a) {
      EXPECT_EQ(e.arg_names[a], standard[slot].args[a].name);
      EXPECT_EQ(e.eval_kinds[a], standard[slot].args[a].eval_kind);
      EXPECT_EQ(e.range_kinds[a], standard[slot].args[a].range_kind);
    }
  }
  EXPECT_STREQ(error_number_texts[2], "No such file or directory");
  // Index 36 is the last of the 37 error texts. The game sets only text 2, so the others keep the
  // writer's "error N" form.
  EXPECT_STREQ(error_number_texts[36], "error 36");
  // Key 5 was remapped to 77 by the sample game; key 6 was left alone and maps to itself.
  EXPECT_EQ(key_variable_map[5], 77);
  EXPECT_EQ(key_variable_map[6], 6);

  EXPECT_EQ(program_variable_count, 1200u);
  // Variable numbers index the table directly and the count itself is a valid number: 1200
  // variables give indices 0 to 1200, hence 1201 entries. Number 1201 is the first one refused, as
  // the damage cases show.
  EXPECT_EQ(variable_table.size(), 1201u);
  EXPECT_EQ(program_second_count, 7u);

  ASSERT_EQ(script_count, 3);
  EXPECT_EQ(script_source_names, (std::vector<std::string>{"start.txt", "", "other.txt"}));
  EXPECT_EQ(script_values.size(), 3u);
  ASSERT_EQ(script_table.size(), 3u);
  EXPECT_NE(script_table[0], nullptr);  // the start label's script
  // Script 2 is listed and its label is known, yet its body is not linked until something asks for
  // it. The vm_link_script call at the end of this test relies on that.
  EXPECT_EQ(script_table[2], nullptr);

  ASSERT_EQ(label_table.size(), 2u);
  EXPECT_EQ(label_table[label].name, "SYSTEM_START");
  int32_t sub = vm_find_label("sub", 3);
  ASSERT_GE(sub, 0);
  EXPECT_EQ(label_table[sub].script, 2);
  EXPECT_EQ(label_table[sub].position, 0);
  EXPECT_EQ(label_bucket_starts[0], 0u);

  // The global definitions are applied at load; the local one when its
  // script is linked.
  EXPECT_EQ(var_get_int(1000, 0), -5);
  ASSERT_EQ(variable_table[1001].type, kVarReal);
  EXPECT_EQ(variable_table[1001].element_count, 3);
  EXPECT_EQ(var_get_real(1001, 2), 2.5);
  ASSERT_EQ(variable_table[1002].type, kVarString);
  EXPECT_EQ(variable_table[1002].element_count, 4);
  EXPECT_STREQ(var_get_string(1002, 3), "abc");
  // The local definition was read but not applied, so its variable is still undeclared. Linking
  // script 2 declares it and gives it the value 9.
  EXPECT_EQ(variable_table[1003].type, kVarUndeclared);
  ASSERT_EQ(vm_link_script(2), 1);
  EXPECT_EQ(var_get_int(1003, 0), 9);
}

TEST_F(ProgramFiles, NamesByNumberValuesByEntryOrder) {
  GameProgram game = sample_game();
  // The entries are deliberately out of number order. Names are filed under the script number, so
  // they come out sorted as zero, one, two; the values keep the order of the entries, 20, 0, 10,
  // and so are not indexed by script number.
  game.replace["qnbin\\qnt_list.qbn"] = script_list_file({{2, "two.txt", 20}, {0, "zero.txt", 0}, {1, "one.txt", 10}});
  game.hand_over();
  ASSERT_GE(qbn_load_program_files(), 0) << testing::PrintToString(messages());
  EXPECT_EQ(script_source_names, (std::vector<std::string>{"zero.txt", "one.txt", "two.txt"}));
  EXPECT_EQ(script_values, (std::vector<int32_t>{20, 0, 10}));
}

TEST_F(ProgramFiles, HandlerTableHoldsTheBindings) {
  // The counter is static because a handler is a plain function pointer: a lambda converts to one
  // only when it captures nothing.
  static int calls = 0;
  CommandHandler probe = [] { return ++calls; };
  CommandHandler other = [] { return 7; };
  // Two ways to bind are mixed here, a direct write to the bindings array and qbn_bind_handler.
  // Neither takes part in the comparison until qbn_load_commands builds the handler table from the
  // bindings.
  command_handler_bindings[27] = probe;
  qbn_bind_handler(12, other);
  qbn_bind_handler(108, other);  // outside the table: ignored
  qbn_bind_handler(-1, other);
  GameProgram game = sample_game();
  game.hand_over();
  ASSERT_EQ(qbn_load_commands(), 0);
  for (int slot = 0; slot < kCommandSlots; ++slot) {
    // Slots without a binding must hold cmd_unassigned and not null, so that running such a
    // command reports a message instead of calling through a null pointer.
    CommandHandler expected = slot == 27 ? probe : slot == 12 ? other : cmd_unassigned;
    EXPECT_EQ(command_handler_table[slot], expected) << slot;
  }
  // Reloading starts from the default handler again.
  command_handler_bindings[27] = nullptr;
  // Slot 27 has a null binding again, and this second load must replace the probe left in the
  // table by the first one with the default handler.
  ASSERT_EQ(qbn_load_commands(), 0);
  EXPECT_EQ(command_handler_table[27], cmd_unassigned);
}

TEST_F(ProgramFiles, UnassignedCommandReports900050) {
  EXPECT_EQ(cmd_unassigned(), -1);
  ASSERT_EQ(messages(), std::vector<int32_t>{900050});
  EXPECT_EQ(msg_raised_log()[0].severity, 1);
  EXPECT_NE(quit_requested.load(), 0);
}

VariableDefSpec definition_of_type(uint8_t type) {
  VariableDefSpec d;
  d.type = type;
  return d;
}

// One way to spoil the sample game. The damage function runs before the game is handed over, and
// message is the single number the load must raise.
struct DamageCase {
  const char* what;
  std::function<void(GameProgram&)> damage;
  int32_t message;
};

TEST_F(ProgramFiles, DamagedFilesAreRefusedWithTheirMessages) {
  // Builds the game's files as they stand at that moment and returns a copy of one, so that a case
  // can change single bytes and put the result back through replace. It must therefore run after
  // any change to the game that the copy should contain.
  auto file = [](GameProgram& g, const char* name) { return g.files().at(name); };
  const DamageCase cases[] = {
      {"version 489", [](GameProgram& g) { g.version = 489; }, 105000},
      {"version 491", [](GameProgram& g) { g.version = 491; }, 105000},
      {"script number equal to the count",
       [](GameProgram& g) {
         // Two entries allow the script numbers 0 and 1, so 2 is the first one out of range.
         g.replace["qnbin\\qnt_list.qbn"] = script_list_file({{0, "a.txt", 0}, {2, "b.txt", 0}});
       },
       901030},
      {"script number listed twice",
       [](GameProgram& g) {
         g.replace["qnbin\\qnt_list.qbn"] = script_list_file({{0, "a.txt", 0}, {0, "b.txt", 0}});
       },
       901030},
      {"variable number beyond the count",
       [](GameProgram& g) {
         VariableDefSpec d;
         d.scope = 2;  // checked even when the record is not taken
         d.number = 1201;
         g.variables.push_back(d);
       },
       900070},
      {"nine dimensions",
       [](GameProgram& g) {
         VariableDefSpec d;
         // Nine dimensions of size 1 still make a single element, so the case can be refused only
         // for the number of dimensions and not for the amount of data.
         d.dims = {1, 1, 1, 1, 1, 1, 1, 1, 1};
         g.variables.push_back(d);
       },
       900070},
      {"variable type 0", [](GameProgram& g) { g.variables.push_back(definition_of_type(0)); }, 900070},
      {"variable type 4", [](GameProgram& g) { g.variables.push_back(definition_of_type(4)); }, 900070},
      {"257 message texts",
       [](GameProgram& g) {
         for (int k = 0; k < 257; ++k) g.messages.push_back({k, "m"});
       },
       104010},
      {"message count beyond the data",
       [&](GameProgram& g) { g.replace["qnbin\\qne.qbn"] = cut(file(g, "qnbin\\qne.qbn"), 1); }, 104010},
      {"command count beyond the data",
       [&](GameProgram& g) {
         auto f = file(g, "qnbin\\qnc.qbn");
         // The count is a little-endian word at byte 8. Set to 0xFFFFFFFF it claims far more
         // commands than the file has bytes for, which the loader must notice before it sizes
         // anything by it.
         f[8] = f[9] = f[10] = f[11] = 0xFF;
         g.replace["qnbin\\qnc.qbn"] = f;
       },
       104010},
      {"command list without its key map",
       [&](GameProgram& g) { g.replace["qnbin\\qnc.qbn"] = cut(file(g, "qnbin\\qnc.qbn"), 1); }, 104010},
      {"command list without its error texts",
       [](GameProgram& g) {
         g.error_texts.resize(36);
         g.key_map.fill(1);  // no terminator left to take for a 37th text
       },
       104010},
      {"short program header", [&](GameProgram& g) { g.replace["qnbin\\qnt.qbn"] = cut(file(g, "qnbin\\qnt.qbn"), 1); },
       104010},
      {"script count beyond the data",
       [](GameProgram& g) {
         auto f = script_list_file({{0, "a.txt", 0}});
         // The list holds one entry but now claims 200, so reading must stop at the end of the
         // data.
         f[8] = 200;
         g.replace["qnbin\\qnt_list.qbn"] = f;
       },
       104010},
      // Script numbers are 16-bit in the state text and everywhere else.
      {"65,537 scripts",
       [](GameProgram& g) {
         std::vector<ScriptListEntry> many;
         // Both ends are included, so numbers 0 to 65536 give 65,537 entries, one more than 16
         // bits can number. The names are empty and the numbers are in range and unique, which
         // leaves the count as the reason to refuse.
         for (uint32_t k = 0; k <= 65536; ++k) many.push_back({k, "", 0});
         g.replace["qnbin\\qnt_list.qbn"] = script_list_file(many);
       },
       104010},
      {"script name longer than the entry",
       [](GameProgram& g) {
         auto f = script_list_file({{0, "a.txt", 0}});
         f[16] = 0xFF;  // name length
         g.replace["qnbin\\qnt_list.qbn"] = f;
       },
       104010},
      {"truncated variable definitions",
       [&](GameProgram& g) { g.replace["qnbin\\qnv.qbn"] = cut(file(g, "qnbin\\qnv.qbn"), 1); }, 104010},
      {"label count beyond the data",
       [&](GameProgram& g) {
         auto f = file(g, "qnbin\\qnl.qbn");
         f[8] = f[9] = 0xFF;
         g.replace["qnbin\\qnl.qbn"] = f;
       },
       104010},
      {"truncated label", [&](GameProgram& g) { g.replace["qnbin\\qnl.qbn"] = cut(file(g, "qnbin\\qnl.qbn"), 1); },
       104010},
      {"no bucket table", [](GameProgram& g) { g.replace["qnbin\\qnl.qbn"] = std::vector<uint8_t>(100, 0); }, 104010},
      {"no message file", [](GameProgram& g) { g.omit = {"qnbin\\qne.qbn"}; }, 104060},
      {"no command list", [](GameProgram& g) { g.omit = {"qnbin\\qnc.qbn"}; }, 104060},
      {"no program header", [](GameProgram& g) { g.omit = {"qnbin\\qnt.qbn"}; }, 104060},
      {"no script list", [](GameProgram& g) { g.omit = {"qnbin\\qnt_list.qbn"}; }, 104060},
      {"no variable definitions", [](GameProgram& g) { g.omit = {"qnbin\\qnv.qbn"}; }, 104060},
      {"no labels", [](GameProgram& g) { g.omit = {"qnbin\\qnl.qbn"}; }, 104060},
      {"start script without a body", [](GameProgram& g) { g.omit = {"qnbin\\qnt00000.qbn"}; }, 104060},
      {"start label in a script beyond the list",
       [](GameProgram& g) {
         // The label points at script 9 while the list ends at script 2. Script 0 is rebuilt
         // without a label below, because otherwise a valid SYSTEM_START would exist beside this
         // one.
         g.extra_labels = {{"SYSTEM_START", 0, 9, 0, 0, {}}};
         g.scripts().at(0) = ScriptBuilder("start.txt");
         g.scripts().at(0).wait(1);
       },
       901030},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The message log and the quit request outlive a load. Without a reset for each case the exact
    // comparison of the message list would see the messages of the cases before it.
    reset_all();
    GameProgram game = sample_game();
    // Damage has to come before the hand-over, since the engine works on the files passed at that
    // point and later changes to the game would not reach it.
    c.damage(game);
    game.hand_over();
    EXPECT_EQ(qbn_load_program_files(), -1);
    ASSERT_EQ(messages(), std::vector<int32_t>{c.message});
    EXPECT_EQ(msg_raised_log()[0].severity, 1);
    EXPECT_NE(quit_requested.load(), 0);
  }
}

TEST_F(ProgramFiles, MissingStartLabelStopsTheStart) {
  GameProgram game = sample_game();
  game.scripts().at(0) = ScriptBuilder("start.txt");
  game.scripts().at(0).label("START").wait(1);
  // The text for 108180 carries a %s, so that the raised message can show the label looked for.
  // Without this entry the check for SYSTEM_START in the text would have nothing to find.
  game.messages.push_back({108180, "label [%s]"});
  game.hand_over();
  EXPECT_EQ(qbn_load_program_files(), -1);
  ASSERT_EQ(messages(), std::vector<int32_t>{108180});
  EXPECT_NE(msg_raised_log()[0].text.find("SYSTEM_START"), std::string::npos);
  // With the start label absent the outer loader gives 1, which sets this outcome apart from the
  // -1 it returns when the system task cannot be started.
  EXPECT_EQ(qbn_load_all(), 1);
}

// The command list written loose and inside a pack, told apart by the name
// of command 0; the pack holds no engine configuration, so the program
// counts as not packed unless a case says so.
struct SourceOrderCase {
  // Which of the two disk-first flags counts depends on project_packed: 0 looks at
  // disk_first_unpacked, 1 at disk_first_packed, and the other flag has no effect. So {0, 0, 1}
  // reads the pack while {1, 0, 1} reads the loose file.
  uint8_t project_packed, disk_first_unpacked, disk_first_packed;
  const char* expected;
};

TEST_F(ProgramFiles, SourceOrderChoosesBetweenPackAndDisk) {
  const SourceOrderCase cases[] = {
      {0, 0, 0, "packed"}, {0, 1, 0, "loose"}, {0, 0, 1, "packed"},
      {1, 0, 0, "packed"}, {1, 0, 1, "loose"}, {1, 1, 0, "packed"},
  };
  GameProgram loose = sample_game();
  loose.commands[0].name = "loose";
  GameProgram packed = sample_game();
  packed.commands[0].name = "packed";
  packed.omit = {"qnbin\\qncfg.qbn"};
  ASSERT_TRUE(loose.write_folder(root));
  ASSERT_TRUE(packed.write_pack(root));
  for (const SourceOrderCase& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.project_packed) << int(c.disk_first_unpacked) << int(c.disk_first_packed));
    reset_all();
    ASSERT_EQ(pack_build_index(), 0);
    // The flags are set after the index is built, because building it sets project_packed by
    // itself from what the pack contains.
    project_packed = c.project_packed;
    disk_first_unpacked = c.disk_first_unpacked;
    disk_first_packed = c.disk_first_packed;
    ASSERT_EQ(qbn_load_commands(), 0) << testing::PrintToString(messages());
    EXPECT_STREQ(command_catalogue[0].name, c.expected);
  }
}

TEST_F(ProgramFiles, WholeGameLoadsFromAPack) {
  GameProgram game = sample_game();
  ASSERT_TRUE(game.write_pack(root));
  ASSERT_EQ(pack_build_index(), 0);
  EXPECT_EQ(project_packed, 1);  // the pack holds the engine configuration
  ASSERT_EQ(qbn_load_config(), 0);
  EXPECT_GE(qbn_load_program_files(), 0) << testing::PrintToString(messages());
}

TEST_F(ProgramFiles, LoadAllStartsTheSystemTaskAtItsLabel) {
  GameProgram game = sample_game();
  game.scripts().at(0) = ScriptBuilder("start.txt");
  // A label takes no command position. The wait is 0, the loop 1 and the if 2, so SYSTEM_START
  // stands at position 3, inside one block and one loop. The second wait, end_if and loop_end
  // follow as 3, 4 and 5, which makes six commands.
  game.script(1, "boot.txt").wait(1).loop(-1).if_(1).label("SYSTEM_START").wait(1).end_if().loop_end();
  game.hand_over();
  // The starting value -2 is neither a label index nor the failure value -1, so a hook that was
  // not called cannot pass for one that was. It is static because the hook is a plain function
  // pointer.
  static int32_t started = -2;
  qbn_start_system_task = [](int32_t label) {
    started = label;
    return 0;
  };
  ASSERT_EQ(qbn_load_all(), 0) << testing::PrintToString(messages());
  ASSERT_GE(started, 0);
  const LabelRecord& l = label_table[started];
  EXPECT_EQ(l.name, "SYSTEM_START");
  EXPECT_EQ(l.script, 1);
  EXPECT_EQ(l.position, 3);
  EXPECT_EQ(l.block_depth, 1);
  EXPECT_EQ(l.loop_depth, 1);
  ASSERT_NE(script_table[1], nullptr);
  EXPECT_EQ(script_table[1]->command_count, 6);

  // Without a task subsystem to take it there is no SYSTEM task node.
  reset_all();
  // The reset above cleared the start hook, and the game has to be handed over again before
  // another load. The same holds for the refused start below, whose -1 must come back out of
  // qbn_load_all.
  game.hand_over();
  EXPECT_EQ(qbn_load_all(), -1);
  reset_all();
  game.hand_over();
  qbn_start_system_task = [](int32_t) { return -1; };
  EXPECT_EQ(qbn_load_all(), -1);
}

}  // namespace

namespace {

TEST_F(ProgramFiles, RefusedCommandListKeepsTheLoadedOne) {
  GameProgram game;
  std::vector<uint8_t> good = game.files().at("qnbin\\qnc.qbn");
  ASSERT_EQ(qbn_read_commands(good, "qnbin\\qnc.qbn"), 0);
  EXPECT_EQ(qbn_read_commands(cut(good, 1), "qnbin\\qnc.qbn"), -1);
  EXPECT_EQ(messages(), std::vector<int32_t>{104010});
  ASSERT_EQ(command_catalogue.size(), 108u);
  // These names are C strings, so the reads also check that the storage they point into was kept,
  // not just the number of entries.
  EXPECT_STREQ(command_catalogue[1].name, "layer");
  EXPECT_STREQ(command_catalogue[1].arg_names[29], "image");
  EXPECT_STREQ(error_number_texts[0], "error 0");
}

// Counts read from a file are bounded by what the engine can use, and an
// allocation that a file sizes beyond what the machine gives is refused
// with 100010 at its loader, never an exception past it. Each case runs in
// a child with 256 MB of address space above what it uses.
TEST_F(ProgramFiles, FileSizedAllocationsAreBoundedOrRefused) {
  if (!QUOLEN_ADDRESS_LIMITS_WORK) GTEST_SKIP() << "address-space limits do not work under the sanitizer";
  constexpr size_t kHeadroom = 256u << 20;
  // Turns a result into an exit code for the child: 3 for wrong messages, 2 for a wrong return
  // value, 0 when both fit. An empty list of expected messages means that the loader must succeed.
  // The first case adds 4 for a catalogue of the wrong size.
  auto outcome = [](int loader_result, std::vector<int32_t> expected) {
    if (messages() != expected) return 3;
    return loader_result == (expected.empty() ? 0 : -1) ? 0 : 2;
  };
  std::vector<uint8_t> image;

  // A command list claiming 100,000,000 commands that are all there (two
  // bytes each): the catalogue keeps the 108 a script can reach and the
  // loader steps over the rest.
  EXPECT_EQ(run_with_address_headroom(
                kHeadroom,
                [&] {
                  const uint32_t count = 100000000;
                  // The zeros form a valid file: 16 bytes of header, two zero bytes for each
                  // command, one terminator for each error text and 256 bytes of key map. That is
                  // about 200 MB, built in the set-up step and so not charged to the headroom.
                  image.assign(16 + 2 * size_t{count} + kErrorTextCount + 256, 0);
                  std::memcpy(&image[8], &count, 4);
                },
                [&] {
                  int r = qbn_read_commands(std::move(image), "qnbin\\qnc.qbn");
                  if (command_catalogue.size() != kCommandSlots || command_count != kCommandSlots) return 4;
                  return outcome(r, {});
                }),
            0);

  // 12,000,000 labels (13 bytes each in the file, a record each in memory).
  EXPECT_EQ(run_with_address_headroom(
                kHeadroom,
                [&] {
                  // The image takes about 156 MB and exists before the limit applies. The
                  // remaining 256 MB leave roughly 22 bytes for each of the 12,000,000 records,
                  // which is too little, so the refusal comes from the table in memory and not
                  // from the file.
                  const uint32_t count = 12000000;
                  image.assign(1036 + 13 * size_t{count}, 0);
                  std::memcpy(&image[8], &count, 4);
                },
                [&] {
                  int r = qbn_read_labels(image, "qnbin\\qnl.qbn");
                  return outcome(r, {100010});
                }),
            0);

  // A 300 MB command list handed over: the copy the loader keeps does not fit.
  EXPECT_EQ(run_with_address_headroom((300u << 20) + (150u << 20),
                                      [] { hand_over_file("qnbin\\qnc.qbn", std::vector<uint8_t>(300u << 20)); },
                                      [&] { return outcome(qbn_load_commands(), {100010}); }),
            0);
}

}  // namespace
