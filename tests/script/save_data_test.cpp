// Save data: the three write paths with their exact offsets, golden bytes,
// round trips of every item kind, files made by the save-file writer,
// failures at every write step, damaged files and bad arguments.
#include "script/save_data.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>

#include "layers/image_loading.h"
#include "layers/layer_command.h"
#include "layers/layer_record.h"
#include "layers/layer_tree.h"
#include "layers/message_text_state.h"
#include "platform/file_replace.h"
#include "script/byte_reader.h"
#include "shell/engine_settings.h"
#include "shell/window_objects.h"
#include "tests/script/interpreter_fixture.h"
#include "tests/support/save_writer.h"
#include "tests/support/text_record.h"

namespace {

// Variable numbers in two matching sets: the first is saved from, the set ending in 2 is loaded
// into, so a round trip cannot pass merely because the source kept its value. kInts12 differs in
// length from kInts for mismatch tests, and kSentinel shows whether later commands ran.
constexpr uint16_t kA = 1000, kB = 1001, kT = 1002, kInts = 1003, kReals = 1004, kTexts = 1005, kGrid = 1006;
constexpr uint16_t kA2 = 1010, kB2 = 1011, kT2 = 1012, kInts2 = 1013, kReals2 = 1014, kTexts2 = 1015, kGrid2 = 1016,
                   kInts12 = 1017, kSentinel = 1018;

// "あい"
const std::string kAi = "\x82\xa0\x82\xa2";

// A file that cannot be opened reads as an empty vector, so tests that compare contents must also
// know that the file exists.
std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
// Replaces whatever the file held. It makes no folders and reports no error, which is why callers
// create the save folder first.
void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
// The names are sorted because readdir promises no order. A folder that cannot be opened gives an
// empty list, the same as an empty folder.
std::vector<std::string> folder_entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string n = e->d_name; n != "." && n != "..") names.push_back(n);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A save file read back independently of the engine's reader.
struct Record {
  // One record as stored: a header of 16 bytes with the slot, four single bytes and the two sizes,
  // then the compressed stream. The offset is where the record was found, and the payload is
  // already inflated.
  uint32_t offset;
  int32_t slot;
  uint8_t kind, fixed, zero1, zero2;
  uint32_t compressed, raw;
  std::vector<uint8_t> payload;
};
// The header takes 16 bytes and the table has 1024 words of 4 bytes, so the records begin at 16 +
// 4096 = 4112. The table is indexed by slot minus 1.
struct SdFile {
  std::string magic;
  uint32_t version = 0, count = 0, slots = 0;
  std::vector<uint32_t> offsets;
  std::vector<Record> records;  // walked from 4112 in file order
};
// Walks the records by their stored sizes and does not use the offset table. The two are therefore
// independent, and a test can check the table against the places where records really are.
SdFile parse(const std::vector<uint8_t>& bytes) {
  SdFile f;
  // Anything shorter than the header and table comes back as an empty result with version 0 and no
  // records.
  if (bytes.size() < 4112) return f;
  f.magic.assign(bytes.begin(), bytes.begin() + 4);
  f.version = read_le32(&bytes[4]);
  f.count = read_le32(&bytes[8]);
  f.slots = read_le32(&bytes[12]);
  for (int k = 0; k < 1024; ++k) f.offsets.push_back(read_le32(&bytes[16 + 4 * k]));
  size_t at = 4112;
  while (at + 16 <= bytes.size()) {
    Record r;
    r.offset = static_cast<uint32_t>(at);
    r.slot = static_cast<int32_t>(read_le32(&bytes[at]));
    r.kind = bytes[at + 4];
    r.fixed = bytes[at + 5];
    r.zero1 = bytes[at + 6];
    r.zero2 = bytes[at + 7];
    r.compressed = read_le32(&bytes[at + 8]);
    r.raw = read_le32(&bytes[at + 12]);
    // A stream that claims to run past the end stops the walk, so a cut file shows up as fewer
    // records and not as a read out of bounds.
    if (at + 16 + r.compressed > bytes.size()) break;
    r.payload = save_inflate_stream(&bytes[at + 16], r.compressed, r.raw);
    f.records.push_back(r);
    at += 16 + r.compressed;
  }
  return f;
}

// Tests write their script first, with save, load_slot and main, and then call start to load it.
// Variables and layers are given values after that, and each pass call runs the script up to its
// next wait. A command that raises a fatal message ends its turn, so the effects of later commands
// show whether it did.
class SaveData : public InterpreterTest {
 protected:
  std::string folder;

  void SetUp() override {
    InterpreterTest::SetUp();
    // The folder is only named here and not created. Saving makes it when needed, while tests that
    // place a file by hand must call mkdir themselves.
    folder = root + "saves/";
    save_path = folder;
    // The pending slots are global to the process, so a slot left by an earlier test would be
    // written into this test's file. The argument -1 empties all of them; the same call is made in
    // TearDown.
    save_free_buffer_slots(-1);
    int_variable(kA);
    real_variable(kB);
    text_variable(kT);
    array(kInts, 1, {10});
    array(kReals, 2, {3});
    array(kTexts, 3, {6});
    array(kGrid, 1, {2, 3});
    int_variable(kA2);
    real_variable(kB2);
    text_variable(kT2);
    array(kInts2, 1, {10});
    array(kReals2, 2, {3});
    array(kTexts2, 3, {6});
    array(kGrid2, 1, {2, 3});
    array(kInts12, 1, {12});
    int_variable(kSentinel);
    main().label("SYSTEM_START");
    layer_bind_handlers();
    // The tree has to exist before make_layer can hang nodes below its root, and the script's
    // layer names are looked up in it.
    ASSERT_EQ(layer_create_root_tree(), 0);
  }
  void TearDown() override {
    layer_free_subtree(layer_tree_root);
    text_record_free();
    save_free_buffer_slots(-1);
    save_path.clear();
    // A test may have left the folder read-only, and then the files in it could not be deleted
    // with the test's root. This must come before the base TearDown. If the folder was never made
    // the call just fails, which does no harm.
    chmod(folder.c_str(), 0755);
    InterpreterTest::TearDown();
  }
  // Declares a variable in the game, so it works only before start. The types are 1 for integers,
  // 2 for reals and 3 for texts; dimensions {2, 3} give six elements.
  void array(uint16_t n, uint8_t type, std::vector<int32_t> dims) {
    VariableDefSpec v;
    v.number = n;
    v.type = type;
    v.dims = std::move(dims);
    game.variables.push_back(v);
  }
  ScriptBuilder& save(std::vector<NamedArg> args) { return main().cmd("save", args); }
  ScriptBuilder& load_slot(std::vector<NamedArg> args) { return main().cmd("load", args); }
  // The long wait keeps the script busy after its last command, so extra passes do not run off its
  // end. No commands can be added afterwards, since the load takes the script as written up to
  // here.
  void start() {
    main().wait(1000000);
    load();
  }
  static int pending_count() {
    // A slot counts as pending when its used size is not zero, so no separate flag has to be kept
    // in step.
    int n = 0;
    for (const SavePendingSlot& s : save_pending) n += s.used != 0;
    return n;
  }
  // Slots are numbered from 1 in scripts and from 0 in the array: slot 9 is entry 8.
  static bool pending(int slot) { return save_pending[slot - 1].used != 0; }
  std::vector<uint8_t> file(const std::string& name = "save01.sd") const { return read_file(folder + name); }
  // A layer "W0/<name>" of w x h pixels whose bytes count up from `first`.
  static ObjectNode* make_layer(const char* name, int32_t w, int32_t h, uint8_t first) {
    // The "W0/" prefix puts the layer where a plain name in a script is looked up, so "tiny" in a
    // save command finds "W0/tiny".
    ObjectNode* node = obj_create_node(layer_tree_root, (std::string("W0/") + name).c_str(), 5, 0);
    LayerRecord* r = obj_attach_layer(node);
    r->pixels = layer_alloc_pixels(nullptr, w, h, nullptr);
    r->width = w;
    r->height = h;
    // Four bytes a pixel, counting up and wrapping at 256. Neighbouring bytes differ, so shifted
    // or swapped pixel data is noticed: a layer of 2 by 1 from 0xA0 holds 0xA0 to 0xA7.
    for (int32_t k = 0; k < w * h * 4; ++k) r->pixels[k] = static_cast<uint8_t>(first + k);
    return node;
  }
  static ObjectNode* layer(const char* name) {
    return obj_find_path(layer_tree_root, (std::string("W0/") + name).c_str(), 0);
  }
};

