#include "platform/window.h"

#include <SDL.h>

#include <deque>
#include <mutex>
#include <vector>

#include "platform/common/backend_hooks.h"
#include "platform/text_encoding.h"
#include "platform/window_messages.h"

namespace {

struct DesktopWindow {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int tex_w = 0, tex_h = 0;
  std::string class_name;
};

std::vector<DesktopWindow> windows;  // index = id - 1; main thread only
std::mutex queue_mutex;
std::deque<PlatMessage> queue;  // guarded by queue_mutex
bool quit_posted = false;
int quit_code = 0;
Uint32 wake_event = 0;
bool video_ready = false;

DesktopWindow* find(PlatWindowId id) {
  if (id == 0 || id > windows.size() || !windows[id - 1].window) return nullptr;
  return &windows[id - 1];
}

PlatWindowId id_of(Uint32 sdl_id) {
  SDL_Window* w = SDL_GetWindowFromID(sdl_id);
  for (size_t i = 0; i < windows.size(); ++i)
    if (windows[i].window && windows[i].window == w) return static_cast<PlatWindowId>(i + 1);
  return 0;
}

PlatWindowId first_window() {
  for (size_t i = 0; i < windows.size(); ++i)
    if (windows[i].window) return static_cast<PlatWindowId>(i + 1);
  return 0;
}

int64_t point_lparam(int x, int y) {
  return static_cast<int64_t>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) | static_cast<uint16_t>(x));
}

// Windows virtual-key codes for the keys scripts commonly read.
uint32_t virtual_key(SDL_Scancode sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return 0x70 + (sc - SDL_SCANCODE_F1);
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return 0x61 + (sc - SDL_SCANCODE_KP_1);
  switch (sc) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_KP_0: return 0x60;
    case SDL_SCANCODE_BACKSPACE: return 0x08;
    case SDL_SCANCODE_TAB: return 0x09;
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return 0x0D;
    case SDL_SCANCODE_LSHIFT: case SDL_SCANCODE_RSHIFT: return 0x10;
    case SDL_SCANCODE_LCTRL: case SDL_SCANCODE_RCTRL: return 0x11;
    case SDL_SCANCODE_LALT: case SDL_SCANCODE_RALT: return 0x12;
    case SDL_SCANCODE_PAUSE: return 0x13;
    case SDL_SCANCODE_CAPSLOCK: return 0x14;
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
    case SDL_SCANCODE_INSERT: return 0x2D;
    case SDL_SCANCODE_DELETE: return 0x2E;
    default: return 0;
  }
}

void push(const PlatMessage& m) {
  std::lock_guard<std::mutex> g(queue_mutex);
  queue.push_back(m);
}

