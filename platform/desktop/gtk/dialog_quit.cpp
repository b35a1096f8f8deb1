/*
 * Polls SDL from a GTK timer and answers the dialog once a quit event waits.
 */
#include "platform/desktop/gtk/dialog_quit.h"

#include <SDL.h>

DialogQuitWatch::DialogQuitWatch(GtkDialog* dialog, int response) : dialog_(dialog), response_(response) {
  source_ = g_timeout_add(100, &DialogQuitWatch::check, this);
}

DialogQuitWatch::~DialogQuitWatch() {
  if (source_ != 0) g_source_remove(source_);
}

gboolean DialogQuitWatch::check(gpointer p) {
  auto* self = static_cast<DialogQuitWatch*>(p);
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return G_SOURCE_CONTINUE;
  SDL_PumpEvents();
  if (SDL_HasEvent(SDL_QUIT)) gtk_dialog_response(self->dialog_, self->response_);
  // The timer stays installed even after a response, so source_ is still valid in the destructor.
  return G_SOURCE_CONTINUE;
}