ExprCode at(uint16_t n, int64_t k) { return ExprCode().element(n, {expr_integer(k)}); }

SaveRecordSpec& rec(SaveFileSpec& s) { return s.records[0]; }
// Returns a changed copy with a little-endian word written over four bytes. For example, 1535 at
// offset 0 stores FF 05 00 00. The payload must reach at least four bytes past the offset.
std::vector<uint8_t> with_word(std::vector<uint8_t> p, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) p[at + k] = static_cast<uint8_t>(v >> (8 * k));
  return p;
}

// Puts a bar after each text, so no box gives an empty string and one box gives its text and a
// bar. Comparing the result checks the number of boxes and their texts together.
std::string box_texts_of(const std::vector<PlatHeadlessBox>& boxes) {
  std::string s;
  for (const PlatHeadlessBox& b : boxes) s += b.text_sjis + "|";
  return s;
}

// ---- the three write paths ----

TEST_F(SaveData, NewAppendAndRewriteGiveExactOffsetsAndLoadBack) {
  // Pass 1: slots 3 and 5 into a new file.
  save({{"slot", 3}, {"variable", ArgValue(expr_ref(kA))}});
  save({{"slot", 5}, {"variable", ArgValue(expr_ref(kT))}});
  // A save command with only a file name writes the pending slots. The name is put in lower case
  // and gets its extension, so "Save01" here and "SAVE01.sd" further down both mean save01.sd.
  save({{"file", "Save01"}});
  main().wait(1);
  // Pass 2: slots 7 and 8 appended.
  save({{"slot", 8}, {"variable", ArgValue(expr_ref(kInts))}});
  // Slot 7 is filled after slot 8 on purpose: the file must list them by slot number and not in
  // the order of the commands. Neither slot is in the file yet, which selects appending.
  save({{"slot", 7}, {"variable", ArgValue(expr_ref(kB))}});
  save({{"file", "save01"}});
  main().wait(1);
  // Pass 3: slot 5 again with slot 6: a rewrite.
  main().assign(expr_ref(kA), 555);
  save({{"slot", 6}, {"variable", ArgValue(expr_ref(kGrid))}});
  // Slot 5 already has a record. One such slot is enough to rewrite the whole file, including the
  // new slot 6.
  save({{"slot", 5}, {"variable", ArgValue(expr_ref(kA))}});
  save({{"file", "SAVE01.sd"}});
  main().wait(1);
  // Pass 4: every slot back.
  load_slot({{"file", "save01"}, {"slot", 3}, {"variable", ArgValue(expr_ref(kA2))}});
  load_slot({{"file", "save01"}, {"slot", 5}, {"variable", ArgValue(expr_ref(kSentinel))}});
  load_slot({{"file", "save01"}, {"slot", 7}, {"variable", ArgValue(expr_ref(kB2))}});
  load_slot({{"file", "save01"}, {"slot", 8}, {"variable", ArgValue(expr_ref(kInts2))}});
  load_slot({{"file", "save01"}, {"slot", 6}, {"variable", ArgValue(expr_ref(kGrid2))}});
  start();
  var_set_int(kA, 0, 42);
  var_set_real(kB, 0, -2.5);
  var_set_string(kT, 0, kAi.c_str());
  for (int k = 0; k < 10; ++k) var_set_int(kInts, k, k * k);
  for (int k = 0; k < 6; ++k) var_set_int(kGrid, k, 100 + k);

  pass();
  ASSERT_EQ(message_list(), "");
  EXPECT_EQ(pending_count(), 0);
  const std::vector<uint8_t> first = file();
  SdFile f = parse(first);
  EXPECT_EQ(f.magic, "QNSD");
  EXPECT_EQ(f.version, 312u);
  EXPECT_EQ(f.count, 2u);
  EXPECT_EQ(f.slots, 1024u);
  ASSERT_EQ(f.records.size(), 2u);
  EXPECT_EQ(f.records[0].slot, 3);
  EXPECT_EQ(f.records[1].slot, 5);
  for (int k = 0; k < 1024; ++k) {
    // Index 2 is slot 3 at the start of the records, and index 4 is slot 5 after one header and
    // stream. The other 1022 entries must be 0, which marks an empty slot.
    const uint32_t expected = k == 2 ? 4112 : k == 4 ? 4112 + 16 + f.records[0].compressed : 0;
    EXPECT_EQ(f.offsets[k], expected) << k;
  }
  for (const Record& r : f.records) {
    EXPECT_EQ(r.kind, 0);
    EXPECT_EQ(r.fixed, 1);
    EXPECT_EQ(r.zero1 | r.zero2, 0);
  }
  // Two headers of 16 bytes and the two streams follow the table, with no padding between or after
  // them.
  EXPECT_EQ(first.size(), 4112 + 32 + f.records[0].compressed + f.records[1].compressed);
  EXPECT_EQ(f.records[0].payload, save_int_payload({}, {42}));
  EXPECT_EQ(f.records[1].payload, save_text_payload({}, {kAi}));

  pass();
  ASSERT_EQ(message_list(), "");
  const std::vector<uint8_t> second = file();
  f = parse(second);
  EXPECT_EQ(f.count, 4u);
  ASSERT_EQ(f.records.size(), 4u);
  // The old bytes stay where they were; the new records follow in slot order.
  EXPECT_TRUE(std::equal(first.begin() + 4112, first.end(), second.begin() + 4112));
  EXPECT_EQ(f.records[2].slot, 7);
  EXPECT_EQ(f.records[3].slot, 8);
  EXPECT_EQ(f.offsets[6], first.size());
  EXPECT_EQ(f.offsets[7], first.size() + 16 + f.records[2].compressed);
  // Follows the table the way a reader would: the word at a slot's offset must be that same slot
  // number.
  for (const Record& r : f.records) EXPECT_EQ(read_le32(&second[f.offsets[r.slot - 1]]), static_cast<uint32_t>(r.slot));
  EXPECT_EQ(f.records[3].payload, save_int_payload({10}, {0, 1, 4, 9, 16, 25, 36, 49, 64, 81}));

  pass();
  ASSERT_EQ(message_list(), "");
  f = parse(file());
  EXPECT_EQ(f.count, 5u);
  ASSERT_EQ(f.records.size(), 5u);
  // A rewrite keeps the records in their old order and puts the new slot 5 in the place of the old
  // one. Slot 6 was not in the file before, so it comes last although its number is lower than 7
  // and 8.
  const int order[] = {3, 5, 7, 8, 6};
  uint32_t expected_offset = 4112;
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(f.records[k].slot, order[k]);
    EXPECT_EQ(f.records[k].offset, expected_offset);
    EXPECT_EQ(f.offsets[order[k] - 1], expected_offset);
    expected_offset += 16 + f.records[k].compressed;
  }
  // The slot held a text before and holds an integer now, so the record was replaced as a whole
  // and not patched.
  EXPECT_EQ(f.records[1].payload, save_int_payload({}, {555}));
  EXPECT_EQ(f.records[4].payload, save_int_payload({2, 3}, {100, 101, 102, 103, 104, 105}));

  pass();
  EXPECT_EQ(message_list(), "");
  EXPECT_EQ(int_var(kA2), 42);
  EXPECT_EQ(int_var(kSentinel), 555);
  EXPECT_EQ(real_var(kB2), -2.5);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(int_var(kInts2, k), k * k);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(int_var(kGrid2, k), 100 + k);
}

