// The sound device, the sound thread and the sound tree's root.
#pragma once

// Creates the sound device (start-up, when the game uses sound): 1, or 0
// when there is none (the start-up then turns sound off).
int snd_create_device();
// Makes the sound tree of a starting engine: its root, `sound_folder` "S0"
// and the group "S0" (order key 1). 0, or -1 after a message.
int snd_create_root_tree();
// Starts the request ring and the sound thread (after the worker pool): 0,
// or -1 when the root sound cannot be made.
int snd_start();
// Ends the sound thread and waits for it (exit clean-up, quit already set).
void snd_stop_thread();
// Releases the sound device (exit clean-up, after the thread has ended).
void snd_release_device();
