#include "sound/sound_thread.h"

#include <cstring>

#include "core/object_tree.h"

// Sound is not built yet. These stand in for the device, the thread and the
// tree: the device counts as made, so the game's sound setting stands; no
// thread runs and no sound node exists.
int snd_create_device() { return 1; }

int snd_create_root_tree() {
  std::strcpy(sound_folder, "S0");
  return 0;
}

int snd_start() { return 0; }
void snd_stop_thread() {}
void snd_release_device() {}
