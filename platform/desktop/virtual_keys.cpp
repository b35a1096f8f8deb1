/*
 * Turns SDL keys into virtual-key codes in two steps: keypad keys that depend on Num Lock and keys
 * that type a letter are settled first, and the rest fall through to a table by position. Shift,
 * Ctrl and Alt have a second lookup that tells left from right. The functions keep no state, so
 * the caller passes in the current Num Lock setting.
 */
#include "platform/desktop/virtual_keys.h"

#include <SDL.h>

namespace {

// Keys known by position. Keypad keys that follow Num Lock are handled
// before this table is consulted.
uint32_t by_position(int sc) {
  // The range tests rely on SDL numbering these keys consecutively, so the offset from the first
  // key carries over: SDL_SCANCODE_C gives 'A' + 2, which is 'C'.
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
  // SDL puts 0 after 9 while the character '0' comes before '1', so 0 has its own case in the
  // switch.
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return 0x70 + (sc - SDL_SCANCODE_F1);
  if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) return 0x7C + (sc - SDL_SCANCODE_F13);
  switch (sc) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_BACKSPACE: return 0x08;
    case SDL_SCANCODE_TAB: return 0x09;
    case SDL_SCANCODE_CLEAR: return 0x0C;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_RETURN2:
    case SDL_SCANCODE_KP_ENTER: return 0x0D;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT: return 0x10;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL: return 0x11;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT: return 0x12;
    case SDL_SCANCODE_PAUSE: return 0x13;
    case SDL_SCANCODE_CAPSLOCK: return 0x14;
    case SDL_SCANCODE_INTERNATIONAL2: return 0x15;  // kana
    case SDL_SCANCODE_INTERNATIONAL4: return 0x1C;  // convert
    case SDL_SCANCODE_INTERNATIONAL5: return 0x1D;  // no convert
    case SDL_SCANCODE_ESCAPE: return 0x1B;
    case SDL_SCANCODE_SPACE: return 0x20;
    case SDL_SCANCODE_PAGEUP: return 0x21;
    case SDL_SCANCODE_PAGEDOWN: return 0x22;
    case SDL_SCANCODE_END: return 0x23;
    case SDL_SCANCODE_HOME: return 0x24;
    case SDL_SCANCODE_LEFT: return 0x25;
    case SDL_SCANCODE_UP: return 0x26;
    case SDL_SCANCODE_RIGHT: return 0x27;
    case SDL_SCANCODE_DOWN: return 0x28;
    case SDL_SCANCODE_SELECT: return 0x29;
    case SDL_SCANCODE_EXECUTE: return 0x2B;
    case SDL_SCANCODE_PRINTSCREEN: return 0x2C;
    case SDL_SCANCODE_INSERT: return 0x2D;
    case SDL_SCANCODE_DELETE: return 0x2E;
    case SDL_SCANCODE_HELP: return 0x2F;
    case SDL_SCANCODE_LGUI: return 0x5B;
    case SDL_SCANCODE_RGUI: return 0x5C;
    case SDL_SCANCODE_APPLICATION: return 0x5D;
    case SDL_SCANCODE_SLEEP: return 0x5F;
    case SDL_SCANCODE_KP_MULTIPLY: return 0x6A;
    case SDL_SCANCODE_KP_PLUS: return 0x6B;
    case SDL_SCANCODE_KP_COMMA: return 0x6C;  // separator
    case SDL_SCANCODE_KP_MINUS: return 0x6D;
    case SDL_SCANCODE_KP_DIVIDE: return 0x6F;
    case SDL_SCANCODE_NUMLOCKCLEAR: return 0x90;
    case SDL_SCANCODE_SCROLLLOCK: return 0x91;
    case SDL_SCANCODE_SEMICOLON: return 0xBA;
    case SDL_SCANCODE_EQUALS: return 0xBB;
    case SDL_SCANCODE_COMMA: return 0xBC;
    case SDL_SCANCODE_MINUS: return 0xBD;
    case SDL_SCANCODE_PERIOD: return 0xBE;
    case SDL_SCANCODE_SLASH: return 0xBF;
    case SDL_SCANCODE_GRAVE: return 0xC0;
    case SDL_SCANCODE_LEFTBRACKET: return 0xDB;
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSHASH:
    case SDL_SCANCODE_INTERNATIONAL3: return 0xDC;  // yen
    case SDL_SCANCODE_RIGHTBRACKET: return 0xDD;
    case SDL_SCANCODE_APOSTROPHE: return 0xDE;
    case SDL_SCANCODE_NONUSBACKSLASH:
    case SDL_SCANCODE_INTERNATIONAL1: return 0xE2;  // the "ro" key
    default: return 0;
  }
}

}  // namespace

uint32_t plat_virtual_key(int sc, int keycode, bool num_lock) {
  // The keypad's digit and point keys follow Num Lock.
  if ((sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_0) || sc == SDL_SCANCODE_KP_PERIOD) {
    // Both tables are indexed by distance from SDL_SCANCODE_KP_1, so they run 1 to 9 with 0 last.
    // Keypad 7 is index 6: 0x67 with Num Lock on, 0x24 (Home) with it off.
    static const uint32_t digit[] = {0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x60};
    static const uint32_t cursor[] = {0x23, 0x28, 0x22, 0x25, 0x0C, 0x27, 0x24, 0x26, 0x21, 0x2D};
    // The point key must leave before the subtraction: its scancode follows KP_0, so its index
    // would be 10, past the end of both tables.
    if (sc == SDL_SCANCODE_KP_PERIOD) return num_lock ? 0x6E : 0x2E;
    int k = sc - SDL_SCANCODE_KP_1;
    return num_lock ? digit[k] : cursor[k];
  }
  // Letters follow the layout.
  if (keycode >= 'a' && keycode <= 'z') {
    uint32_t positional = by_position(sc);
    // Besides the letter positions, the punctuation positions (0xBA to 0xE2) may carry a letter.
    // On a French layout 'm' sits where a US keyboard has the semicolon, so 0xBA becomes 'M'.
    bool letter_key = (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) || (positional >= 0xBA && positional <= 0xE2);
    if (letter_key) return static_cast<uint32_t>('A' + (keycode - 'a'));
  }
  // Also reached by letter positions whose keycode lies outside 'a' to 'z', as on a Cyrillic
  // layout; they report the US letter of that position.
  return by_position(sc);
}

// Complements plat_virtual_key, which gives both sides one code: plat_keyboard_state marks 0x10
// and 0xA0 for a held left Shift.
uint32_t plat_sided_virtual_key(int sc) {
  switch (sc) {
    case SDL_SCANCODE_LSHIFT: return 0xA0;
    case SDL_SCANCODE_RSHIFT: return 0xA1;
    case SDL_SCANCODE_LCTRL: return 0xA2;
    case SDL_SCANCODE_RCTRL: return 0xA3;
    case SDL_SCANCODE_LALT: return 0xA4;
    case SDL_SCANCODE_RALT: return 0xA5;
    default: return 0;
  }
}
