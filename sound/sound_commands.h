// The sound commands of the scripts: make, load and control a sound object
// (slot 76), delete one or a whole folder (77), and read one of its values
// into a variable (78).
//
// They run on the thread of the frame tick and never touch the device: they
// post requests to the sound thread in a fixed order and wait for the load,
// the play and the pause, so a script sees a loaded or started sound when
// the command returns.
#pragma once

#include "core/object_tree.h"

int cmd_sound();
int cmd_sound_delete();
int cmd_sound_query();

// Stops and unlinks one sound object / a folder with everything below it,
// deepest first.
void snd_delete_object(ObjectNode* node);
void snd_delete_folder(ObjectNode* node);

// Binds the three commands into the command handler table.
void snd_bind_handlers();
