#include "platform/window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "platform/common/backend_hooks.h"
#include "platform/desktop/desktop_windows.h"
#include "platform/desktop/virtual_keys.h"
#include "platform/text_encoding.h"
#include "platform/trace.h"
#include "platform/window_messages.h"

namespace {

struct DesktopWindow {
  SDL_Window* window = nullptr;
  std::string class_name;
  bool shown_once = false;
  // The outer frame's place asked for at creation; the client area is put
  // below the decoration once the window manager has given it one.
  bool place_outer = false;
  int outer_x = 0, outer_y = 0;
  // What the host last reported, and how many state changes the engine
  // itself asked for (their reports are not commands of the user).
  bool minimized = false;
  bool maximized = false;
  int own_state_changes = 0;
  // The outer frame last asked for by plat_window_move.
  PlatRect requested{};
};

std::vector<DesktopWindow> windows;  // index = id - 1; main thread only
std::mutex queue_mutex;
std::deque<PlatMessage> queue;  // guarded by queue_mutex
bool quit_posted = false;
int quit_code = 0;
Uint32 wake_event = 0;
bool video_ready = false;

// Files of drops (main thread only): the one being received and those the
// engine has not finished.
std::map<uint64_t, std::vector<std::string>> drops;
uint64_t next_drop = 1;
uint64_t open_drop = 0;
PlatWindowId drop_window = 0;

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

int64_t point_lparam(int x, int y) {
  return static_cast<int64_t>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) | static_cast<uint16_t>(x));
}

struct Borders {
  int top = 0, left = 0, bottom = 0, right = 0;
};
Borders borders_of(SDL_Window* w) {
  Borders b;
  if (SDL_GetWindowBordersSize(w, &b.top, &b.left, &b.bottom, &b.right) != 0) b = Borders{};
  return b;
}

void push(const PlatMessage& m) {
  std::lock_guard<std::mutex> g(queue_mutex);
  queue.push_back(m);
}

// A minimise, maximise or restore the host reports: a command of the user
// unless the engine asked for it.
void state_changed(PlatWindowId id, uint32_t command, bool minimized, bool maximized) {
  DesktopWindow* w = find(id);
  // A state already reported (some window managers report a state again,
  // or a restore of a window that was neither minimised nor maximised
  // when it is mapped) is no command.
  if (!w || (w->minimized == minimized && w->maximized == maximized)) return;
  bool was_minimized = w->minimized;
  w->minimized = minimized;
  w->maximized = maximized;
  if (w->own_state_changes > 0) {
    --w->own_state_changes;
    return;
  }
  int64_t lp = kPlatStateAlreadyChanged | (was_minimized ? kPlatWasMinimised : 0);
  push(PlatMessage{id, WM_SYSCOMMAND, command, lp});
}