void translate(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      // A signal or the session asking the program to end: the same path as
      // the close box of the main window.
      push(PlatMessage{first_window(), WM_SYSCOMMAND, SC_CLOSE, 0});
      break;
    case SDL_WINDOWEVENT: {
      PlatWindowId id = id_of(e.window.windowID);
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: push(PlatMessage{id, WM_SYSCOMMAND, SC_CLOSE, 0}); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: push(PlatMessage{id, WM_ACTIVATE, WA_ACTIVE, 0}); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: push(PlatMessage{id, WM_ACTIVATE, WA_INACTIVE, 0}); break;
        case SDL_WINDOWEVENT_MOVED: push(PlatMessage{id, WM_MOVE, 0, point_lparam(e.window.data1, e.window.data2)}); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          push(PlatMessage{id, WM_SIZE, SIZE_RESTORED, point_lparam(e.window.data1, e.window.data2)});
          break;
        case SDL_WINDOWEVENT_MINIMIZED: push(PlatMessage{id, WM_SIZE, SIZE_MINIMIZED, 0}); break;
        case SDL_WINDOWEVENT_MAXIMIZED: push(PlatMessage{id, WM_SIZE, SIZE_MAXIMIZED, 0}); break;
        case SDL_WINDOWEVENT_EXPOSED: push(PlatMessage{id, WM_PAINT, 0, 0}); break;
        default: break;
      }
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      uint32_t vk = virtual_key(e.key.keysym.scancode);
      if (vk) push(PlatMessage{id_of(e.key.windowID), e.type == SDL_KEYDOWN ? WM_KEYDOWN : WM_KEYUP, vk, 0});
      break;
    }
    case SDL_MOUSEMOTION:
      push(PlatMessage{id_of(e.motion.windowID), WM_MOUSEMOVE, 0, point_lparam(e.motion.x, e.motion.y)});
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      uint32_t msg = 0;
      uint64_t wp = 0;
      switch (e.button.button) {
        case SDL_BUTTON_LEFT: msg = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
        case SDL_BUTTON_RIGHT: msg = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
        case SDL_BUTTON_MIDDLE: msg = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
        case SDL_BUTTON_X1: msg = down ? WM_XBUTTONDOWN : WM_XBUTTONUP; wp = 1u << 16; break;
        case SDL_BUTTON_X2: msg = down ? WM_XBUTTONDOWN : WM_XBUTTONUP; wp = 2u << 16; break;
        default: break;
      }
      if (msg) push(PlatMessage{id_of(e.button.windowID), msg, wp, point_lparam(e.button.x, e.button.y)});
      break;
    }
    case SDL_MOUSEWHEEL: {
      int16_t delta = static_cast<int16_t>(e.wheel.y * 120);
      push(PlatMessage{id_of(e.wheel.windowID), WM_MOUSEWHEEL, static_cast<uint64_t>(static_cast<uint16_t>(delta)) << 16, 0});
      break;
    }
    default: break;
  }
}

void pump_native() {
  if (!video_ready) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) translate(e);
}

}  // namespace

bool plat_video_init() {
  if (video_ready) return true;
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
  wake_event = SDL_RegisterEvents(1);
  video_ready = true;
  return true;
}

void plat_video_quit() {
  if (!video_ready) return;
  for (size_t i = 0; i < windows.size(); ++i) plat_window_destroy(static_cast<PlatWindowId>(i + 1));
  SDL_Quit();
  video_ready = false;
}

PlatWindowId plat_window_create(const PlatWindowDesc& d) {
  if (!video_ready && !plat_video_init()) return 0;
  Uint32 flags = d.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
  if (d.resizable) flags |= SDL_WINDOW_RESIZABLE;
  int x = d.x < 0 ? SDL_WINDOWPOS_CENTERED : d.x;
  int y = d.y < 0 ? SDL_WINDOWPOS_CENTERED : d.y;
  std::string title = plat_sjis_to_utf8(d.title_sjis);
  SDL_Window* w = SDL_CreateWindow(title.c_str(), x, y, d.width, d.height, flags);
  if (!w) return 0;
  DesktopWindow dw;
  dw.window = w;
  dw.class_name = d.class_name;
  dw.renderer = SDL_CreateRenderer(w, -1, 0);
  windows.push_back(dw);
  return static_cast<PlatWindowId>(windows.size());
}

void plat_window_destroy(PlatWindowId id) {
  DesktopWindow* w = find(id);
  if (!w) return;
  if (w->texture) SDL_DestroyTexture(w->texture);
  if (w->renderer) SDL_DestroyRenderer(w->renderer);
  SDL_DestroyWindow(w->window);
  *w = DesktopWindow{};
}

bool plat_window_exists(PlatWindowId id) { return find(id) != nullptr; }

void plat_window_show(PlatWindowId id, int cmd) {
  DesktopWindow* w = find(id);
  if (!w) return;
  switch (cmd) {
    case SW_HIDE: SDL_HideWindow(w->window); break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED: SDL_MinimizeWindow(w->window); break;
    case SW_MAXIMIZE: SDL_MaximizeWindow(w->window); break;
    case SW_RESTORE: SDL_ShowWindow(w->window); SDL_RestoreWindow(w->window); break;
    default: SDL_ShowWindow(w->window); break;
  }
}

