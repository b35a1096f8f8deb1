// The engine configuration "qnbin\qncfg.qbn": sizes, title, game-loop field,
// flags, extension orders, derived texture sizes and damaged files.
#include "tests/script/program_fixture.h"

namespace {

class EngineConfig : public ProgramTest {
 protected:
  // Returns the loader's own result: 0 when the configuration is accepted, 1 when a value in it is
  // refused. A test that loads twice calls reset_all() in between, because messages() is compared
  // as a whole list and an earlier load's message would break the match.
  int load(const EngineConfigSpec& cfg) {
    hand_over_file("qnbin\\qncfg.qbn", engine_config_file(cfg));
    return qbn_load_config();
  }
};

struct SizeCase {
  int32_t width, height;
  int result;
  int32_t stored_width, stored_height;  // checked when the result is 0
};

TEST_F(EngineConfig, SizeLimits) {
  const SizeCase cases[] = {
      {0, 0, 0, 1280, 1024},                                                      // the desktop size
      {0, 600, 1, 0, 0},                                                          // only both 0 mean the desktop
      {800, 0, 1, 0, 0},     {128, 16, 0, 128, 16},                               // smallest
      {127, 16, 1, 0, 0},    {128, 15, 1, 0, 0},    {8192, 8192, 0, 8192, 8192},  // largest
      {8193, 600, 1, 0, 0},  {640, 8193, 1, 0, 0},  {-640, 480, 1, 0, 0},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    reset_all();
    // Set again after reset_all() on each round, so the case does not depend on whether the reset
    // keeps the hook. The 0 x 0 row expects exactly these two numbers back.
    config_desktop_size = [](int32_t* w, int32_t* h) {
      *w = 1280;
      *h = 1024;
    };
    EngineConfigSpec cfg;
    cfg.width = c.width;
    cfg.height = c.height;
    EXPECT_EQ(load(cfg), c.result);
    // A refused size is judged by its message alone; the zeros in those rows are never compared.
    if (c.result == 0) {
      EXPECT_EQ(game_width, c.stored_width);
      EXPECT_EQ(game_height, c.stored_height);
      EXPECT_TRUE(messages().empty());
    } else {
      EXPECT_EQ(messages(), std::vector<int32_t>{901020});
      EXPECT_EQ(msg_raised_log().back().severity, 1);
    }
  }
}

TEST_F(EngineConfig, TextureSizesFollowTheGameSize) {
  // A side grows to the next power of two, at least 256 and at most 4096: 257 gives 512, 1024
  // stays, and 5000 stops at 4096 although the texture is then smaller than the side.
  const std::pair<int32_t, int32_t> sides[] = {{128, 256},   {256, 256},   {257, 512},   {800, 1024},
                                               {1024, 1024}, {2049, 4096}, {4096, 4096}, {5000, 4096}};
  for (auto [side, texture] : sides) EXPECT_EQ(config_texture_side(side), texture) << side;

  EngineConfigSpec cfg;
  cfg.width = 800;
  cfg.height = 600;
  ASSERT_EQ(load(cfg), 0);
  EXPECT_EQ(screen_texture_width, 1024);
  EXPECT_EQ(screen_texture_height, 1024);

  // A size set before the file is read stays.
  reset_all();
  // The two sides are settled separately. The width would come out as 4096 for 5000, but the
  // preset 2048 stays; the height has no preset and follows from 257.
  screen_texture_width = 2048;
  cfg.width = 5000;
  cfg.height = 257;
  ASSERT_EQ(load(cfg), 0);
  EXPECT_EQ(screen_texture_width, 2048);
  EXPECT_EQ(screen_texture_height, 512);
}

TEST_F(EngineConfig, TitleLimits) {
  EngineConfigSpec cfg;
  cfg.title = std::string(128, 'T');
  ASSERT_EQ(load(cfg), 0);
  EXPECT_EQ(game_title, cfg.title);

  reset_all();
  cfg.title = std::string(129, 'T');
  EXPECT_EQ(load(cfg), 1);
  EXPECT_EQ(messages(), std::vector<int32_t>{901000});

  // The stored length is judged before anything is copied, even when the
  // file ends before the title it claims.
  reset_all();
  cfg.title = "short";
  // The length field claims 200 while five bytes follow. Message 901000, not the 104010 of a
  // truncated file, shows that the limit is tested first.
  cfg.title_length = 200;
  EXPECT_EQ(load(cfg), 1);
  EXPECT_EQ(messages(), std::vector<int32_t>{901000});

  reset_all();
  cfg.title = "";
  // Drops the false length of the case before, which would otherwise be refused again. An empty
  // title is accepted and becomes a single space.
  cfg.title_length.reset();
  ASSERT_EQ(load(cfg), 0);
  EXPECT_EQ(game_title, " ");

  // Shift-JIS bytes are kept as they are: "テスト".
  reset_all();
  cfg.title = "\x83\x65\x83\x58\x83\x67";
  ASSERT_EQ(load(cfg), 0);
  EXPECT_EQ(game_title, cfg.title);
}

TEST_F(EngineConfig, GameLoopFieldMustBeZeroOrOne) {
  // The low byte decides: 0x101 counts as 1 and 0x100 as 0, so both pass, while 2 and 255 are
  // refused.
  const std::pair<uint32_t, int> cases[] = {{0, 0}, {1, 0}, {2, 1}, {255, 1}, {0x101, 0}, {0x100, 0}};
  for (auto [field, result] : cases) {
    SCOPED_TRACE(field);
    reset_all();
    EngineConfigSpec cfg;
    cfg.game_loop_thread = field;
    EXPECT_EQ(load(cfg), result);
    if (result == 0) {
      EXPECT_EQ(game_loop_thread_enabled, field & 0xFF);
    } else {
      EXPECT_EQ(messages(), std::vector<int32_t>{901020});
      // The refused value must not reach the global.
      EXPECT_EQ(game_loop_thread_enabled, 0);
    }
  }
}

TEST_F(EngineConfig, FlagsAndOrdersAreStored) {
  EngineConfigSpec cfg;
  // Low byte 2 with a non-zero byte above it, so storing the whole field would fail the check
  // below.
  cfg.close_mode = 0x0302;
  cfg.image_order = {2, 0x0103, 4, 9};  // each code is the low byte of its own 16-bit field
  cfg.sound_order = {2, 0};
  cfg.debug_mode = 1;
  cfg.sound_enabled = 0x100;  // only the low byte counts: off
  cfg.resizable = 1;
  cfg.framed = 0;
  // All bits set in this field must neither fail the load nor disturb its neighbours.
  cfg.unused60 = 0xFFFFFFFF;
  cfg.disk_first_unpacked = 1;
  cfg.disk_first_packed = 0x201;
  ASSERT_EQ(load(cfg), 0);
  EXPECT_EQ(main_window_close_mode, 2);
  EXPECT_EQ(std::vector<uint8_t>(image_extension_order, image_extension_order + 4), (std::vector<uint8_t>{2, 3, 4, 9}));
  EXPECT_EQ(std::vector<uint8_t>(sound_extension_order, sound_extension_order + 2), (std::vector<uint8_t>{2, 0}));
  EXPECT_EQ(debug_mode, 1);
  // Asserted first because the next line calls through this pointer.
  ASSERT_NE(msg_debug_mode, nullptr);
  EXPECT_TRUE(msg_debug_mode());
  EXPECT_EQ(sound_enabled, 0);
  EXPECT_EQ(main_window_resizable, 1);
  EXPECT_EQ(main_window_framed, 0);
  EXPECT_EQ(disk_first_unpacked, 1);
  EXPECT_EQ(disk_first_packed, 1);
  EXPECT_EQ(game_title, "QUOLEN");
}

TEST_F(EngineConfig, DamagedOrMissingFile) {
  // Shorter than the fixed fields, or than the title it announces.
  std::vector<uint8_t> whole = engine_config_file(EngineConfigSpec{});
  // The last length lacks just the final byte of the file, so the check has to be exact.
  for (size_t length : {size_t{0}, size_t{20}, size_t{77}, whole.size() - 1}) {
    SCOPED_TRACE(length);
    reset_all();
    hand_over_file("qnbin\\qncfg.qbn", std::vector<uint8_t>(whole.begin(), whole.begin() + length));
    EXPECT_EQ(qbn_load_config(), -1);
    EXPECT_EQ(messages(), std::vector<int32_t>{104010});
    EXPECT_EQ(msg_raised_log().back().text.find("qnbin\\qncfg.qbn") != std::string::npos, true);
  }
  reset_all();
  // Nothing was handed over after the reset. The result is -1 as for a damaged file, and the
  // message number tells the two apart.
  EXPECT_EQ(qbn_load_config(), -1);
  EXPECT_EQ(messages(), std::vector<int32_t>{104060});
}

TEST_F(EngineConfig, PacksComeBeforeTheDiskWhileTheFlagsAreUnset) {
  EngineConfigSpec packed;
  packed.title = "from the pack";
  EngineConfigSpec loose;
  loose.title = "from the disk";
  PackWriterMember m;
  m.name = "qnbin\\qncfg.qbn";
  m.data = engine_config_file(packed);
  // Both copies carry the same name and differ in their title, which shows the copy that was read.
  // The index is built once the pack is on disk, and the loader is called directly because load()
  // would hand over a file of its own.
  ASSERT_TRUE(pack_writer_save(root, "data.qpf", pack_writer_build({m})));
  ASSERT_TRUE(pack_writer_save(root, "qnbin/qncfg.qbn", engine_config_file(loose)));
  ASSERT_EQ(pack_build_index(), 0);
  ASSERT_EQ(qbn_load_config(), 0);
  EXPECT_EQ(game_title, "from the pack");
}

}  // namespace
