// SDL's events as the engine's window messages, pushed into a real SDL
// event queue (under a display).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "platform/window.h"
#include "platform/window_messages.h"

namespace {

// Pushes hand-made SDL events and checks the window messages that plat_peek_message returns for
// them. The window is real because events carry an SDL window id, which has to lead back to the
// engine's id.
class SdlEvents : public ::testing::Test {
 protected:
  PlatWindowId id = 0;
  Uint32 sdl_id = 0;
  void SetUp() override {
    if (!std::getenv("DISPLAY") || !plat_video_init()) GTEST_SKIP() << "no display";
    PlatWindowDesc d;
    d.width = 320;
    d.height = 240;
    id = plat_window_create(d);
    ASSERT_NE(id, 0u);
    // The SDL id of the one window SDL holds.
    for (Uint32 i = 1; i < 64 && sdl_id == 0; ++i)
      if (SDL_GetWindowFromID(i)) sdl_id = i;
    // Creating the window may queue events of its own; take them off before a test starts.
    drain();
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, when id is still 0.
    if (id) plat_window_destroy(id);
  }
  static void drain() {
    PlatMessage m;
    while (plat_peek_message(&m, true)) {
    }
  }
  // The messages one pushed event becomes.
  static std::vector<PlatMessage> translate(SDL_Event e) {
    // Whatever is left from earlier would be counted as part of this event's result, and the tests
    // check exact message counts.
    drain();
    SDL_PushEvent(&e);
    std::vector<PlatMessage> out;
    PlatMessage m;
    while (plat_peek_message(&m, true)) out.push_back(m);
    return out;
  }
  // Sets both the scancode and the key symbol, as a real key event has them. mod is the modifier
  // state carried in the event, so no modifier key needs to be pressed first.
  SDL_Event key(SDL_Scancode sc, SDL_Keycode sym, Uint16 mod, bool down = true) const {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = sdl_id;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return e;
  }
};

TEST_F(SdlEvents, KeysBecomeKeyOrSystemKeyMessages) {
  struct Case {
    SDL_Scancode sc;
    SDL_Keycode sym;
    Uint16 mod;
    uint32_t message, vk;
  };
  // The message kind depends on more than the modifier: A becomes a system key with Alt held,
  // while F10 and Alt itself are system keys alone. The keypad 4 has the same scancode and symbol
  // in both of its cases, and KMOD_NUM decides between 0x64 and 0x25.
  for (Case c : {Case{SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, WM_KEYDOWN, 0x1B},
                 Case{SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT, WM_KEYDOWN, 'A'},
                 Case{SDL_SCANCODE_A, SDLK_a, KMOD_LALT, WM_SYSKEYDOWN, 'A'},
                 Case{SDL_SCANCODE_F10, SDLK_F10, 0, WM_SYSKEYDOWN, 0x79},
                 Case{SDL_SCANCODE_LALT, SDLK_LALT, 0, WM_SYSKEYDOWN, 0x12},
                 Case{SDL_SCANCODE_KP_4, SDLK_KP_4, KMOD_NUM, WM_KEYDOWN, 0x64},
                 Case{SDL_SCANCODE_KP_4, SDLK_KP_4, 0, WM_KEYDOWN, 0x25}}) {
    auto ms = translate(key(c.sc, c.sym, c.mod));
    ASSERT_EQ(ms.size(), 1u) << SDL_GetScancodeName(c.sc);
    EXPECT_EQ(ms[0].message, c.message) << SDL_GetScancodeName(c.sc);
    EXPECT_EQ(ms[0].wparam, c.vk) << SDL_GetScancodeName(c.sc);
    EXPECT_EQ(ms[0].window, id);
  }
  auto up = translate(key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, false));
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0].message, WM_KEYUP);
  EXPECT_TRUE(translate(key(SDL_SCANCODE_MUTE, SDLK_MUTE, 0)).empty()) << "keys without a code are left out";
}

