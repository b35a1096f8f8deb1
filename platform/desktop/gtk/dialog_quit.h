// Modal dialogs that give way when the program is asked to end.
//
// A signal (or the end of the session) reaches the program as SDL's quit
// event, which only the engine's message pump sees; while a modal GTK
// dialog runs, nothing pumps it. The watch looks for it every 100 ms and
// ends the dialog with the given response, leaving the quit event queued
// for the engine.
#pragma once
#include <gtk/gtk.h>

class DialogQuitWatch {
 public:
  DialogQuitWatch(GtkDialog* dialog, int response);
  ~DialogQuitWatch();
  DialogQuitWatch(const DialogQuitWatch&) = delete;
  DialogQuitWatch& operator=(const DialogQuitWatch&) = delete;

 private:
  static gboolean check(gpointer self);
  GtkDialog* dialog_;
  int response_;
  guint source_ = 0;
};
