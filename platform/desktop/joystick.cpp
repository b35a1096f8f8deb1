/*
 * Reads joysticks through SDL into 16 slots, preferring the game controller interface where SDL
 * knows the device. A slot is filled when it is first read, with the first device no other slot
 * holds, so slot numbers follow the order of reading and not SDL's device order. One mutex guards
 * the slots and the lazy start of SDL; the public functions take it and the helpers rely on it
 * being held.
 */
#include "platform/joystick.h"

#include <SDL.h>

#include <mutex>

namespace {

constexpr int kCapacity = 16;

struct Stick {
  SDL_JoystickID instance = -1;
  SDL_GameController* controller = nullptr;
  SDL_Joystick* joystick = nullptr;
};

std::mutex sticks_mutex;
bool initialised = false;
bool available = false;
Stick sticks[kCapacity];

// The first attempt settles the result; a failed start is not tried again.
bool ensure_init() {
  if (!initialised) {
    initialised = true;
    available = SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) == 0;
  }
  return available;
}

// Closing a controller also closes the joystick inside it, so only one of the two is closed here.
void close_stick(Stick& s) {
  if (s.controller)
    SDL_GameControllerClose(s.controller);
  else if (s.joystick)
    SDL_JoystickClose(s.joystick);
  s = Stick{};
}

bool attached(const Stick& s) {
  if (s.controller) return SDL_GameControllerGetAttached(s.controller);
  return s.joystick && SDL_JoystickGetAttached(s.joystick);
}

// Opens device `device` into slot `index` unless another slot holds it.
bool open_device(int index, int device) {
  // Device indexes shift as sticks come and go; the instance id stays with one connection.
  SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device);
  for (const Stick& s : sticks)
    if (s.instance == id) return false;
  Stick& s = sticks[index];
  if (SDL_IsGameController(device)) {
    s.controller = SDL_GameControllerOpen(device);
    if (s.controller) s.joystick = SDL_GameControllerGetJoystick(s.controller);
  } else {
    s.joystick = SDL_JoystickOpen(device);
  }
  if (!s.joystick) {
    close_stick(s);
    return false;
  }
  s.instance = id;
  return true;
}

// Moves -32768..32767 to an unsigned range: 0 gives 32767, 32767 gives 65534, and -32768 would
// give -1 and is clamped to 0.
uint32_t axis_value(Sint16 v) {
  int32_t w = static_cast<int32_t>(v) + 32767;
  return static_cast<uint32_t>(w < 0 ? 0 : (w > 65535 ? 65535 : w));
}

}  // namespace

int plat_joystick_capacity() {
  std::lock_guard<std::mutex> g(sticks_mutex);
  return ensure_init() ? kCapacity : 0;
}

bool plat_joystick_read(int index, PlatJoystickState* out) {
  std::lock_guard<std::mutex> g(sticks_mutex);
  if (index < 0 || index >= kCapacity || !ensure_init()) return false;
  Stick& s = sticks[index];
  // An unplugged stick frees its slot, and the same call then looks for a replacement.
  if (s.joystick && !attached(s)) close_stick(s);
  if (!s.joystick) {
    // The first device that no slot holds yet fills this slot.
    SDL_JoystickUpdate();
    int n = SDL_NumJoysticks();
    for (int device = 0; device < n && !s.joystick; ++device) open_device(index, device);
    if (!s.joystick) return false;
  }
  PlatJoystickState st;
  if (s.controller) {
    st.x = axis_value(SDL_GameControllerGetAxis(s.controller, SDL_CONTROLLER_AXIS_LEFTX));
    st.y = axis_value(SDL_GameControllerGetAxis(s.controller, SDL_CONTROLLER_AXIS_LEFTY));
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX && b < 32; ++b)
      if (SDL_GameControllerGetButton(s.controller, static_cast<SDL_GameControllerButton>(b))) st.buttons |= 1u << b;
  } else {
    // A missing axis reads as centred, the value axis_value gives for 0.
    st.x = SDL_JoystickNumAxes(s.joystick) > 0 ? axis_value(SDL_JoystickGetAxis(s.joystick, 0)) : 0x7FFF;
    st.y = SDL_JoystickNumAxes(s.joystick) > 1 ? axis_value(SDL_JoystickGetAxis(s.joystick, 1)) : 0x7FFF;
    int buttons = SDL_JoystickNumButtons(s.joystick);
    for (int b = 0; b < buttons && b < 32; ++b)
      if (SDL_JoystickGetButton(s.joystick, b)) st.buttons |= 1u << b;
  }
  *out = st;
  return true;
}
