// Streaming a channel's sound into its one-second device buffer, half by
// half, as the playback passes from one half into the other; the position
// tracker that follows the play cursor through loops to the end; loading,
// unloading, pausing and resuming channels.
//
// Start, loop start, loop end and loop count are honoured both by the
// decoder, which runs up to a second ahead of the playback, and by the
// tracker. "Bytes for t ms" is t x bytes per second / 1,000. Everything here
// runs on the sound thread under engine_lock.
#pragma once
#include <cstdint>

#include "sound/sound_thread.h"

// The clock of the cycle being run.
extern uint32_t sound_cycle_time;

int64_t snd_bytes_for_ms(const SoundChannel* channel, int64_t ms);

// Reads the channel's file (or makes the ROOT sound's silent image) and
// opens it: -1010 when the channel already holds a file image, -1020 when
// the file cannot be found or read, else the result of snd_open_format.
int snd_load_file(SoundChannel* channel, ObjectNode* node);
// Fills the format and sizes, allocates the carry and work buffers and
// creates the device buffer: 0, -1060 / -1080 (one exists), -1070 / -1090
// (out of memory), -1120 (the device refused the buffer).
int snd_create_buffer(SoundChannel* channel, uint16_t channels, uint32_t rate, uint32_t average_bytes,
                      uint16_t block_align, uint16_t bits);
// Stops and releases the device buffer and frees the work and carry
// buffers; the file image stays.
void snd_release_buffer(SoundChannel* channel);
// snd_release_buffer, then frees the file image; start, loop start and the
// pause stamp become 0.
void snd_release_channel(SoundChannel* channel);

// Moves the decoder to t ms (negative: that much silence first).
int snd_seek(SoundChannel* channel, int32_t ms);
// Decodes the half at the write offset (with the carry, pending silence and
// loop wraps) and writes it.
int snd_refill(SoundChannel* channel);
int snd_write_half(SoundChannel* channel);
// Whole-tree steps of a cycle: refilling the half that has been played, and
// following the play cursors. 0, or an error code.
int snd_refill_due();
int snd_advance_positions();

// Pause (1) or resume (0) one node; the others do nothing.
int snd_pause_node(ObjectNode* node, int32_t value);
int snd_pause_channel(ObjectNode* node);
int snd_resume_channel(ObjectNode* node);
// The node's group enable ANDed with every named ancestor's.
bool snd_group_enabled(const ObjectNode* node);
// The node or a named ancestor is paused by a command.
bool snd_pause_inherited(const ObjectNode* node);
// snd_pause_node for `first`, its subtree and the siblings after it.
int snd_pause_tree(ObjectNode* first, int32_t value);

// Turns a channel down to volume 2 (scaled by its parents) and sets it to
// state 0: what the walks do once quit is requested.
void snd_turn_down(ObjectNode* node);

// The streaming part of a play request: loads the file again from state 0
// (nothing for a channel without a name: 1), seeks to the start, fills the
// first half and starts the buffer at silence. 0 when started, 1 when there
// was nothing to play, or an error code.
int snd_play_stream(ObjectNode* node);

// Request handlers of kinds 1, 3, 7, 8, 9, 10 and 14.
int snd_req_load(int32_t index);
int snd_req_pause(int32_t index);
int snd_req_loop_count(int32_t index);
int snd_req_loop_end(int32_t index);
int snd_req_start(int32_t index);
int snd_req_loop_start(int32_t index);
int snd_req_unload(int32_t index);