TEST_F(SaveData, GoldenBytesOfASmallSave) {
  save({{"slot", 1}, {"variable", ArgValue(expr_ref(kA))}});
  save({{"slot", 2}, {"variable", ArgValue(expr_ref(kT))}});
  save({{"slot", 3}, {"layer", "tiny"}});
  save({{"file", "g"}});
  start();
  // Eight different bytes, so a wrong byte order or a value cut to 32 bits would show in the
  // payload.
  var_set_int(kA, 0, 0x0102030405060708);
  var_set_string(kT, 0, kAi.c_str());
  LayerRecord* r = layer_record_of(make_layer("tiny", 2, 1, 0xA0));
  r->x = -5;
  r->y = 7;
  r->opacity = 200;
  r->blend_mode = 3;
  r->alpha = 1;
  r->user_value1 = 0x1122334455667788;
  r->update_left = 1;
  r->dirty_bottom = -2;
  r->dirty_valid = 1;
  r->saturation = 129;
  r->tone = 0x123456;
  r->shader_level = -3;
  pass();
  ASSERT_EQ(message_list(), "");
  const std::vector<uint8_t> bytes = file("g.sd");
  ASSERT_GE(bytes.size(), 4112u + 48u);
  // Every byte outside the three streams, written out by hand.
  uint32_t at[3], c[3];
  // The length of a stream depends on the compressor, so positions and sizes are read from the
  // file itself. The streams are copied into the expected bytes for the same reason and checked
  // afterwards by inflating them.
  at[0] = 4112;
  for (int k = 0; k < 3; ++k) {
    c[k] = read_le32(&bytes[at[k] + 8]);
    if (k < 2) at[k + 1] = at[k] + 16 + c[k];
  }
  auto word = [](std::vector<uint8_t>& v, uint32_t x) {
    for (int k = 0; k < 4; ++k) v.push_back(static_cast<uint8_t>(x >> (8 * k)));
  };
  // Little-endian words after the magic: 0x138 is version 312, then 3 records and 0x400, the 1024
  // slots.
  std::vector<uint8_t> expected = {'Q', 'N', 'S', 'D', 0x38, 0x01, 0, 0, 3, 0, 0, 0, 0x00, 0x04, 0, 0};
  for (int k = 0; k < 3; ++k) word(expected, at[k]);
  expected.resize(4112, 0);
  // The integer takes 4 bytes each for type, dimension count and byte count, then 8 for the value,
  // 20 together. The text has the same 12, a length word and 4 bytes of text, also 20. The layer
  // has two size words, its block of 1536 bytes and 8 bytes of pixels.
  const uint32_t raw[3] = {20, 20, 8 + 1536 + 8};
  for (int k = 0; k < 3; ++k) {
    word(expected, static_cast<uint32_t>(k + 1));
    // Only the third record, the layer, has kind 1; the two variables have kind 0.
    const uint8_t kind_and_fixed[4] = {static_cast<uint8_t>(k == 2), 1, 0, 0};
    expected.insert(expected.end(), std::begin(kind_and_fixed), std::end(kind_and_fixed));
    word(expected, c[k]);
    word(expected, raw[k]);
    expected.insert(expected.end(), bytes.begin() + at[k] + 16, bytes.begin() + at[k] + 16 + c[k]);
  }
  EXPECT_EQ(bytes, expected);
  // Each stream against its payload, written out by hand.
  const std::vector<uint8_t> int_payload = {1, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 8, 7, 6, 5, 4, 3, 2, 1};
  const std::vector<uint8_t> text_payload = {3, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 4, 0, 0, 0, 0x82, 0xa0, 0x82, 0xa2};
  // The first word is the block size, 0x600 or 1536, and the second the number of pixel bytes, 8
  // for two pixels.
  std::vector<uint8_t> layer_payload = {0x00, 0x06, 0, 0, 8, 0, 0, 0};
  std::vector<uint8_t> block(1536, 0);
  // Writes a field at its byte offset in the stored block. Bytes not written here are expected to
  // be 0, so a field stored at the wrong place fails twice, at its own offset and at the one it
  // landed on.
  auto put = [&](size_t offset, std::initializer_list<uint8_t> v) {
    std::copy(v.begin(), v.end(), block.begin() + offset);
  };
  put(8, {1});                                                 // update rectangle left
  put(64, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});   // dirty rectangle bottom, -2
  put(72, {1});                                                // dirty valid
  put(80, {1});                                                // reference count
  put(88, {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11});   // user value 1
  put(104, {0xFB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});  // x, -5
  put(112, {7});                                               // y
  put(120, {2});                                               // width
  put(124, {1});                                               // height
  put(128, {200});                                             // opacity
  put(130, {0x00, 0x01});                                      // rule level 256
  put(134, {1, 3});                                            // alpha, blend mode
  put(137, {1});                                               // visible
  put(492, {129});                                             // saturation
  put(496, {0x56, 0x34, 0x12});                                // tone
  put(508, {0xFD, 0xFF});                                      // shader level, -3
  // Pointer slots (76 rule path, 144 pixels, 156 GIF frames, 504 second
  // name, 512.. texture tiles) hold 0.
  layer_payload.insert(layer_payload.end(), block.begin(), block.end());
  for (int k = 0; k < 8; ++k) layer_payload.push_back(static_cast<uint8_t>(0xA0 + k));
  EXPECT_EQ(save_inflate_stream(&bytes[at[0] + 16], c[0], raw[0]), int_payload);
  EXPECT_EQ(save_inflate_stream(&bytes[at[1] + 16], c[1], raw[1]), text_payload);
  EXPECT_EQ(save_inflate_stream(&bytes[at[2] + 16], c[2], raw[2]), layer_payload);
  // The last stream ends exactly at the end of the file.
  EXPECT_EQ(at[2] + 16 + c[2], bytes.size());
}

TEST_F(SaveData, ALayerComesBackAsAFreshNodeWithTheStoredPixels) {
  // A slot and a file name in one command queue the item and write the file at once, so the load
  // on the next line can already find it in the same pass.
  save({{"slot", 1}, {"layer", "src"}, {"file", "l"}});
  load_slot({{"file", "l"}, {"slot", 1}, {"layer", "dst"}});
  start();
  ObjectNode* src = make_layer("src", 3, 2, 10);
  layer_record_of(src)->opacity = 100;
  layer_record_of(src)->x = 40;
  ObjectNode* old = make_layer("dst", 1, 1, 0);
  // Taken before the load, because the old node is replaced and must not be read afterwards. From
  // then on the old pointer serves only for comparing addresses.
  ObjectNode* parent = old->parent;
  // Fixing the clock at 1234 and clearing the last load time shows that loading a saved layer
  // records the time.
  plat_headless_set_time(1234);
  img_last_load_time = 0;
  pass();
  ASSERT_EQ(message_list(), "");
  ObjectNode* fresh = layer("dst");
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, old);
  EXPECT_EQ(fresh->parent, parent);
  EXPECT_EQ(fresh->order_key, 1);
  const LayerRecord* r = layer_record_of(fresh);
  ASSERT_EQ(r->width, 3);
  ASSERT_EQ(r->height, 2);
  for (int k = 0; k < 24; ++k) EXPECT_EQ(r->pixels[k], 10 + k);
  // Only the size comes from the stored block; the rest is a new layer's.
  EXPECT_EQ(r->opacity, 256);
  EXPECT_EQ(r->x, 0);
  EXPECT_EQ(r->visible, 1);
  EXPECT_EQ(r->ref_count, 1);
  EXPECT_EQ(img_last_load_time, 1234u);
}