void translate(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      // A signal or the session asking the program to end.
      push(PlatMessage{0, WM_CLOSE, 0, kPlatCloseFromOutside});
      break;
    case SDL_WINDOWEVENT: {
      PlatWindowId id = id_of(e.window.windowID);
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: push(PlatMessage{id, WM_SYSCOMMAND, SC_CLOSE, 0}); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: push(PlatMessage{id, WM_ACTIVATE, WA_ACTIVE, 0}); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: push(PlatMessage{id, WM_ACTIVATE, WA_INACTIVE, 0}); break;
        case SDL_WINDOWEVENT_MOVED:
          push(PlatMessage{id, WM_MOVE, 0, point_lparam(e.window.data1, e.window.data2)});
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
          DesktopWindow* w = find(id);
          // A maximise whose size arrives before its state is reported first.
          if (w && !w->maximized && (SDL_GetWindowFlags(w->window) & SDL_WINDOW_MAXIMIZED))
            state_changed(id, SC_MAXIMIZE, false, true);
          uint64_t kind = w && w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
          push(PlatMessage{id, WM_WINDOWPOSCHANGED, 0, 0});
          push(PlatMessage{id, WM_SIZE, kind, point_lparam(e.window.data1, e.window.data2)});
          // A window whose size changed is painted again whole.
          push(PlatMessage{id, WM_PAINT, 0, 0});
          break;
        }
        case SDL_WINDOWEVENT_MINIMIZED:
          state_changed(id, SC_MINIMIZE, true, false);
          push(PlatMessage{id, WM_SIZE, SIZE_MINIMIZED, 0});
          break;
        case SDL_WINDOWEVENT_MAXIMIZED: state_changed(id, SC_MAXIMIZE, false, true); break;
        case SDL_WINDOWEVENT_RESTORED: state_changed(id, SC_RESTORE, false, false); break;
        // An uncovered window shows its kept picture again; the engine is
        // not asked to draw it.
        case SDL_WINDOWEVENT_EXPOSED: desktop_presenter_show(id); break;
        default: break;
      }
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const SDL_Keysym& k = e.key.keysym;
      uint32_t vk = plat_virtual_key(k.scancode, k.sym, (k.mod & KMOD_NUM) != 0);
      if (!vk) break;
      // Keys pressed with Alt held, Alt itself and F10 are system keys.
      bool system = (k.mod & KMOD_ALT) != 0 || vk == VK_MENU || vk == VK_F10;
      bool down = e.type == SDL_KEYDOWN;
      uint32_t message = system ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
      push(PlatMessage{id_of(e.key.windowID), message, vk, 0});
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
        case SDL_BUTTON_X1:
          msg = down ? WM_XBUTTONDOWN : WM_XBUTTONUP;
          wp = 1u << 16;
          break;
        case SDL_BUTTON_X2:
          msg = down ? WM_XBUTTONDOWN : WM_XBUTTONUP;
          wp = 2u << 16;
          break;
        default: break;
      }
      if (msg) push(PlatMessage{id_of(e.button.windowID), msg, wp, point_lparam(e.button.x, e.button.y)});
      break;
    }
    case SDL_MOUSEWHEEL: {
      int y = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      int16_t delta = static_cast<int16_t>(y * 120);
      push(PlatMessage{id_of(e.wheel.windowID), WM_MOUSEWHEEL,
                       static_cast<uint64_t>(static_cast<uint16_t>(delta)) << 16, 0});
      break;
    }
    case SDL_DROPBEGIN:
      open_drop = next_drop++;
      drops[open_drop];
      drop_window = id_of(e.drop.windowID);
      break;
    case SDL_DROPFILE:
      // Drivers that send no begin event still group a drop's files.
      if (open_drop == 0) {
        open_drop = next_drop++;
        drop_window = id_of(e.drop.windowID);
      }
      if (e.drop.file) {
        drops[open_drop].push_back(e.drop.file);
        SDL_free(e.drop.file);
      }
      break;
    case SDL_DROPCOMPLETE:
      if (open_drop != 0) {
        push(PlatMessage{drop_window ? drop_window : id_of(e.drop.windowID), WM_DROPFILES, open_drop, 0});
        open_drop = 0;
      }
      break;
    default: break;
  }
}

void pump_native() {
  if (!video_ready) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) translate(e);
}

// Asks the window manager to move the window with the pointer, as a press
// on its caption does.
void start_move(DesktopWindow* w) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(w->window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* d = info.info.x11.display;
  int x = 0, y = 0;
  SDL_GetGlobalMouseState(&x, &y);
  SDL_CaptureMouse(SDL_FALSE);
  XUngrabPointer(d, CurrentTime);
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = info.info.x11.window;
  ev.xclient.message_type = XInternAtom(d, "_NET_WM_MOVERESIZE", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = x;
  ev.xclient.data.l[1] = y;
  ev.xclient.data.l[2] = 8;  // move
  ev.xclient.data.l[3] = 1;  // with the first button
  ev.xclient.data.l[4] = 1;  // asked by an application
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  XFlush(d);
}

}  // namespace

bool plat_video_init() {
  if (video_ready) return true;
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // Closing the last window is the engine's decision, not SDL's.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // Pictures go to the window through the X server's own image calls, byte
  // for byte, not through a GL texture.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
  // Without a display SDL falls back to drivers whose windows nobody can
  // see or use: a game would run unseen for ever. Such a driver counts as
  // no video, unless it was asked for by name.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (driver && !(asked && *asked) && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return false;
  }
  wake_event = SDL_RegisterEvents(1);
  SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
  video_ready = true;
  return true;
}