TEST_F(SdlEvents, MouseWheelCloseAndQuit) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = sdl_id;
  e.wheel.y = 2;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  auto ms = translate(e);
  ASSERT_EQ(ms.size(), 1u);
  EXPECT_EQ(ms[0].message, WM_MOUSEWHEEL);
  // The wheel distance is the signed high word of wparam, 120 for each notch, so y = 2 gives 240.
  // The cast to int16_t brings the sign back for the flipped case.
  EXPECT_EQ(static_cast<int16_t>(ms[0].wparam >> 16), 240);
  e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  ms = translate(e);
  EXPECT_EQ(static_cast<int16_t>(ms[0].wparam >> 16), -240) << "a flipped wheel turns the other way";

  SDL_Event b{};
  b.type = SDL_MOUSEBUTTONDOWN;
  b.button.windowID = sdl_id;
  b.button.button = SDL_BUTTON_RIGHT;
  b.button.x = 7;
  b.button.y = 9;
  ms = translate(b);
  ASSERT_EQ(ms.size(), 1u);
  EXPECT_EQ(ms[0].message, WM_RBUTTONDOWN);
  // y is in the high word and x in the low word: (7, 9) gives 9 * 65536 + 7 = 589831.
  EXPECT_EQ(ms[0].lparam, (9 << 16) | 7);

  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.windowID = sdl_id;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  ms = translate(close);
  ASSERT_EQ(ms.size(), 1u);
  EXPECT_EQ(ms[0].message, WM_SYSCOMMAND);
  EXPECT_EQ(ms[0].wparam, SC_CLOSE) << "the close box goes through the close modes";

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ms = translate(quit);
  ASSERT_EQ(ms.size(), 1u);
  EXPECT_EQ(ms[0].message, WM_CLOSE);
  // The mark in lparam sets this close apart from the close box above, which arrives as a
  // WM_SYSCOMMAND instead.
  EXPECT_EQ(ms[0].lparam, kPlatCloseFromOutside) << "a signal ends the engine whatever the close mode";
}

TEST_F(SdlEvents, StateChangesOfTheWindowManagerAreReportedAfterTheFact) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = sdl_id;
  e.window.event = SDL_WINDOWEVENT_MINIMIZED;
  auto ms = translate(e);
  ASSERT_EQ(ms.size(), 2u);
  EXPECT_EQ(ms[0].message, WM_SYSCOMMAND);
  EXPECT_EQ(ms[0].wparam, SC_MINIMIZE);
  // The mark says that the window manager has already made the change, so the command is a report
  // and not a request.
  EXPECT_EQ(ms[0].lparam, kPlatStateAlreadyChanged);
  EXPECT_EQ(ms[1].message, WM_SIZE);
  EXPECT_EQ(ms[1].wparam, SIZE_MINIMIZED);
  e.window.event = SDL_WINDOWEVENT_RESTORED;
  ms = translate(e);
  ASSERT_EQ(ms.size(), 1u);
  EXPECT_EQ(ms[0].wparam, SC_RESTORE);
  // Both bits are expected because the event before this one minimised the window. The translation
  // remembers that state and clears it here, which is why the same event pushed again gives
  // nothing.
  EXPECT_EQ(ms[0].lparam, kPlatStateAlreadyChanged | kPlatWasMinimised);
  // A restore of a window that was neither minimised nor maximised is no command.
  EXPECT_TRUE(translate(e).empty());
  e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  e.window.data1 = 300;
  e.window.data2 = 200;
  ms = translate(e);
  // A new size is painted again whole.
  ASSERT_EQ(ms.size(), 3u);
  EXPECT_EQ(ms[0].message, WM_WINDOWPOSCHANGED);
  EXPECT_EQ(ms[1].message, WM_SIZE);
  // Width is in the low word and height in the high word: 300 x 200 gives 200 * 65536 + 300 =
  // 13107500.
  EXPECT_EQ(ms[1].lparam, (200 << 16) | 300);
  EXPECT_EQ(ms[2].message, WM_PAINT);
  // An uncovered window shows its picture again without the engine.
  e.window.event = SDL_WINDOWEVENT_EXPOSED;
  EXPECT_TRUE(translate(e).empty());
}

TEST_F(SdlEvents, DroppedFilesArriveAsOneDrop) {
  auto drop = [&](Uint32 type, const char* file) {
    SDL_Event e{};
    e.type = type;
    e.drop.windowID = sdl_id;
    // The file name of a drop event is freed with SDL_free by whoever takes the event, so it must
    // come from SDL's allocator and not be a literal.
    e.drop.file = file ? SDL_strdup(file) : nullptr;
    SDL_PushEvent(&e);
  };
  drain();
  drop(SDL_DROPBEGIN, nullptr);
  drop(SDL_DROPFILE, "/tmp/a.txt");
  drop(SDL_DROPFILE, "/tmp/\xE3\x83\x87.png");
  drop(SDL_DROPFILE, "/tmp/\xC3\xA9");
  drop(SDL_DROPCOMPLETE, nullptr);
  PlatMessage m;
  // The five events between begin and complete are gathered into one message whose wparam is the
  // handle for the list of names.
  ASSERT_TRUE(plat_peek_message(&m, true));
  EXPECT_EQ(m.message, WM_DROPFILES);
  EXPECT_EQ(m.window, id);
  auto names = plat_drop_query(m.wparam);
  // Names come back in CP932: デ turns into 0x83 0x66. The third file, é, has no CP932 form and is
  // left out of the list instead of arriving with a replaced character.
  EXPECT_EQ(names, (std::vector<std::string>{"/tmp/a.txt", "/tmp/\x83\x66.png"}));
  plat_drop_finish(m.wparam);
  // The handle is used up by plat_drop_finish; a query after that gives an empty list.
  EXPECT_TRUE(plat_drop_query(m.wparam).empty());
}

}  // namespace
