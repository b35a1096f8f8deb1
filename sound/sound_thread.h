// The sound thread, its request ring and the sound device's life.
//
// Every sound (music, effects, voices) is a node of the sound tree whose
// payload is a SoundChannel: the whole sound file in memory, one looping
// device buffer of one second and the play, fade and loop state. Only the
// sound thread touches the device and the channels' play state. Script
// commands append requests to a ring of 1,024 entries (at most 1,023
// pending); each cycle the thread runs them in order, then advances fades,
// play positions and loops and refills the buffers, all under engine_lock.
// When it meets a failure it shows a "DEBUG Message" box and ends the
// engine.
//
// The sound tree's root and current folder are sound_tree_root and
// sound_folder of the object tree; sound_enabled comes from the engine
// configuration.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/object_tree.h"
#include "platform/audio.h"

struct PlatAudioDevice;

// The PCM format a channel plays (tag 1 = PCM, extra size 0 once opened).
struct SoundWaveFormat {
  uint16_t tag = 0;
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint32_t average_bytes = 0;
  uint16_t block_align = 0;
  uint16_t bits = 0;
  uint16_t extra_size = 0;
};

struct SoundFree {
  void operator()(uint8_t* p) const;
};
using SoundBytes = std::unique_ptr<uint8_t[], SoundFree>;

// Channel states.
enum : uint8_t {
  snd_state_unloaded = 0,
  snd_state_loaded = 1,
  snd_state_fading = 2,  // fading towards the fade target
  snd_state_playing = 3,
  snd_state_fading_out = 4,  // fading out to stop
};

// Kinds of file a channel holds.
enum : uint8_t { snd_kind_none = 0, snd_kind_ogg = 1, snd_kind_wav = 2 };
// How the file was opened.
enum : uint8_t { snd_opened_pcm = 0, snd_opened_ogg = 1, snd_opened_converted = 2 };

struct SoundChannel {
  std::string name;  // resolved file name; empty = none; " " for the ROOT sound
  uint8_t kind = 0;
  uint8_t group_enable = 0;  // 1: this node's volume counts and its subtree may resume
  uint8_t opened_format = 0;
  std::atomic<uint8_t> state{0};  // also polled by the commands, without the lock
  uint8_t paused = 0;             // paused by a command
  uint32_t loop_count = 0;        // plays requested; 0 = endless
  int32_t loops_played = 0;
  int32_t loops_left = 0;  // plays the decoder still has to produce; 0 = endless
  int64_t bytes_played = 0;
  int64_t length = 0;  // ms
  int32_t start = 0;   // ms; negative: that much silence first
  int32_t loop_start = 0;
  uint32_t pause_stamp = 0;  // clock when paused; 0 = not paused
  int32_t loop_end = 0;
  int32_t tracker_loop_start = 0;  // loop points in force when the decoder last wrapped
  int32_t tracker_loop_end = 0;
  uint32_t pan = 0;
  uint32_t pitch = 0;
  int32_t volume = 0;
  int32_t fade_from = 0;
  int32_t fade_target = 0;
  int32_t level = 0;  // the volume last set outright or the previous fade target
  int32_t fade_time = 0;
  int32_t fade_rate = 0;  // volume change per 1,024 ms
  uint32_t fade_start = 0;
  uint32_t fade_done = 0;   // clock when the fade reached its target; 0 = not yet
  SoundBytes file_image;    // the whole file, or the converted PCM
  SoundBytes work_buffer;   // half the buffer size plus 4,096 bytes
  SoundBytes carry_buffer;  // 4,096 bytes
  uint32_t write_offset = 0;
  uint32_t last_play_cursor = 0;
  int64_t decode_position = 0;  // PCM bytes produced since the start; negative while silence is pending
  uint8_t next_half = 0;
  int64_t source_position = 0;  // Ogg: PCM sample of the decoder; WAV: byte offset into the PCM data
  int32_t carry_length = 0;
  int64_t pending_silence = 0;
  int64_t bytes_per_second = 0;
  PlatAudioBuffer buffer = 0;
  int64_t read_position = 0;  // of the Ogg reader in the file image
  int64_t image_size = 0;
  const uint8_t* pcm_data = nullptr;
  uint32_t pcm_size = 0;
  uint32_t buffer_size = 0;  // one second
  SoundWaveFormat format;
};

// One entry of the request ring.
struct SoundRequest {
  ObjectNode* node = nullptr;  // null: nothing to do
  uint8_t kind = 0;
  std::string name;  // for kind 1, carried whole
  int32_t value = 0;
  std::atomic<int32_t> done{0};  // 0 when posted, 1 when executed
};