// A load replaces the node, not what the engine shows through it: a window
// that showed the old layer shows the new one (marked as a window's root and
// drawn whole at the next presentation), and the message text goes on into
// the new text layer. A layer nothing showed gets neither mark.
TEST_F(SaveData, ALoadedLayerTakesOverTheWindowAndTheTextOutputOfTheOldOne) {
  text_bind_handlers();
  ASSERT_EQ(text_state_create(), 0);
  main().cmd("text_settings", {{"layer", "msg"}});
  save({{"slot", 1}, {"layer", ":W1/"}});
  save({{"slot", 2}, {"layer", "msg"}, {"file", "w"}});
  load_slot({{"file", "w"}, {"slot", 1}, {"layer", ":W1/"}});
  load_slot({{"file", "w"}, {"slot", 2}, {"layer", "msg"}});
  // The same saved item also goes into a layer that no window and no text output uses. It is the
  // control: the marks must come from what the old layer was used for and not from the file.
  load_slot({{"file", "w"}, {"slot", 2}, {"layer", "other"}});
  start();
  ObjectNode* shown = layer_create_group_node("W1", 4, 3, 2);
  ASSERT_NE(shown, nullptr);
  layer_record_of(shown)->window_root_mark = 1;
  // The link and the mark above are set by hand to put the engine in the state of a window that is
  // showing this layer.
  window_objects[1].shown_layer = shown;
  ObjectNode* text_layer = make_layer("msg", 3, 2, 10);
  make_layer("other", 1, 1, 0);
  pass();
  ASSERT_EQ(message_list(), "");

  ObjectNode* w1 = obj_find_path(layer_tree_root, "W1", 1);
  ASSERT_NE(w1, nullptr);
  EXPECT_NE(w1, shown);
  EXPECT_EQ(window_objects[1].shown_layer, w1);
  const LayerRecord* r = layer_record_of(w1);
  EXPECT_EQ(r->window_root_mark, 1);
  EXPECT_EQ(r->needs_compose, 1);
  // The update rectangle covers the whole 3 by 2 layer, from 0, 0 to 3, 2, so nothing of the old
  // picture is left at the next presentation.
  EXPECT_EQ(r->update_left, 0);
  EXPECT_EQ(r->update_top, 0);
  EXPECT_EQ(r->update_right, 3);
  EXPECT_EQ(r->update_bottom, 2);

  ObjectNode* msg = layer("msg");
  ASSERT_NE(msg, nullptr);
  EXPECT_NE(msg, text_layer);
  // The text state holds a pointer to its layer. If the load did not move it to the new node,
  // later text output would go through a node that has been replaced.
  EXPECT_EQ(message_text_state->text_layer, msg);
  EXPECT_EQ(layer_record_of(msg)->text_layer_mark, 1);
  EXPECT_EQ(layer_record_of(msg)->window_root_mark, 0);

  const LayerRecord* other = layer_record_of(layer("other"));
  EXPECT_EQ(other->window_root_mark, 0);
  EXPECT_EQ(other->text_layer_mark, 0);
}

struct DamagedLayerCase {
  const char* name;
  uint8_t kind;
  std::vector<uint8_t> payload;
  int32_t message;
  // The joined texts of the message boxes, each with a closing bar. The default, an empty string,
  // demands that no box appears.
  std::string box = {};
};

// Lets the test framework show a case by its name; without it a failure would print the raw bytes
// of the struct.
void PrintTo(const DamagedLayerCase& c, std::ostream* os) { *os << c.name; }

class DamagedLayerSaves : public SaveData, public ::testing::WithParamInterface<DamagedLayerCase> {};

TEST_P(DamagedLayerSaves, AreRefusedWithTheLayerUntouched) {
  const DamagedLayerCase& c = GetParam();
  SaveFileSpec layout;
  layout.records.push_back(save_record(6, c.payload, c.kind));
  mkdir(folder.c_str(), 0755);
  write_file(folder + "d.sd", save_file_bytes(layout));
  load_slot({{"file", "d"}, {"slot", 6}, {"layer", "dst"}});
  start();
  // Differs in size and content from the items loaded, so even a partial change would show: the 16
  // bytes must still count from 50 to 65.
  ObjectNode* old = make_layer("dst", 2, 2, 50);
  pass();
  EXPECT_EQ(last_message(), c.message);
  EXPECT_EQ(box_texts_of(plat_headless_boxes()), c.box);
  // The same address means that the node was not replaced. Refusal therefore has to be decided
  // before the old layer is given up.
  EXPECT_EQ(layer("dst"), old);
  const LayerRecord* r = layer_record_of(old);
  EXPECT_EQ(r->width, 2);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(r->pixels[k], 50 + k);
}

// The number of pixel bytes is given apart from the size, so that a case can make the two disagree
// or, as with the negative width, agree by accident.
std::vector<uint8_t> layer_of(int32_t w, int32_t h, size_t pixel_bytes) {
  return save_layer_payload(save_layer_block(w, h), std::vector<uint8_t>(pixel_bytes, 9));
}

// The cases isolate one check each where sizes could hide it. A size of -2 by -2 needs 16 bytes,
// just what is stored, so only the sign can refuse it. PixelBytesNotTheSize states 4 bytes for two
// pixels. TrailingBytes states the right 4 but stores 5. TooWide has its full 36000 bytes and
// fails only when the layer is created, which also opens a box.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedLayerSaves,
    ::testing::Values(DamagedLayerCase{"VariableItem", 0, save_int_payload({}, {1}), 108100},
                      DamagedLayerCase{"FirstWord", 1, with_word(layer_of(1, 1, 4), 0, 1535), 108110},
                      DamagedLayerCase{"NoBlock", 1, std::vector<uint8_t>{0x00, 0x06, 0, 0, 4, 0, 0, 0, 1, 2}, 108110},
                      DamagedLayerCase{"PixelBytesNotTheSize", 1,
                                       save_layer_payload(save_layer_block(2, 1), std::vector<uint8_t>(8, 1), 4),
                                       108110},
                      DamagedLayerCase{"WidthZero", 1, layer_of(0, 1, 0), 108110},
                      DamagedLayerCase{"NegativeWidth", 1, layer_of(-2, -2, 16), 108110},
                      DamagedLayerCase{"HeightZero", 1, layer_of(4, 0, 0), 108110},
                      DamagedLayerCase{"TrailingBytes", 1,
                                       save_layer_payload(save_layer_block(1, 1), std::vector<uint8_t>(5, 1), 4),
                                       900000},
                      DamagedLayerCase{"TooWide", 1, layer_of(9000, 1, 36000), 100010,
                                       "\x82"
                                       "b\x82"
                                       "f\x83T\x83"
                                       "C\x83Y\x82\xaa\x91\xe5\x82\xab\x82\xb7\x82\xac\x82\xdc\x82\xb7\x81"
                                       "BX=9000, Y=1|"}));

TEST_F(SaveData, EveryVariableItemKindRoundTrips) {
  const struct {
    ArgValue from;
    ArgValue to;
  } items[] = {
      {ArgValue(expr_ref(kA)), ArgValue(expr_ref(kA2))},
      {ArgValue(expr_ref(kB)), ArgValue(expr_ref(kB2))},
      {ArgValue(expr_ref(kT)), ArgValue(expr_ref(kT2))},
      {ArgValue(expr_ref(kInts)), ArgValue(expr_ref(kInts2))},
      {ArgValue(expr_ref(kReals)), ArgValue(expr_ref(kReals2))},
      {ArgValue(expr_ref(kTexts)), ArgValue(expr_ref(kTexts2))},
      {ArgValue(expr_ref(kGrid)), ArgValue(expr_ref(kGrid2))},
      // Single elements of arrays, into other elements.
      {ArgValue(at(kInts, 7)), ArgValue(at(kInts12, 11))},
      {ArgValue(at(kReals, 2)), ArgValue(at(kReals2, 0))},
      {ArgValue(at(kTexts, 4)), ArgValue(at(kTexts2, 4))},
      {ArgValue(ExprCode().element(kGrid, {expr_integer(1), expr_integer(2)})), ArgValue(expr_var(kSentinel))},
  };
  // Both loops number the items from 1 in the same order, so the item saved in slot 8 is loaded by
  // the command for slot 8. The order matters below, because later slots overwrite parts of
  // earlier ones.
  int slot = 1;
  for (const auto& item : items) save({{"slot", slot++}, {"variable", item.from}});
  save({{"file", "all"}});
  main().wait(1);
  slot = 1;
  for (const auto& item : items) load_slot({{"file", "all"}, {"slot", slot++}, {"variable", item.to}});
  start();
  var_set_int(kA, 0, INT64_MIN);
  // Negative zero compares equal to zero, so the result is checked by its sign bit.
  var_set_real(kB, 0, -0.0);
  var_set_string(kT, 0, "");
  for (int k = 0; k < 10; ++k) var_set_int(kInts, k, -k * 1000003);
  // A very large value, the smallest positive double and a plain fraction; a detour through text
  // or a shorter type would change the first two.
  const double reals[] = {1e300, 5e-324, 3.25};
  for (int k = 0; k < 3; ++k) var_set_real(kReals, k, reals[k]);
  const std::string texts[] = {"",
                               "a",
                               kAi,
                               std::string(4095, 'x'),
                               "\x95\x5c"
                               "dir",
                               "\x82"};
  // Stored with explicit lengths. The set includes an empty text, one of 4095 bytes, a character
  // whose second byte is a backslash and a lone lead byte, which must all come back byte for byte
  // without being checked as characters.
  for (int k = 0; k < 6; ++k) var_set_string_bytes(kTexts, k, texts[k].data(), texts[k].size());
  for (int k = 0; k < 6; ++k) var_set_int(kGrid, k, 7 * k);
  pass();
  ASSERT_EQ(message_list(), "");
  pass();
  ASSERT_EQ(message_list(), "");
  EXPECT_EQ(int_var(kA2), INT64_MIN);
  EXPECT_TRUE(std::signbit(real_var(kB2)));
  EXPECT_EQ(text_var(kT2), "");
  for (int k = 0; k < 10; ++k) EXPECT_EQ(int_var(kInts2, k), -k * 1000003);
  // Element 0 first gets 1e300 from the whole array in slot 5 and then 3.25 from the single
  // element in slot 9. Elements 1 and 2 keep the values of the array.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(real_var(kReals2, k), k == 0 ? 3.25 : reals[k]) << k;
  for (int k = 0; k < 6; ++k) EXPECT_EQ(text_var(kTexts2, k), texts[k]) << k;
  for (int k = 0; k < 6; ++k) EXPECT_EQ(int_var(kGrid2, k), 7 * k);
  EXPECT_EQ(int_var(kInts12, 11), -7 * 1000003);
  // Element (1, 2) of the 2 by 3 grid is number 1 * 3 + 2 = 5 in storage order, and 7 * 5 = 35.
  EXPECT_EQ(int_var(kSentinel), 35);
}

