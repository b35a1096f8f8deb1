// The window procedure: the engine's handling of window messages, shared by
// all four windows. It runs on the main thread; what it records for the
// scripts is read by the frame tick, which may run on the game-loop thread.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/window.h"

struct ObjectNode;
struct WindowObject;

// Set to 128 by every mouse move; taken by the input update.
extern std::atomic<uint8_t> mouse_moved;
// The wheel rotation of the last wheel message (120 a notch, forward > 0).
extern std::atomic<int16_t> wheel_delta;
// Window number + 1 of a press that starts dragging a shaped window, and the
// press position (client coordinates as the message carried them); carried
// out by the input update.
extern std::atomic<uint8_t> window_drag_request;
extern std::atomic<int64_t> window_drag_position;
// Window 0 was maximised through its system command; a restore from the
// maximised state is under way; the screen and drawing sizes saved at the
// maximise (screen width, height, draw width, height).
extern uint8_t maximised_by_engine;
extern uint8_t restore_pending;
extern int32_t saved_window_sizes[4];
// Set by the window command: the next size change re-centres the window
// around this outer size.
extern uint8_t centre_pending;
extern int32_t centre_width;
extern int32_t centre_height;
// Refuses the system screen saver while the game runs.
extern uint8_t suppress_screen_saver;
// The drag of a shaped window by its non-black pixels.
extern uint8_t shape_drag_enabled;
extern ObjectNode* shape_drag_layer;

// While the game-loop thread runs the frame ticks, the layers are its own:
// the window procedure leaves what would touch them to the next tick.
// Windows to draw again whole (bit i: window i), and a press to try the
// shape drag with (window number + 1 in bits 32..39, the press position in
// the low 32 bits; 0 none).
extern std::atomic<uint8_t> repaint_requests;
extern std::atomic<uint64_t> shape_press_request;
// Frame tick, before the input update: carries out what the window
// procedure left for it.
void wnd_take_deferred_requests();

// The class procedure of every engine window.
int64_t wnd_proc(const PlatMessage& m);

// The handlers, each for the window's record.
// System commands: 0 when handled (refused), 1 to let the host act.
int wnd_on_system_command(WindowObject* w, uint64_t command, int64_t lparam);
void wnd_on_pos_changed(WindowObject* w);
void wnd_on_size(WindowObject* w);
// Keeps a dragged frame (screen coordinates) at the game's aspect ratio.
void wnd_on_sizing(WindowObject* w, uint32_t edge, PlatRect* r);
// The smallest and largest frame the user may drag window 0 to.
void wnd_on_minmax(WindowObject* w, PlatMinMaxInfo* info);
void wnd_on_move(WindowObject* w);
void wnd_repaint(WindowObject* w);
void wnd_on_drop_files(uint64_t drop);
// Hands window 0's drag limits to the host (it asks for none by itself).
void wnd_update_size_limits(WindowObject* w);

// Callbacks over every top-level window of the desktop, used around full
// screen to keep other programs' window placements: here they leave other
// programs' windows alone and only go on. 1.
int wnd_save_placements_proc(PlatWindowId window, int64_t parameter);
int wnd_restore_placements_proc(PlatWindowId window, int64_t parameter);