bool plat_window_is_minimized(PlatWindowId id) {
  DesktopWindow* w = find(id);
  return w && (SDL_GetWindowFlags(w->window) & SDL_WINDOW_MINIMIZED);
}

bool plat_window_is_visible(PlatWindowId id) {
  DesktopWindow* w = find(id);
  return w && (SDL_GetWindowFlags(w->window) & SDL_WINDOW_SHOWN);
}

void plat_window_raise(PlatWindowId id) {
  if (DesktopWindow* w = find(id)) SDL_RaiseWindow(w->window);
}

void plat_window_set_title(PlatWindowId id, const std::string& title_sjis) {
  if (DesktopWindow* w = find(id)) SDL_SetWindowTitle(w->window, plat_sjis_to_utf8(title_sjis).c_str());
}

void plat_window_set_resizable(PlatWindowId id, bool resizable) {
  if (DesktopWindow* w = find(id)) SDL_SetWindowResizable(w->window, resizable ? SDL_TRUE : SDL_FALSE);
}

PlatWindowId plat_window_find(const std::string& class_name) {
  for (size_t i = 0; i < windows.size(); ++i)
    if (windows[i].window && windows[i].class_name == class_name) return static_cast<PlatWindowId>(i + 1);
  return 0;
}

void plat_window_redraw_all() {
  for (size_t i = 0; i < windows.size(); ++i)
    if (windows[i].window) push(PlatMessage{static_cast<PlatWindowId>(i + 1), WM_PAINT, 0, 0});
}

void plat_window_present(PlatWindowId id, const uint8_t* bgra, int width, int height, int stride) {
  DesktopWindow* w = find(id);
  if (!w || !w->renderer || !bgra || width <= 0 || height <= 0) return;
  if (!w->texture || w->tex_w != width || w->tex_h != height) {
    if (w->texture) SDL_DestroyTexture(w->texture);
    w->texture = SDL_CreateTexture(w->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    w->tex_w = width;
    w->tex_h = height;
    if (!w->texture) return;
  }
  SDL_UpdateTexture(w->texture, nullptr, bgra, stride);
  SDL_RenderClear(w->renderer);
  SDL_RenderCopy(w->renderer, w->texture, nullptr, nullptr);
  SDL_RenderPresent(w->renderer);
}

bool plat_peek_message(PlatMessage* out, bool remove) {
  pump_native();
  std::lock_guard<std::mutex> g(queue_mutex);
  if (!queue.empty()) {
    *out = queue.front();
    if (remove) queue.pop_front();
    return true;
  }
  if (quit_posted) {
    *out = PlatMessage{0, WM_QUIT, static_cast<uint64_t>(static_cast<int64_t>(quit_code)), 0};
    if (remove) quit_posted = false;
    return true;
  }
  return false;
}

bool plat_get_message(PlatMessage* out) {
  while (!plat_peek_message(out, true)) {
    if (video_ready) {
      SDL_Event e;
      if (SDL_WaitEventTimeout(&e, 10)) translate(e);
    } else {
      SDL_Delay(1);
    }
  }
  return out->message != WM_QUIT;
}

void plat_post_message(PlatWindowId id, uint32_t message, uint64_t wparam, int64_t lparam) {
  push(PlatMessage{id, message, wparam, lparam});
  if (video_ready) {
    // Wakes a main thread that waits in plat_get_message.
    SDL_Event e{};
    e.type = wake_event;
    SDL_PushEvent(&e);
  }
}

void plat_post_quit(int code) {
  std::lock_guard<std::mutex> g(queue_mutex);
  quit_posted = true;
  quit_code = code;
}

void plat_backend_raise_window(unsigned id) {
  DesktopWindow* w = find(id);
  if (!w) return;
  SDL_ShowWindow(w->window);
  if (SDL_GetWindowFlags(w->window) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(w->window);
  SDL_RaiseWindow(w->window);
}