TEST_F(SaveData, FilesFromTheWriterLoad) {
  SaveFileSpec layout;
  // The slots are written as 1000, 1, 1024, 77. Loading must go by the offset table and cannot
  // rely on ascending records; 1024 is the highest slot and uses the last table entry.
  layout.records.push_back(save_record(1000, save_int_payload({10}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0})));
  layout.records.push_back(save_record(1, save_text_payload({}, {"element four"})));
  layout.records.push_back(save_record(1024, save_real_payload({}, {0.125})));
  const std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8};
  layout.records.push_back(save_record(77, save_layer_payload(save_layer_block(1, 2), pixels), 1));
  mkdir(folder.c_str(), 0755);
  write_file(folder + "made.sd", save_file_bytes(layout));
  load_slot({{"file", "MADE.SD"}, {"slot", 1000}, {"variable", ArgValue(expr_ref(kInts2))}});
  load_slot({{"file", "made"}, {"slot", 1}, {"variable", ArgValue(at(kTexts2, 4))}});
  load_slot({{"file", "made"}, {"slot", 1024}, {"variable", ArgValue(at(kReals2, 2))}});
  load_slot({{"file", "made"}, {"slot", 77}, {"layer", "dst"}});
  start();
  make_layer("dst", 4, 4, 0);
  pass();
  EXPECT_EQ(message_list(), "");
  for (int k = 0; k < 10; ++k) EXPECT_EQ(int_var(kInts2, k), 9 - k);
  EXPECT_EQ(text_var(kTexts2, 4), "element four");
  // The neighbour stays empty, so loading into one element touches only that element.
  EXPECT_EQ(text_var(kTexts2, 3), "");
  EXPECT_EQ(real_var(kReals2, 2), 0.125);
  const LayerRecord* r = layer_record_of(layer("dst"));
  ASSERT_EQ(r->width, 1);
  ASSERT_EQ(r->height, 2);
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), r->pixels));
}

TEST_F(SaveData, TheFileNameRule) {
  // The limit is 32 bytes before the extension: 32 digits pass and 33 are refused. Lower case
  // applies to whole characters, so the byte 0x41 as the second half of a character stays while
  // the Z after it becomes z.
  const struct {
    const char* name;
    const char* file;  // null: refused
    int32_t message;
  } cases[] = {
      {"Save01", "save01.sd", 0},
      {"ABC.SD", "abc.sd", 0},
      {"x.sd", "x.sd", 0},
      // A double-byte character whose trail byte is 0x5C is no separator.
      {"\x95\x5c", "\x95\x5c.sd", 0},
      {"\x83\x41Z", "\x83\x41z.sd", 0},
      {"dir/save", nullptr, 102150},
      {"dir\\save", nullptr, 102150},
      {"12345678901234567890123456789012", "12345678901234567890123456789012.sd", 0},
      {"123456789012345678901234567890123", nullptr, 102160},
      {"../../etc/passwd", nullptr, 102150},
  };
  message_text(102150, "%s %s");
  message_text(102160, "%s %s");
  // The message texts defined above belong to the game and take effect only once it is loaded, so
  // the name function is called after a load although no script command is run.
  main().wait(1);
  load();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A refused name leaves a message and a quit request behind, which would spoil the next case.
    msg_reset_run();
    std::string out;
    EXPECT_EQ(save_file_name(73, c.name, &out), c.file ? 0 : -1);
    if (c.file) {
      EXPECT_EQ(out, c.file);
      EXPECT_EQ(message_list(), "");
    } else {
      EXPECT_EQ(last_message(), c.message);
      EXPECT_NE(quit_requested, 0);
    }
  }
  msg_reset_run();
  // The message shows the name after conversion: lower case and with a backslash for the slash.
  // The number 73 selects the command whose name, save, stands in front.
  save_file_name(73, "Dir/A", nullptr);
  const std::string text = last_message_text();
  EXPECT_EQ(text.substr(text.size() - 10), "save dir\\a");
}

TEST_F(SaveData, ADoubleByteNameBecomesItsHostSpelling) {
  save({{"slot", 1}, {"variable", ArgValue(expr_ref(kA))}});
  save({{"file", "\x95\x5c"}});  // "表"
  start();
  pass();
  EXPECT_EQ(message_list(), "");
  // Script names are Shift-JIS, while the name on the host's disk is UTF-8. Since the list has one
  // entry, the script's spelling was not created beside it.
  EXPECT_EQ(folder_entries(folder), std::vector<std::string>{"\xe8\xa1\xa8.sd"});
}

// ---- loading messages ----

TEST_F(SaveData, EmptySlotIsFatalButTheCommandReturnsZero) {
  SaveFileSpec layout;
  layout.records.push_back(save_record(2, save_int_payload({}, {1})));
  mkdir(folder.c_str(), 0755);
  write_file(folder + "s.sd", save_file_bytes(layout));
  message_text(102110, "%s %s");
  load_slot({{"file", "s"}, {"slot", 3}, {"variable", ArgValue(expr_ref(kA))}});
  start();
  pass();
  EXPECT_EQ(last_message(), 102110);
  EXPECT_NE(quit_requested, 0);
  const std::string text = last_message_text();
  EXPECT_EQ(text.substr(text.size() - 9), "load slot");
  // The command itself goes on (returns 0).
  const std::vector<uint8_t> bytes = read_file(folder + "s.sd");
  const std::span<const uint8_t> view(bytes);
  SaveItem target;
  target.variable = kA;
  // Called directly to see the return value, which the script run hides: the message is raised and
  // the run is to quit, but the command itself reports 0. The number 44 stands for the load
  // command.
  EXPECT_EQ(save_load_slot(44, save_source_memory(&view), 3, target), 0);
}

