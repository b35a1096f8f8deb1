// SDL's keys as virtual-key codes: known pairs, the keypad with and without
// Num Lock, and every code the input scan reads reachable from some key.
#include "platform/desktop/virtual_keys.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <set>

namespace {

// The rows show which argument decides the code: a letter follows the keycode, so the Q position
// typing 'a' gives 'A', while the top-row digits follow the scancode, so position 1 typing '&'
// still gives '1'. SDLK_BACKSLASH appears twice with different results, 0xE2 and 0xDC, so there
// too the scancode has to settle it.
TEST(VirtualKeys, KnownPairs) {
  struct Pair {
    SDL_Scancode scancode;
    SDL_Keycode keycode;
    // Zero stands for a key with no virtual-key code, as the mute row expects.
    uint32_t vk;
  };
  const Pair pairs[] = {
      {SDL_SCANCODE_A, SDLK_a, 'A'},
      {SDL_SCANCODE_Q, SDLK_a, 'A'},  // AZERTY: the key that types 'a'
      {SDL_SCANCODE_Z, SDLK_y, 'Y'},  // QWERTZ
      {SDL_SCANCODE_SEMICOLON, SDLK_m, 'M'},
      {SDL_SCANCODE_1, SDLK_AMPERSAND, '1'},  // digits by position
      {SDL_SCANCODE_0, SDLK_0, '0'},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, 0x0D},
      {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0x0D},
      {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0x1B},
      {SDL_SCANCODE_SPACE, SDLK_SPACE, 0x20},
      {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0x08},
      {SDL_SCANCODE_TAB, SDLK_TAB, 0x09},
      {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, 0x10},
      {SDL_SCANCODE_RCTRL, SDLK_RCTRL, 0x11},
      {SDL_SCANCODE_RALT, SDLK_RALT, 0x12},
      {SDL_SCANCODE_PAUSE, SDLK_PAUSE, 0x13},
      {SDL_SCANCODE_LEFT, SDLK_LEFT, 0x25},
      {SDL_SCANCODE_DOWN, SDLK_DOWN, 0x28},
      {SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, 0x2C},
      {SDL_SCANCODE_DELETE, SDLK_DELETE, 0x2E},
      {SDL_SCANCODE_F1, SDLK_F1, 0x70},
      {SDL_SCANCODE_F10, SDLK_F10, 0x79},
      {SDL_SCANCODE_F24, SDLK_F24, 0x87},
      {SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY, 0x6A},
      {SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, 0x6F},
      {SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, 0x90},
      {SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, 0x91},
      {SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, 0xBA},
      {SDL_SCANCODE_EQUALS, SDLK_EQUALS, 0xBB},
      {SDL_SCANCODE_SLASH, SDLK_SLASH, 0xBF},
      {SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, 0xC0},
      {SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, 0xDB},
      {SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE, 0xDE},
      {SDL_SCANCODE_INTERNATIONAL1, SDLK_BACKSLASH, 0xE2},  // Japanese "ro"
      {SDL_SCANCODE_INTERNATIONAL3, SDLK_BACKSLASH, 0xDC},  // Japanese yen
      {SDL_SCANCODE_NONUSBACKSLASH, SDLK_LESS, 0xE2},
      {SDL_SCANCODE_INTERNATIONAL4, 0, 0x1C},
      {SDL_SCANCODE_INTERNATIONAL5, 0, 0x1D},
      {SDL_SCANCODE_MUTE, SDLK_MUTE, 0},
  };
  // Num Lock is passed as on throughout; the keypad rows here are only Enter, multiply and divide,
  // and the keys that change with it have their own test below.
  for (const Pair& p : pairs)
    EXPECT_EQ(plat_virtual_key(p.scancode, p.keycode, true), p.vk) << SDL_GetScancodeName(p.scancode);
  // The sided lookup tells left from right where the general one does not: left Shift is 0x10 in
  // the table above but 0xA0 here. A key without sides gives 0.
  EXPECT_EQ(plat_sided_virtual_key(SDL_SCANCODE_LSHIFT), 0xA0u);
  EXPECT_EQ(plat_sided_virtual_key(SDL_SCANCODE_RSHIFT), 0xA1u);
  EXPECT_EQ(plat_sided_virtual_key(SDL_SCANCODE_LCTRL), 0xA2u);
  EXPECT_EQ(plat_sided_virtual_key(SDL_SCANCODE_RALT), 0xA5u);
  EXPECT_EQ(plat_sided_virtual_key(SDL_SCANCODE_A), 0u);
}

TEST(VirtualKeys, KeypadFollowsNumLock) {
  struct Pair {
    SDL_Scancode scancode;
    // Keypad 1, for example, is 0x61 with Num Lock and 0x23 (End) without; plus is the control
    // row, 0x6B both ways.
    uint32_t with_num_lock, without;
  };
  for (Pair p :
       {Pair{SDL_SCANCODE_KP_1, 0x61, 0x23}, Pair{SDL_SCANCODE_KP_2, 0x62, 0x28}, Pair{SDL_SCANCODE_KP_5, 0x65, 0x0C},
        Pair{SDL_SCANCODE_KP_8, 0x68, 0x26}, Pair{SDL_SCANCODE_KP_9, 0x69, 0x21}, Pair{SDL_SCANCODE_KP_0, 0x60, 0x2D},
        Pair{SDL_SCANCODE_KP_PERIOD, 0x6E, 0x2E}, Pair{SDL_SCANCODE_KP_PLUS, 0x6B, 0x6B}}) {
    // Keycode 0 leaves only the scancode and the Num Lock state to decide the result.
    EXPECT_EQ(plat_virtual_key(p.scancode, 0, true), p.with_num_lock) << SDL_GetScancodeName(p.scancode);
    EXPECT_EQ(plat_virtual_key(p.scancode, 0, false), p.without) << SDL_GetScancodeName(p.scancode);
  }
}

TEST(VirtualKeys, EveryScannedCodeComesFromSomeKey) {
  // The codes the engine's input scan reads each frame.
  std::set<uint32_t> scanned = {8, 9, 13, 16, 17, 18, 19, 27, 144, 145, 226};
  // Both ends are included, so range(32, 40) adds nine codes.
  auto range = [&](uint32_t a, uint32_t b) {
    for (uint32_t c = a; c <= b; ++c) scanned.insert(c);
  };
  range(32, 40);
  range(44, 57);
  range(65, 90);
  range(96, 135);
  // These are 0xA0 to 0xA5, the left and right modifier codes, which is why the sweep below also
  // asks the sided lookup.
  range(160, 165);
  range(186, 192);
  range(219, 222);
  std::set<uint32_t> produced;
  for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
    // Both states are needed because one keypad key yields two codes. With keycode 0, the letters
    // 65 to 90 must also be reachable from the scancode alone.
    for (bool num_lock : {true, false}) produced.insert(plat_virtual_key(sc, 0, num_lock));
    produced.insert(plat_sided_virtual_key(sc));
  }
  // The check runs one way: produced codes outside the scan, such as 0 or keypad 5's 0x0C, are
  // ignored.
  for (uint32_t code : scanned) EXPECT_TRUE(produced.count(code)) << "no key gives " << code;
}

}  // namespace
