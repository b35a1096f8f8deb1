// Volumes along the sound tree, fades on the millisecond clock, pan and
// pitch.
//
// A folder's volume scales every sound below it. Volumes run from 0 to 256
// and become device attenuations by 4,000 x log10(v / 256) hundredths of a
// decibel; pan and pitch run from 0 to 512 with 256 as the centre or the
// file's own rate. A fade remembers where it started, its rate (volume per
// 1,024 ms) and its target. All of it runs on the sound thread under
// engine_lock.
#pragma once
#include <cstdint>

#include "sound/sound_thread.h"

// Device values of the laws (pure).
int32_t snd_volume_centibels(int32_t v);
int32_t snd_pan_centibels(int64_t p);
uint32_t snd_pitch_frequency(uint32_t rate, int64_t p);

// The node's own volume (0 when its group enable is not 1) scaled by each
// named ancestor's effective volume / 256.
int32_t snd_effective_volume(const ObjectNode* node);
// Sets the channel's device volume for volume v, when it has a buffer.
void snd_apply_volume(ObjectNode* node, int32_t v);
// Without a device nothing; a folder applies every node below it at its
// effective volume; a sound applies v scaled by its parent.
void snd_set_volume(ObjectNode* node, int32_t v);
void snd_apply_volume_tree(ObjectNode* folder);
void snd_apply_pan(SoundChannel* channel, int64_t p);
void snd_apply_pitch(SoundChannel* channel, int64_t p);
// Advances the fades of every channel in state 2 or 4.
void snd_update_fades();

// Request handlers of kinds 2, 4, 5, 6, 11 and 12.
int snd_req_play(int32_t index);
int snd_req_fade_out(int32_t index);
int snd_req_volume(int32_t index);
int snd_req_fade_target(int32_t index);
int snd_req_pan(int32_t index);
int snd_req_pitch(int32_t index);
