// What the sound fuzz targets share: one input is a whole sound file,
// opened as the sound thread opens it and then streamed for a few virtual
// seconds on the headless device (loops, a start inside the sound, a pause
// and a resume), so the reader, the converter, the decoder's seeks and the
// refills all run over it.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/messages.h"
#include "core/process_state.h"
#include "platform/clock.h"
#include "platform/headless/headless.h"
#include "script/engine_config.h"
#include "sound/sound_decoding.h"
#include "sound/sound_stream.h"
#include "sound/sound_thread.h"

namespace soundfuzz {

inline void init() {
  sound_enabled = 1;
  // The device's own state is made before the clean-up is registered, so it
  // is still there when the clean-up runs.
  snd_create_device();
  snd_release_device();
  std::atexit([] {
    snd_free_sound_tree();
    snd_release_device();
  });
}

// Runs cycles of 20 ms for `ms` ms; false once a cycle ended the thread.
inline bool run(uint32_t ms) {
  for (uint32_t t = 0; t < ms; t += 20) {
    plat_headless_advance(20);
    if (snd_thread_loop(plat_time_ms()) != 0) return false;
  }
  return true;
}

inline void stream(const uint8_t* data, size_t size, uint8_t kind) {
  msg_reset_run();
  snd_release_device();
  plat_headless_reset();
  if (snd_create_root_tree() != 0 || snd_create_device() != 1) std::abort();
  snd_alloc_request_ring();
  ObjectNode* node = obj_new_node("f", 1, 1, 0);
  if (node == nullptr || obj_attach_sound(node) == nullptr) std::abort();
  obj_insert_child(sound_tree_root->first_child, node, 1);
  SoundChannel* c = snd_channel(node);
  c->kind = kind;
  c->name = "f";
  c->file_image.reset(static_cast<uint8_t*>(std::malloc(size ? size : 1)));
  if (size) std::memcpy(c->file_image.get(), data, size);
  c->image_size = static_cast<int64_t>(size);
  if (snd_open_format(c) != 0) return;
  c->state = snd_state_loaded;
  // Two plays from a start inside the sound, looping over its middle.
  const int32_t third = static_cast<int32_t>(c->length / 3);
  snd_post_request(node, snd_request_start, third);
  snd_post_request(node, snd_request_loop_start, third / 2);
  snd_post_request(node, snd_request_loop_end, 2 * third);
  snd_post_request(node, snd_request_loop_count, 2);
  c->loop_count = 2;
  snd_post_request(node, snd_request_play, 0);
  if (!run(700)) return;
  snd_post_request(node, snd_request_pause, 1);
  if (!run(40)) return;
  snd_post_request(node, snd_request_pause, 0);
  run(700);
}

}  // namespace soundfuzz