constexpr int32_t kSoundRingSize = 1024;
// Request kinds.
enum : uint8_t {
  snd_request_load = 1,
  snd_request_play = 2,
  snd_request_pause = 3,
  snd_request_fade_out = 4,
  snd_request_volume = 5,
  snd_request_fade_target = 6,
  snd_request_loop_count = 7,
  snd_request_loop_end = 8,
  snd_request_start = 9,
  snd_request_loop_start = 10,
  snd_request_pan = 11,
  snd_request_pitch = 12,
  snd_request_barrier = 13,
  snd_request_unload = 14,
};

extern SoundRequest* sound_ring;  // kSoundRingSize entries
// Advanced only by the sound thread / only by posting code under engine_lock.
extern std::atomic<int32_t> sound_ring_read;
extern std::atomic<int32_t> sound_ring_write;
// Handlers by kind (index 0 unused): negative = error (the thread stops),
// 0 = not finished (tried again next cycle; the requests behind it wait),
// positive = done.
using SoundRequestHandler = int (*)(int32_t index);
extern SoundRequestHandler sound_request_ops[15];

extern PlatAudioDevice* direct_sound_device;    // null when sound is off
extern std::atomic<int8_t> sound_thread_state;  // -1 not started, 0 running, 1 finished
extern std::atomic<uint8_t> sound_tree_paused;  // 1 while the whole tree is held paused for inactivity

// The main window's active flag; the shell points it at its window state.
// Unset, the window counts as active.
extern bool (*snd_main_window_active)();

// Order key of the ROOT sound, by which its loader knows it.
constexpr int64_t kSoundRootKey = 999999999;

// Start-up: the sound tree's unnamed root (with a zero-filled channel that
// is never used) and the folder "S0" below it (a group with order key 1 and
// a default channel), which becomes the current folder. 0, or -1 after
// message 100010.
int snd_create_root_tree();
// Frees the whole sound tree, the deleted nodes kept for late requests and
// every channel's memory. Only once the sound thread has ended.
void snd_free_sound_tree();

// Start-up, when sound_enabled is set: opens the default device. 1, or 0
// when there is none.
int snd_create_device();
// Start-up, after the worker pool: the ring, the thread and (with sound
// enabled) the ROOT sound. -1 when the ROOT sound cannot be made, else 0.
int snd_start();
void snd_alloc_request_ring();
void snd_start_thread();
int snd_create_root();
// Sets quit_requested and waits until the sound thread has ended.
void snd_stop_thread();
// Exit clean-up, when sound_enabled: closes the device.
void snd_release_device();

// A default channel as the node's payload (volume, fade target and level
// 256, pan 256, group enable 1); null for a null node or after message
// 100010 (severity 1).
SoundChannel* obj_attach_sound(ObjectNode* node);
inline SoundChannel* snd_channel(const ObjectNode* node) {
  return node ? static_cast<SoundChannel*>(node->payload) : nullptr;
}

// Appends a request under engine_lock: its index, or -1 when the ring was
// full (message 110200, severity 0; the request counts as done).
int32_t snd_post_request(ObjectNode* node, uint8_t kind, int32_t value);
int32_t snd_post_request_name(ObjectNode* node, uint8_t kind, const std::string& name);
// Sleeps 1 ms at a time until the entry is done, the thread is not running,
// or quit is requested. An index of -1 returns at once.
void snd_wait_request(int32_t index);
// The same, until the channel's state is 0 (for an unload posted as `index`).
void snd_wait_state_zero(const SoundChannel* channel, int32_t index);

void snd_stop_buffer(SoundChannel* channel);

// The thread: snd_thread_loop's cycles with their sleeps, then
// snd_release_all.
void snd_thread_main();
// One cycle at clock `now` (without the sleep): 1 when the thread is to end
// (quit, or an error after its box), else 0.
int snd_thread_loop(uint32_t now);
// The requests from the read index up to the write index: 0, or a handler's
// negative code.
int snd_run_requests();
void snd_release_all();
// The text of the box for error code c.
std::string snd_error_text(int32_t code);
// Caption of that box.
extern const char kSoundErrorCaption[];

// Tree walks visit a node, then, when it is a group, its children, then its
// next sibling; the whole-tree walks start at the root's first child.
ObjectNode* snd_tree_first();
// Calls f on `first`, its subtree and the siblings after it, in walk order,
// until f gives a negative result, which is returned; else 0.
template <typename F>
int snd_walk(ObjectNode* first, F&& f) {
  for (ObjectNode* n = first; n; n = n->next_sibling) {
    int r = f(n);
    if (r >= 0 && n->group_flag) r = snd_walk(n->first_child, f);
    if (r < 0) return r;
  }
  return 0;
}

// Keeps a node the delete command took out of the tree until the tree is
// freed (requests still in the ring may name it). Under engine_lock.
void snd_keep_deleted(ObjectNode* node);
