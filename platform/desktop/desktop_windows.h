// What the desktop backend's window, presenter and display files share.
#pragma once
#include <SDL.h>

#include "platform/window.h"

// The SDL window of an engine window, or null.
SDL_Window* desktop_sdl_window(PlatWindowId id);
// SDL's flags for a window made from `desc`.
Uint32 desktop_window_flags(const PlatWindowDesc& desc);
// Where SDL must put the client area so that the outer frame's top-left
// corner lands on (outer_x, outer_y), with the decoration the window
// manager gives the window (all 0 before it is first shown).
void desktop_client_position(SDL_Window* window, int outer_x, int outer_y, int* x, int* y);
// Gives the window the program's icon.
void desktop_set_icon(SDL_Window* window);

// Shows the window's client picture again, whole (black before anything was
// drawn): what an uncovered or newly shown window needs.
void desktop_presenter_show(PlatWindowId id);
// Forgets the picture of a window that is destroyed.
void desktop_presenter_forget(PlatWindowId id);