void plat_video_quit() {
  if (!video_ready) return;
  for (size_t i = 0; i < windows.size(); ++i) plat_window_destroy(static_cast<PlatWindowId>(i + 1));
  SDL_Quit();
  video_ready = false;
}

Uint32 desktop_window_flags(const PlatWindowDesc& d) {
  Uint32 flags = d.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
  if (d.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (d.borderless) flags |= SDL_WINDOW_BORDERLESS;
  if (d.skip_taskbar) flags |= SDL_WINDOW_SKIP_TASKBAR;
  if (d.always_on_top) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  return flags;
}

void desktop_client_position(SDL_Window* window, int outer_x, int outer_y, int* x, int* y) {
  Borders b = borders_of(window);
  *x = outer_x + b.left;
  *y = outer_y + b.top;
}

SDL_Window* desktop_sdl_window(PlatWindowId id) {
  DesktopWindow* w = find(id);
  return w ? w->window : nullptr;
}

bool plat_window_register_class(const std::string&) { return true; }

PlatWindowId plat_window_create(const PlatWindowDesc& d) {
  if (!video_ready && !plat_video_init()) return 0;
  // Until the window manager has decorated the window, the outer frame's
  // place is the client's; the client moves below the decoration when the
  // window is first shown.
  int x = d.x == kPlatWindowCentred ? SDL_WINDOWPOS_CENTERED : d.x;
  int y = d.y == kPlatWindowCentred ? SDL_WINDOWPOS_CENTERED : d.y;
  std::string title = plat_sjis_to_utf8(d.title_sjis);
  SDL_Window* w = SDL_CreateWindow(title.c_str(), x, y, d.width, d.height, desktop_window_flags(d));
  if (!w) return 0;
  desktop_set_icon(w);
  DesktopWindow dw;
  dw.window = w;
  dw.class_name = d.class_name;
  dw.place_outer = d.x != kPlatWindowCentred && d.y != kPlatWindowCentred;
  dw.outer_x = d.x;
  dw.outer_y = d.y;
  windows.push_back(dw);
  return static_cast<PlatWindowId>(windows.size());
}

void plat_window_destroy(PlatWindowId id) {
  DesktopWindow* w = find(id);
  if (!w) return;
  desktop_presenter_forget(id);
  SDL_DestroyWindow(w->window);
  *w = DesktopWindow{};
}

bool plat_window_exists(PlatWindowId id) { return find(id) != nullptr; }

void plat_window_show(PlatWindowId id, int cmd) {
  DesktopWindow* w = find(id);
  if (!w) return;
  switch (cmd) {
    case SW_HIDE: SDL_HideWindow(w->window); break;
    // The reports of changes the engine asks for are not commands of the
    // user; only a change of the state is reported.
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
      if (!w->minimized) ++w->own_state_changes;
      SDL_MinimizeWindow(w->window);
      break;
    case SW_MAXIMIZE:
      if (!w->maximized) ++w->own_state_changes;
      SDL_MaximizeWindow(w->window);
      break;
    case SW_RESTORE:
      SDL_ShowWindow(w->window);
      if (w->minimized || w->maximized) ++w->own_state_changes;
      SDL_RestoreWindow(w->window);
      break;
    default: SDL_ShowWindow(w->window); break;
  }
  if (cmd != SW_HIDE && !w->shown_once) {
    w->shown_once = true;
    if (w->place_outer) {
      int x = 0, y = 0;
      desktop_client_position(w->window, w->outer_x, w->outer_y, &x, &y);
      if (x != w->outer_x || y != w->outer_y) SDL_SetWindowPosition(w->window, x, y);
    }
    // A new window shows its black background until a picture is presented.
    desktop_presenter_show(id);
    plat_trace("window shown");
  }
}

bool plat_window_is_minimized(PlatWindowId id) {
  DesktopWindow* w = find(id);
  return w && (SDL_GetWindowFlags(w->window) & SDL_WINDOW_MINIMIZED);
}

bool plat_window_is_maximized(PlatWindowId id) {
  DesktopWindow* w = find(id);
  return w && (SDL_GetWindowFlags(w->window) & SDL_WINDOW_MAXIMIZED);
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

bool plat_window_rect(PlatWindowId id, PlatRect* out) {
  DesktopWindow* w = find(id);
  if (!w) return false;
  int x = 0, y = 0, cw = 0, ch = 0;
  SDL_GetWindowPosition(w->window, &x, &y);
  SDL_GetWindowSize(w->window, &cw, &ch);
  Borders b = borders_of(w->window);
  *out = PlatRect{x - b.left, y - b.top, x + cw + b.right, y + ch + b.bottom};
  return true;
}

bool plat_window_client_origin(PlatWindowId id, int* x, int* y) {
  DesktopWindow* w = find(id);
  if (!w) return false;
  SDL_GetWindowPosition(w->window, x, y);
  return true;
}

void plat_window_move(PlatWindowId id, int x, int y, int width, int height, bool repaint) {
  DesktopWindow* w = find(id);
  if (!w) return;
  PlatRect target{x, y, x + width, y + height};
  PlatRect now{};
  plat_window_rect(id, &now);
  // A frame the engine asked for already, or that is already there, is not
  // asked for again: a window manager that keeps its own size would
  // otherwise be asked for ever.
  bool same_as_now =
      now.left == target.left && now.top == target.top && now.right == target.right && now.bottom == target.bottom;
  bool same_as_asked = w->requested.left == target.left && w->requested.top == target.top &&
                       w->requested.right == target.right && w->requested.bottom == target.bottom;
  if (same_as_now || same_as_asked) return;
  w->requested = target;
  Borders b = borders_of(w->window);
  int cw = width - b.left - b.right, ch = height - b.top - b.bottom;
  SDL_SetWindowPosition(w->window, x + b.left, y + b.top);
  if (cw > 0 && ch > 0) SDL_SetWindowSize(w->window, cw, ch);
  if (repaint) push(PlatMessage{id, WM_PAINT, 0, 0});
}

bool plat_window_frame_extra(PlatWindowId id, int* width, int* height) {
  DesktopWindow* w = find(id);
  if (!w) return false;
  Borders b = borders_of(w->window);
  *width = b.left + b.right;
  *height = b.top + b.bottom;
  return true;
}

void plat_window_set_size_limits(PlatWindowId id, int min_width, int min_height, int max_width, int max_height) {
  DesktopWindow* w = find(id);
  if (!w) return;
  Borders b = borders_of(w->window);
  int fw = b.left + b.right, fh = b.top + b.bottom;
  if (min_width > fw && min_height > fh) SDL_SetWindowMinimumSize(w->window, min_width - fw, min_height - fh);
  if (max_width > fw && max_height > fh) SDL_SetWindowMaximumSize(w->window, max_width - fw, max_height - fh);
}

int64_t plat_def_window_proc(const PlatMessage& m) {
  DesktopWindow* w = find(m.window);
  if (!w) return 0;
  switch (m.message) {
    case WM_SYSCOMMAND: {
      bool already = (m.lparam & kPlatStateAlreadyChanged) != 0;
      switch (m.wparam & 0xFFF0) {
        case SC_CLOSE: push(PlatMessage{m.window, WM_CLOSE, 0, 0}); break;
        case SC_MINIMIZE:
          if (!already) plat_window_show(m.window, SW_MINIMIZE);
          break;
        case SC_MAXIMIZE:
          if (!already) plat_window_show(m.window, SW_MAXIMIZE);
          break;
        case SC_RESTORE:
          if (!already) plat_window_show(m.window, SW_RESTORE);
          break;
        default: break;
      }
      break;
    }
    case WM_NCLBUTTONDOWN:
      if (m.wparam == HTCAPTION) start_move(w);
      break;
    default: break;
  }
  return 0;
}

void plat_window_undo_state(PlatWindowId id) {
  DesktopWindow* w = find(id);
  if (!w) return;
  if (w->minimized || w->maximized) ++w->own_state_changes;
  SDL_RestoreWindow(w->window);
}

std::vector<PlatDisplay> plat_displays() {
  std::vector<PlatDisplay> all;
  if (!video_ready && !plat_video_init()) return all;
  int n = SDL_GetNumVideoDisplays();
  for (int i = 0; i < n; ++i) {
    SDL_Rect r;
    if (SDL_GetDisplayBounds(i, &r) != 0) continue;
    const char* name = SDL_GetDisplayName(i);
    all.push_back(PlatDisplay{PlatRect{r.x, r.y, r.x + r.w, r.y + r.h}, name ? name : ""});
  }
  return all;
}

bool plat_work_area(PlatRect* out) {
  if (!video_ready && !plat_video_init()) return false;
  SDL_Rect r;
  if (SDL_GetDisplayUsableBounds(0, &r) != 0) return false;
  *out = PlatRect{r.x, r.y, r.x + r.w, r.y + r.h};
  return true;
}

bool plat_display_info(PlatDisplayInfo* out) {
  *out = PlatDisplayInfo{};
  if (!video_ready && !plat_video_init()) return false;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
  out->width = mode.w;
  out->height = mode.h;
  // SDL names 32-bit desktop pixels by their 24 colour bits.
  out->bits = SDL_BYTESPERPIXEL(mode.format) * 8;
  out->refresh = mode.refresh_rate;
  return true;
}

void plat_cursor_show(bool shown) {
  if (video_ready) SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

bool plat_cursor_position(int* x, int* y) {
  if (!video_ready) return false;
  SDL_GetGlobalMouseState(x, y);
  return true;
}

void plat_keyboard_state(uint8_t state[256]) {
  for (int i = 0; i < 256; ++i) state[i] = 0;
  if (!video_ready) return;
  int count = 0;
  const Uint8* keys = SDL_GetKeyboardState(&count);
  SDL_Keymod mod = SDL_GetModState();
  bool num_lock = (mod & KMOD_NUM) != 0;
  for (int sc = 0; sc < count; ++sc) {
    if (!keys[sc]) continue;
    SDL_Scancode code = static_cast<SDL_Scancode>(sc);
    if (uint32_t vk = plat_virtual_key(sc, SDL_GetKeyFromScancode(code), num_lock)) state[vk & 0xFF] |= 0x80;
    if (uint32_t sided = plat_sided_virtual_key(sc)) state[sided] |= 0x80;
  }
  Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
  if (buttons & SDL_BUTTON_LMASK) state[VK_LBUTTON] |= 0x80;
  if (buttons & SDL_BUTTON_RMASK) state[VK_RBUTTON] |= 0x80;
  if (buttons & SDL_BUTTON_MMASK) state[VK_MBUTTON] |= 0x80;
  if (buttons & SDL_BUTTON_X1MASK) state[VK_XBUTTON1] |= 0x80;
  if (buttons & SDL_BUTTON_X2MASK) state[VK_XBUTTON2] |= 0x80;
  if (mod & KMOD_CAPS) state[0x14] |= 1;
  if (mod & KMOD_NUM) state[0x90] |= 1;
  if (mod & KMOD_SCROLL) state[0x91] |= 1;
}

void plat_keyboard_forget() {
  if (video_ready) SDL_ResetKeyboard();
}

std::vector<std::string> plat_drop_query(uint64_t drop) {
  std::vector<std::string> names;
  auto it = drops.find(drop);
  if (it == drops.end()) return names;
  for (const std::string& host : it->second) {
    std::string sjis;
    if (plat_utf8_to_sjis_exact(host, &sjis)) names.push_back(std::move(sjis));
  }
  return names;
}

void plat_drop_finish(uint64_t drop) { drops.erase(drop); }

void plat_screen_saver_allow(bool allow) {
  if (!video_ready) return;
  if (allow)
    SDL_EnableScreenSaver();
  else
    SDL_DisableScreenSaver();
}

void plat_text_input_stop() {
  if (video_ready) SDL_StopTextInput();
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

// A second copy's request restores a minimised window and brings it forward;
// a window the game keeps hidden (or has not shown yet) is left hidden.
void plat_backend_raise_window(unsigned id) {
  DesktopWindow* w = find(id);
  if (!w || !(SDL_GetWindowFlags(w->window) & SDL_WINDOW_SHOWN)) return;
  if (SDL_GetWindowFlags(w->window) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(w->window);
  SDL_RaiseWindow(w->window);
}