struct DamagedCase {
  const char* name;
  std::function<void(SaveFileSpec&)> damage;
  // Chosen so that the target fits the item, unless the mismatch is the very thing being tested.
  uint16_t target;  // loaded as a whole variable
  int32_t message;  // 0: the box "Load Error."
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

class DamagedSaves : public SaveData, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedSaves, AreRefusedWithTheTargetUntouched) {
  const DamagedCase& c = GetParam();
  SaveFileSpec layout;
  // Undamaged, this record would load into kInts2, which has ten elements too. What the case
  // changes, or the other target it names, is then the reason for the refusal.
  layout.records.push_back(save_record(4, save_int_payload({10}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10})));
  c.damage(layout);
  mkdir(folder.c_str(), 0755);
  write_file(folder + "d.sd", save_file_bytes(layout));
  load_slot({{"file", "d"}, {"slot", 4}, {"variable", ArgValue(expr_ref(c.target))}});
  // Stands directly behind the load without a wait. If the load let the turn go on, the sentinel
  // would be 1 by the end of the pass.
  main().assign(expr_ref(kSentinel), 1);
  start();
  // The targets get values that the file does not contain, so a load that copied some elements
  // before noticing the damage would be seen.
  for (int k = 0; k < 12; ++k) var_set_int(kInts12, k, -1);
  for (int k = 0; k < 10; ++k) var_set_int(kInts2, k, -1);
  for (int k = 0; k < 6; ++k) var_set_string(kTexts2, k, "keep");
  var_set_real(kB2, 0, -1.0);
  pass();
  if (c.message) {
    EXPECT_EQ(last_message(), c.message);
    EXPECT_NE(quit_requested, 0);
    EXPECT_TRUE(plat_headless_boxes().empty());
  } else {
    ASSERT_EQ(plat_headless_boxes().size(), 1u);
    EXPECT_EQ(plat_headless_boxes()[0].text_sjis, "Load Error.");
    EXPECT_EQ(plat_headless_boxes()[0].caption_sjis, "");
    // Damage to the record or its stream shows a box and does not ask to quit, unlike the numbered
    // messages, which do.
    EXPECT_EQ(quit_requested, 0);
  }
  // The command ended the turn; nothing was written.
  EXPECT_EQ(int_var(kSentinel), 0);
  for (int k = 0; k < 12; ++k) EXPECT_EQ(int_var(kInts12, k), -1);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(int_var(kInts2, k), -1);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(text_var(kTexts2, k), "keep");
  EXPECT_EQ(real_var(kB2), -1.0);
}

// Offsets in the payload depend on the dimensions. With one dimension the byte count is at 12 and
// the first text length at 16; with none the byte count is at 8. The raw size of ten integers is 8
// + 4 + 4 + 80 = 96, so 97 and 95 are tried. Zero as the expected message stands for the box.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedSaves,
    ::testing::Values(
        DamagedCase{"BadMagic", [](SaveFileSpec& s) { s.magic = "QNSX"; }, kInts2, 108030},
        DamagedCase{"HeaderCutShort", [](SaveFileSpec& s) { s.cut = 4111; }, kInts2, 108030},
        DamagedCase{"OtherVersion", [](SaveFileSpec& s) { s.version = 311; }, kInts2, 108040},
        DamagedCase{"OffsetPastTheEnd",
                    [](SaveFileSpec& s) {
                      s.offsets.push_back({4, 900000});
                    },
                    kInts2, 0},
        DamagedCase{"OffsetInsideTheHeader",
                    [](SaveFileSpec& s) {
                      // Offset 16 is inside the file but within the offset table itself, so a
                      // check against the file's end alone would let it through.
                      s.offsets.push_back({4, 16});
                    },
                    kInts2, 0},
        DamagedCase{"RecordCutShort", [](SaveFileSpec& s) { s.cut = 4112 + 20; }, kInts2, 0},
        DamagedCase{"StreamSizeBeyondTheFile", [](SaveFileSpec& s) { rec(s).compressed_size = 100000; }, kInts2, 0},
        DamagedCase{"RawSizeBeyondWhatTheStreamCanGive", [](SaveFileSpec& s) { rec(s).raw_size = 0xFFFFFFF0u; }, kInts2,
                    0},
        DamagedCase{"RawSizeOneMore", [](SaveFileSpec& s) { rec(s).raw_size = 8 + 4 + 4 + 80 + 1; }, kInts2, 0},
        DamagedCase{"RawSizeOneLess", [](SaveFileSpec& s) { rec(s).raw_size = 8 + 4 + 4 + 80 - 1; }, kInts2, 0},
        DamagedCase{"StreamCutShort",
                    [](SaveFileSpec& s) {
                      const std::vector<uint8_t> z = save_compress(rec(s).payload);
                      // A zlib stream ends in a checksum of 4 bytes; dropping 5 also removes the
                      // last byte of the compressed data.
                      rec(s).stream = std::vector<uint8_t>(z.begin(), z.end() - 5);
                    },
                    kInts2, 0},
        DamagedCase{"StreamNotZlib", [](SaveFileSpec& s) { rec(s).stream = std::vector<uint8_t>(40, 0x5A); }, kInts2,
                    0},
        DamagedCase{"StoredTypeZero", [](SaveFileSpec& s) { rec(s).payload = with_word(rec(s).payload, 0, 0); }, kInts2,
                    900000},
        DamagedCase{"StoredTypeFour", [](SaveFileSpec& s) { rec(s).payload = with_word(rec(s).payload, 0, 4); }, kInts2,
                    900000},
        DamagedCase{"OtherType", [](SaveFileSpec& s) { rec(s).payload = save_real_payload({}, {1.0}); }, kInts2,
                    102120},
        DamagedCase{"NineDimensions",
                    [](SaveFileSpec& s) {
                      // The product of the nine sizes is 10, the number of elements in the target,
                      // so only the number of dimensions is wrong.
                      rec(s).payload = save_int_payload({1, 1, 1, 1, 1, 1, 1, 1, 10}, {});
                    },
                    kInts2, 900000},
        DamagedCase{"TooMuchData", [](SaveFileSpec& s) { rec(s).payload = with_word(rec(s).payload, 12, 40000001); },
                    kInts2, 108070},
        DamagedCase{"TenIntoTwelve", [](SaveFileSpec&) {}, kInts12, 108090},
        DamagedCase{"DimensionCount",
                    [](SaveFileSpec& s) {
                      // Five by two is ten elements as well, but in two dimensions against the
                      // target's one. The item holds no values, so the shape must be checked
                      // before the byte count for 108080 to appear.
                      rec(s).payload = save_int_payload({5, 2}, {});
                    },
                    kInts2, 108080},
        DamagedCase{"WholeItemIntoASingleValue", [](SaveFileSpec&) {}, kSentinel, 108080},
        DamagedCase{"ByteCountNotEightPerElement",
                    [](SaveFileSpec& s) {
                      // Ten elements need 80 bytes and the item has 24. Its shape fits the target,
                      // so the refusal comes from the byte count.
                      rec(s).payload = save_int_payload({10}, {1, 2, 3});
                    },
                    kInts2, 900000},
        DamagedCase{"ByteCountBeyondThePayload",
                    [](SaveFileSpec& s) { rec(s).payload = with_word(rec(s).payload, 12, 88); }, kInts2, 900000},
        DamagedCase{"TrailingBytes", [](SaveFileSpec& s) { rec(s).payload.push_back(0); }, kInts2, 900000},
        DamagedCase{"TextLengthPastThePayload",
                    [](SaveFileSpec& s) {
                      rec(s).payload = with_word(save_text_payload({6}, {"a", "b", "c", "d", "e", "f"}), 16, 1000);
                    },
                    kTexts2, 900000},
        DamagedCase{"FewerTextsThanElements",
                    [](SaveFileSpec& s) {
                      rec(s).payload = save_text_payload({6}, {"a", "b", "c", "d", "e"});
                    },
                    kTexts2, 900000},
        DamagedCase{"MoreTextsThanElements",
                    [](SaveFileSpec& s) {
                      rec(s).payload = save_text_payload({6}, {"a", "b", "c", "d", "e", "f", "g"});
                    },
                    kTexts2, 900000},
        DamagedCase{"LayerItemIntoAVariable", [](SaveFileSpec& s) { rec(s).kind = 1; }, kInts2, 108050},
        DamagedCase{"RealIntoAReal",
                    [](SaveFileSpec& s) { rec(s).payload = with_word(save_real_payload({}, {1.0}), 8, 9); }, kB2,
                    900000}));

// ---- arguments ----

