/*
 * Loads the dialogs module once and keeps its table. Concurrent first callers wait for the load,
 * and a failure is remembered as null, not retried.
 */
#include "platform/desktop/gtk_dialogs.h"

#include <dlfcn.h>

#include <mutex>

#include "platform/host_paths.h"

const GtkDialogs* gtk_dialogs() {
  static std::once_flag once;
  static const GtkDialogs* table = nullptr;
  std::call_once(once, [] {
    // Beside the program first; a build tree's test programs find it where
    // it was built.
    std::string program = plat_program_file();
    // "/opt/q/app" gives "/opt/q/libquolen_gtk.so".
    std::string beside = program.substr(0, program.rfind('/') + 1) + "libquolen_gtk.so";
    void* module = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
#ifdef QUOLEN_GTK_MODULE_BUILT
    if (module == nullptr) module = dlopen(QUOLEN_GTK_MODULE_BUILT, RTLD_NOW | RTLD_LOCAL);
#endif
    if (module == nullptr) return;
    using Entry = const GtkDialogs* (*)();
    // The module is never closed, because the table points into it.
    if (auto entry = reinterpret_cast<Entry>(dlsym(module, kGtkDialogsEntry))) table = entry();
  });
  return table;
}