TEST_F(SaveData, ArgumentFailures) {
  const struct {
    const char* name;
    std::vector<NamedArg> args;
    bool load;
    int32_t message;
  } cases[] = {
      {"slot 0", {{"slot", 0}, {"variable", ArgValue(expr_ref(kA))}}, false, 101000},
      {"slot 1025", {{"slot", 1025}, {"variable", ArgValue(expr_ref(kA))}}, false, 101000},
      {"nothing to save", {{"slot", 1}}, false, 108010},
      {"no layer", {{"slot", 1}, {"layer", "nowhere"}}, false, 101250},
      {"load without a name", {{"slot", 1}, {"variable", ArgValue(expr_ref(kA))}}, true, 102100},
      {"load without a slot", {{"file", "x"}, {"variable", ArgValue(expr_ref(kA))}}, true, 101000},
      {"load without a target", {{"file", "x"}, {"slot", 1}}, true, 108010},
      {"load of a missing file", {{"file", "x"}, {"slot", 1}, {"variable", ArgValue(expr_ref(kA))}}, true, 102100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh engine, so the fixture is taken down and set up by hand. The calls
    // stay paired with the framework's own set-up before the loop and its tear-down after it.
    TearDown();
    // SetUp adds its variables to the game, so without a new one they would be defined again for
    // each case.
    game = GameProgram();
    SetUp();
    main().cmd(c.load ? "load" : "save", c.args);
    start();
    pass();
    EXPECT_EQ(last_message(), c.message);
    EXPECT_NE(quit_requested, 0);
    EXPECT_EQ(pending_count(), 0);
  }
}

TEST_F(SaveData, APendingSlotCannotBeFilledTwiceAndDiscardEmptiesThem) {
  message_text(102170, "%s %s %d");
  save({{"slot", 9}, {"variable", ArgValue(expr_ref(kA))}});
  save({{"slot", 10}, {"variable", ArgValue(expr_ref(kA))}});
  main().wait(1);
  // Empties slots 9 and 10 without writing a file. Only that allows slot 9 to be filled again on
  // the next line; the third save, with no discard before it, is refused.
  main().cmd("save_discard");
  save({{"slot", 9}, {"variable", ArgValue(expr_ref(kB))}});
  main().wait(1);
  save({{"slot", 9}, {"variable", ArgValue(expr_ref(kT))}});
  start();
  pass();
  EXPECT_TRUE(pending(9) && pending(10));
  pass();
  EXPECT_EQ(pending_count(), 1);
  // Slot 9 now holds the real variable.
  const SavePendingSlot& nine = save_pending[8];
  // A pending buffer already holds the finished record: 16 bytes of header with the raw size at
  // byte 12, then the stream. The used size counts both, so the stream is 16 shorter.
  EXPECT_EQ(save_inflate_stream(nine.buffer.get() + 16, nine.used - 16, read_le32(nine.buffer.get() + 12)),
            save_real_payload({}, {0.0}));
  pass();
  EXPECT_EQ(last_message(), 102170);
  const std::string text = last_message_text();
  EXPECT_EQ(text.substr(text.size() - 11), "save slot 9");
  // The refused save leaves the slot as it was and does not empty it.
  EXPECT_TRUE(pending(9));
}

// ---- failures while writing ----

struct StepCase {
  // Which file operation is made to fail, how many operations of that sort are let through first,
  // and the host error number it reports.
  const char* name;
  int step;
  int skip;
  int error;
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class WriteFailures : public SaveData, public ::testing::WithParamInterface<StepCase> {};

TEST_P(WriteFailures, KeepTheOldFileAndThePendingSlots) {
  const StepCase& c = GetParam();
  message_text(102140, "%s|%s|%d|%s");
  save({{"slot", 1}, {"variable", ArgValue(expr_ref(kA))}});
  save({{"file", "w"}});
  main().wait(1);
  save({{"slot", 2}, {"variable", ArgValue(expr_ref(kInts))}});  // append
  // Slot 1 is already in the file, so the slot 2 saved above does not lead to an append: the two
  // go through the rewrite together.
  save({{"slot", 1}, {"variable", ArgValue(expr_ref(kB))}});     // and rewrite
  save({{"file", "w"}});
  save({{"file", "w"}});  // the same write again, without a fault
  start();
  pass();
  ASSERT_EQ(message_list(), "");
  const std::vector<uint8_t> old = file("w.sd");
  // Set after the first pass, so the fault strikes the second write, when there is an old file to
  // lose. It strikes once, and the retry in the third pass runs without it.
  plat_headless_fail_file_step(c.step, c.error, c.skip);
  pass();
  EXPECT_EQ(last_message(), 102140);
  EXPECT_EQ(file("w.sd"), old);
  EXPECT_TRUE(pending(1) && pending(2));
  // No half-written helper file may stay in the folder, whichever step failed.
  EXPECT_EQ(folder_entries(folder), std::vector<std::string>{"w.sd"});
  const std::string text = last_message_text();
  // The message ends with the command, the full path, the error number and the game's own text for
  // that number, in the order of the format set above.
  const std::string tail = "save|" + folder + "w.sd|" + std::to_string(c.error) + "|error " + std::to_string(c.error);
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  // The slots are still there to be written.
  msg_reset_run();
  pass();
  EXPECT_EQ(message_list(), "");
  EXPECT_EQ(pending_count(), 0);
  const SdFile f = parse(file("w.sd"));
  ASSERT_EQ(f.records.size(), 2u);
  EXPECT_EQ(f.records[0].payload, save_real_payload({}, {0.0}));
  EXPECT_EQ(f.records[1].slot, 2);
}

// LaterWrite lets two writes succeed and fails the third, so part of the new file has been written
// by then.
INSTANTIATE_TEST_SUITE_P(Steps, WriteFailures,
                         ::testing::Values(StepCase{"Create", plat_file_step_create, 0, EACCES},
                                           StepCase{"FirstWrite", plat_file_step_write, 0, ENOSPC},
                                           StepCase{"LaterWrite", plat_file_step_write, 2, EIO},
                                           StepCase{"Sync", plat_file_step_sync, 0, EIO},
                                           StepCase{"Rename", plat_file_step_rename, 0, EXDEV}));

TEST_F(SaveData, AFolderThatCannotBeFlushedAfterTheRenameIsReported) {
  save({{"slot", 1}, {"variable", ArgValue(expr_ref(kA))}});
  save({{"file", "w"}});
  start();
  plat_headless_fail_file_step(plat_file_step_sync_folder, EIO);
  pass();
  // The new file is in place, but its durability is in doubt: the write is
  // reported and the slot kept for another try.
  EXPECT_EQ(last_message(), 102140);
  EXPECT_EQ(parse(file("w.sd")).records.size(), 1u);
  EXPECT_TRUE(pending(1));
}

TEST_F(SaveData, HostErrorNumbersBeyondTheSharedOnesShowTheGenericText) {
  message_text(102140, "%s|%s|%d|%s");
  save({{"slot", 1}, {"variable", ArgValue(expr_ref(kA))}});
  save({{"file", "w"}});
  start();
  plat_headless_fail_file_step(plat_file_step_create, EDQUOT);
  pass();
  const std::string text = last_message_text();
  // On Linux EDQUOT is 122, far beyond the 37 error texts of the game. It is shown as 35, which
  // has a text, so the table is not read out of range.
  EXPECT_EQ(text.substr(text.size() - 11), "35|error 35");
  EXPECT_TRUE(folder_entries(folder).empty());
}

TEST_F(SaveData, MissingFoldersAreMadeEveryLevel) {
  // Has no slash at the end, unlike the path in the fixture; the file must still land inside
  // folder c. None of the three levels exists beforehand.
  save_path = root + "a/b/c";
  save({{"slot", 1}, {"variable", ArgValue(expr_ref(kA))}});
  save({{"file", "deep"}});
  start();
  pass();
  EXPECT_EQ(message_list(), "");
  EXPECT_EQ(parse(read_file(root + "a/b/c/deep.sd")).records.size(), 1u);
}

TEST_F(SaveData, AFolderThatCannotBeMadeIsReported) {
  save_path = root + "a/b/c/";
  save({{"slot", 1}, {"variable", ArgValue(expr_ref(kA))}});
  save({{"file", "deep"}});
  start();
  // One folder is let through first: a is made and b fails. That is why folder a exists and is
  // empty at the end.
  plat_headless_fail_file_step(plat_file_step_make_folder, EACCES, 1);
  pass();
  EXPECT_EQ(last_message(), 102140);
  EXPECT_TRUE(pending(1));
  EXPECT_EQ(folder_entries(root + "a"), std::vector<std::string>{});
}

TEST_F(SaveData, AReadOnlyFolderOrFileKeepsTheFile) {
  // The super-user may write despite the mode bits, so the refusal expected here would not happen.
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the super-user";
  for (const bool folder_read_only : {true, false}) {
    SCOPED_TRACE(folder_read_only ? "folder" : "file");
    TearDown();
    game = GameProgram();
    SetUp();
    save({{"slot", 1}, {"variable", ArgValue(expr_ref(kA))}});
    save({{"file", "r"}});
    main().wait(1);
    save({{"slot", 2}, {"variable", ArgValue(expr_ref(kA))}});
    save({{"file", "r"}});
    start();
    pass();
    const std::vector<uint8_t> old = file("r.sd");
    // A rename over a file needs write permission for the folder only, not for the file. The
    // read-only file is therefore a case of its own and has to be refused by looking at the file
    // itself.
    ASSERT_EQ(chmod(folder_read_only ? folder.c_str() : (folder + "r.sd").c_str(), folder_read_only ? 0555 : 0444), 0);
    pass();
    EXPECT_EQ(last_message(), 102140);
    EXPECT_EQ(file("r.sd"), old);
    EXPECT_TRUE(pending(2));
  }
}

// ---- damaged files on the write path ----

struct DamagedWriteCase {
  const char* name;
  // Changes a valid file of two records before it is written to disk; the file must then come out
  // of the save byte for byte as it went in.
  std::function<void(SaveFileSpec&)> damage;
  int32_t message;
};

void PrintTo(const DamagedWriteCase& c, std::ostream* os) { *os << c.name; }

class DamagedWrites : public SaveData, public ::testing::WithParamInterface<DamagedWriteCase> {};

TEST_P(DamagedWrites, WriteNothing) {
  const DamagedWriteCase& c = GetParam();
  SaveFileSpec layout;
  layout.records.push_back(save_record(1, save_int_payload({}, {1})));
  layout.records.push_back(save_record(2, save_int_payload({}, {2})));
  c.damage(layout);
  mkdir(folder.c_str(), 0755);
  const std::vector<uint8_t> bytes = save_file_bytes(layout);
  write_file(folder + "d.sd", bytes);
  // Slot 2 is in the file: the rewrite path walks the records.
  save({{"slot", 2}, {"variable", ArgValue(expr_ref(kA))}});
  save({{"file", "d"}});
  start();
  pass();
  EXPECT_EQ(last_message(), c.message);
  EXPECT_EQ(file("d.sd"), bytes);
  EXPECT_TRUE(pending(2));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedWrites,
    ::testing::Values(
        DamagedWriteCase{"BadMagic", [](SaveFileSpec& s) { s.magic = "qnsd"; }, 108030},
        DamagedWriteCase{"HeaderCutShort", [](SaveFileSpec& s) { s.cut = 100; }, 108030},
        DamagedWriteCase{"OtherVersion", [](SaveFileSpec& s) { s.version = 313; }, 108040},
        DamagedWriteCase{"OffsetPastTheEnd",
                         [](SaveFileSpec& s) {
                           // Slot 700 is neither saved nor stored in the file. The entry is
                           // refused all the same, so the whole table is checked and not just the
                           // slots in use.
                           s.offsets.push_back({700, 1u << 30});
                         },
                         108030},
        DamagedWriteCase{"RecordSlotZero", [](SaveFileSpec& s) { s.records[0].slot = 0; }, 108030},
        DamagedWriteCase{"RecordSlot2000", [](SaveFileSpec& s) { s.records[0].slot = 2000; }, 108030},
        DamagedWriteCase{"SlotTwice", [](SaveFileSpec& s) { s.records[0].slot = 2; }, 108030},
        DamagedWriteCase{"RecordPastTheEnd", [](SaveFileSpec& s) { s.records[1].compressed_size = 5000; }, 108030},
        DamagedWriteCase{"MoreRecordsThanTheFileHolds", [](SaveFileSpec& s) { s.record_count = 3; }, 108030}));

TEST_F(SaveData, AppendingToADamagedTableIsRefusedToo) {
  SaveFileSpec layout;
  layout.records.push_back(save_record(1, save_int_payload({}, {1})));
  // Slot 2 is not in this file, so the save takes the append path, which could do its work without
  // following the entry of slot 9. The table must be checked there too.
  layout.offsets.push_back({9, 4113 + 100000});
  mkdir(folder.c_str(), 0755);
  const std::vector<uint8_t> bytes = save_file_bytes(layout);
  write_file(folder + "d.sd", bytes);
  save({{"slot", 2}, {"variable", ArgValue(expr_ref(kA))}});
  save({{"file", "d"}});
  start();
  pass();
  EXPECT_EQ(last_message(), 108030);
  EXPECT_EQ(file("d.sd"), bytes);
}

}  // namespace

// ---- odd things in the save folder's place ----

struct OddPlaceCase {
  const char* name;
  std::function<void(const std::string& root, const std::string& folder)> make;
  const char* kept;  // below the test's root: what stays as it was
  // Comes from the kind of thing found: ENOTDIR for a file in the folder's place, EISDIR for a
  // folder in the file's place, and EINVAL for the pipe and the link.
  int error;         // the host error number 102140 shows
};

void PrintTo(const OddPlaceCase& c, std::ostream* os) { *os << c.name; }

class OddSavePlaces : public SaveData, public ::testing::WithParamInterface<OddPlaceCase> {};

// A save folder that is a file, and a save file that is a folder, a named
// pipe or a link leading out of the save folder: the write is refused
// without waiting and without touching what is there, and the load finds no
// save file.
TEST_P(OddSavePlaces, AreNeitherWrittenNorRead) {
  const OddPlaceCase& c = GetParam();
  SaveFileSpec layout;
  layout.records.push_back(save_record(1, save_int_payload({}, {7})));
  // A valid save file outside the save folder, holding 7 in slot 1. If the link were followed, the
  // load would succeed and the write would change this file, so either mistake is seen.
  write_file(root + "outside.sd", save_file_bytes(layout));
  c.make(root, folder);
  const std::vector<uint8_t> outside = read_file(root + "outside.sd");
  const std::string kept = root + c.kept;
  struct stat before {};
  // Uses lstat, which describes a link itself and not what it points to. The later comparison of
  // mode and inode then shows that the link was neither followed nor replaced by a new file.
  ASSERT_EQ(lstat(kept.c_str(), &before), 0);
  message_text(102140, "%s|%s|%d|%s");
  save({{"slot", 1}, {"variable", ArgValue(expr_ref(kA))}});
  save({{"file", "x"}});
  load_slot({{"file", "x"}, {"slot", 1}, {"variable", ArgValue(expr_ref(kA2))}});
  start();
  pass();
  EXPECT_EQ(last_message(), 102140);
  const std::string text = last_message_text();
  const std::string tail = "|" + std::to_string(c.error) + "|error " + std::to_string(c.error);
  EXPECT_TRUE(text.ends_with(tail)) << text;
  EXPECT_TRUE(pending(1));
  msg_reset_run();
  // The failed save ended its turn, so this second pass runs the load. It reports 102100, the
  // message for a save file that is not there.
  pass();
  EXPECT_EQ(last_message(), 102100);
  struct stat after {};
  ASSERT_EQ(lstat(kept.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(read_file(root + "outside.sd"), outside);
}

INSTANTIATE_TEST_SUITE_P(Cases, OddSavePlaces,
                         ::testing::Values(OddPlaceCase{"SaveFolderIsAFile",
                                                        [](const std::string& root, const std::string&) {
                                                          write_file(root + "saves", {1, 2, 3});
                                                        },
                                                        "saves", ENOTDIR},
                                           OddPlaceCase{"SaveFileIsAFolder",
                                                        [](const std::string&, const std::string& folder) {
                                                          mkdir(folder.c_str(), 0755);
                                                          mkdir((folder + "x.sd").c_str(), 0755);
                                                        },
                                                        "saves/x.sd", EISDIR},
                                           OddPlaceCase{"SaveFileIsANamedPipe",
                                                        [](const std::string&, const std::string& folder) {
                                                          mkdir(folder.c_str(), 0755);
                                                          // Opening a pipe for writing can block until a
                                                          // reader appears, and none does. The kind of file
                                                          // must be known before such an open, or the test
                                                          // would hang.
                                                          mkfifo((folder + "x.sd").c_str(), 0644);
                                                        },
                                                        "saves/x.sd", EINVAL},
                                           OddPlaceCase{"SaveFileLinksOutOfTheFolder",
                                                        [](const std::string& root, const std::string& folder) {
                                                          mkdir(folder.c_str(), 0755);
                                                          symlink((root + "outside.sd").c_str(),
                                                                  (folder + "x.sd").c_str());
                                                        },
                                                        "saves/x.sd", EINVAL}));
