#include "sound/sound_thread.h"

#include <cstdio>
#include <cstdlib>
#include <future>
#include <new>
#include <thread>
#include <vector>

#include "core/messages.h"
#include "core/process_state.h"
#include "platform/clock.h"
#include "script/engine_config.h"
#include "script/script_task.h"
#include "sound/sound_stream.h"
#include "sound/sound_volume.h"

void SoundFree::operator()(uint8_t* p) const { std::free(p); }

SoundRequest* sound_ring = nullptr;
std::atomic<int32_t> sound_ring_read{0};
std::atomic<int32_t> sound_ring_write{0};
SoundRequestHandler sound_request_ops[15] = {};
PlatAudioDevice* direct_sound_device = nullptr;
std::atomic<int8_t> sound_thread_state{-1};
std::atomic<uint8_t> sound_tree_paused{0};
bool (*snd_main_window_active)() = nullptr;

const char kSoundErrorCaption[] = "DEBUG Message";

namespace {

constexpr int32_t kMsgNoMemory = 100010;
constexpr int32_t kMsgRingFull = 110200;

SoundRequest ring_storage[kSoundRingSize];
std::thread sound_thread;
// Kept by the thread's start until the thread has chosen its first sleep.
std::promise<void>* thread_ready = nullptr;
// Nodes taken out of the tree by the delete command: requests still in the
// ring may name them, so they live until the tree is freed.
std::vector<ObjectNode*> deleted_nodes;

void free_channel(ObjectNode* node) {
  SoundChannel* c = snd_channel(node);
  if (c == nullptr) return;
  snd_release_channel(c);
  delete c;
  node->payload = nullptr;
}

void free_subtree(ObjectNode* node) {
  for (ObjectNode* c = node->first_child; c;) {
    ObjectNode* next = c->next_sibling;
    free_subtree(c);
    c = next;
  }
  free_channel(node);
  obj_free_node(node);
}

// A node made and linked below `parent` with a default channel.
ObjectNode* new_sound_node(ObjectNode* parent, const char* name, int64_t key, uint8_t group) {
  ObjectNode* node = obj_new_node(name, std::char_traits<char>::length(name), key, group);
  if (node == nullptr) return nullptr;
  if (obj_attach_sound(node) == nullptr) {
    obj_free_node(node);
    return nullptr;
  }
  if (parent) obj_insert_child(parent, node, key);
  return node;
}

// The box of a failed cycle. Quit is set first, so that no command waits
// for a ring that nobody serves while the box is up; the box itself is shown
// by the main thread.
void report_error(int32_t code) {
  quit_requested = 1;
  msg_box_fmt(kSoundErrorCaption, snd_error_text(code).c_str(), {-static_cast<int64_t>(code)});
}

// Pauses or resumes the whole tree as the main window's activity and the
// background setting ask.
int apply_inactivity() {
  const bool active = snd_main_window_active == nullptr || snd_main_window_active();
  const bool inactive = inactive_pause.load() != 0;
  const bool held = sound_tree_paused.load() != 0;
  bool pause = false, resume = false;
  if (run_in_background.load() != 0) {
    pause = inactive && !held;
    resume = !inactive && held;
  } else {
    // Read as: (paused for inactivity or the window inactive) and not yet
    // held, so the tree is paused once rather than again every cycle.
    pause = (inactive || !active) && !held;
    resume = !inactive && active && held;
  }
  if (pause) {
    sound_tree_paused = 1;
    return snd_pause_tree(snd_tree_first(), 1);
  }
  if (resume) {
    sound_tree_paused = 0;
    return snd_pause_tree(snd_tree_first(), 0);
  }
  return 0;
}

int32_t post(ObjectNode* node, uint8_t kind, int32_t value, const std::string* name) {
  std::lock_guard<EngineLock> g(engine_lock);
  if (sound_ring == nullptr) return -1;
  const int32_t w = sound_ring_write.load();
  const int32_t next = (w + 1) % kSoundRingSize;
  if (next == sound_ring_read.load()) {
    msg_raise(kMsgRingFull, 0);
    return -1;
  }
  SoundRequest& e = sound_ring[w];
  e.node = node;
  e.kind = kind;
  e.value = value;
  if (name)
    e.name = *name;
  else
    e.name.clear();
  e.done = 0;
  sound_ring_write = next;
  return w;
}

bool wait_is_over() { return sound_thread_state.load() != 0 || quit_requested.load() != 0; }

}  // namespace

ObjectNode* snd_tree_first() { return sound_tree_root ? sound_tree_root->first_child : nullptr; }

void snd_keep_deleted(ObjectNode* node) { deleted_nodes.push_back(node); }

int snd_create_root_tree() {
  std::lock_guard<EngineLock> g(engine_lock);
  snd_free_sound_tree();
  ObjectNode* root = obj_new_node("", 0, 0, 0);
  if (root == nullptr) return -1;
  // The root's channel is never used: it stays zero-filled.
  root->payload = new (std::nothrow) SoundChannel;
  if (root->payload == nullptr) {
    obj_free_node(root);
    msg_raise(kMsgNoMemory, 1);
    return -1;
  }
  sound_tree_root = root;
  std::snprintf(sound_folder, sizeof sound_folder, "S0");
  return new_sound_node(root, "S0", 1, 1) ? 0 : -1;
}

void snd_free_sound_tree() {
  std::lock_guard<EngineLock> g(engine_lock);
  if (sound_tree_root) free_subtree(sound_tree_root);
  sound_tree_root = nullptr;
  for (ObjectNode* n : deleted_nodes) free_subtree(n);
  deleted_nodes.clear();
  sound_tree_paused = 0;
}

int snd_create_device() {
  // There is no cooperative level to set here: the device mixes every
  // buffer whatever window has the focus, as the engine's global buffers ask.
  direct_sound_device = plat_audio_open();
  return direct_sound_device ? 1 : 0;
}

void snd_release_device() {
  plat_audio_close(direct_sound_device);
  direct_sound_device = nullptr;
}

void snd_alloc_request_ring() {
  std::lock_guard<EngineLock> g(engine_lock);
  for (SoundRequest& e : ring_storage) {
    e.node = nullptr;
    e.kind = 0;
    e.name.clear();
    e.value = 0;
    e.done = 0;
  }
  sound_ring = ring_storage;
  sound_ring_read = 0;
  sound_ring_write = 0;
  SoundRequestHandler* ops = sound_request_ops;
  ops[snd_request_load] = snd_req_load;
  ops[snd_request_play] = snd_req_play;
  ops[snd_request_pause] = snd_req_pause;
  ops[snd_request_fade_out] = snd_req_fade_out;
  ops[snd_request_volume] = snd_req_volume;
  ops[snd_request_fade_target] = snd_req_fade_target;
  ops[snd_request_loop_count] = snd_req_loop_count;
  ops[snd_request_loop_end] = snd_req_loop_end;
  ops[snd_request_start] = snd_req_start;
  ops[snd_request_loop_start] = snd_req_loop_start;
  ops[snd_request_pan] = snd_req_pan;
  ops[snd_request_pitch] = snd_req_pitch;
  ops[snd_request_barrier] = [](int32_t) { return 1; };
  ops[snd_request_unload] = snd_req_unload;
}

void snd_start_thread() {
  if (sound_thread.joinable()) return;
  // Running from here on, so that a clean-up right after start-up waits for
  // the thread instead of finding it not yet started.
  sound_thread_state = 0;
  // The start returns once the thread runs in step with the clock and has
  // chosen its first sleep, so what start-up posts next cannot change that
  // sleep: runs on the headless clock are the same every time.
  std::promise<void> ready;
  std::future<void> chosen = ready.get_future();
  thread_ready = &ready;
  // No processor is pinned: the last-processor preference is only a hint.
  sound_thread = std::thread([] {
    plat_clock_pace_thread(true);
    snd_thread_main();
  });
  chosen.wait();
  thread_ready = nullptr;
}

void snd_stop_thread() {
  if (!sound_thread.joinable()) return;
  quit_requested = 1;
  while (sound_thread_state.load() != 1) plat_sleep_ms(1);
  sound_thread.join();
}

int snd_create_root() {
  ObjectNode* node = nullptr;
  {
    std::lock_guard<EngineLock> g(engine_lock);
    if (sound_tree_root == nullptr) return -1;
    node = new_sound_node(sound_tree_root, "ROOT", kSoundRootKey, 0);
    if (node == nullptr) return -1;
    SoundChannel* c = snd_channel(node);
    c->name.assign(1, ' ');
    c->kind = snd_kind_wav;
  }
  snd_post_request(node, snd_request_volume, 2);
  snd_post_request_name(node, snd_request_load, " ");
  snd_post_request(node, snd_request_play, 0);
  return 0;
}

int snd_start() {
  snd_alloc_request_ring();
  snd_start_thread();
  if (sound_enabled && snd_create_root() != 0) return -1;
  return 0;
}

SoundChannel* obj_attach_sound(ObjectNode* node) {
  if (node == nullptr) return nullptr;
  auto* c = new (std::nothrow) SoundChannel;
  if (c == nullptr) {
    msg_raise(kMsgNoMemory, 1);
    return nullptr;
  }
  c->volume = c->fade_target = c->level = 256;
  c->fade_from = 0;
  c->pan = 256;
  c->group_enable = 1;
  node->payload = c;
  return c;
}

int32_t snd_post_request(ObjectNode* node, uint8_t kind, int32_t value) { return post(node, kind, value, nullptr); }

int32_t snd_post_request_name(ObjectNode* node, uint8_t kind, const std::string& name) {
  return post(node, kind, 0, &name);
}

void snd_wait_request(int32_t index) {
  if (index < 0 || index >= kSoundRingSize || sound_ring == nullptr) return;
  while (sound_ring[index].done.load() == 0 && !wait_is_over()) plat_sleep_ms(1);
}

void snd_wait_state_zero(const SoundChannel* channel, int32_t index) {
  // A dropped unload changes nothing: there is nothing to wait for.
  if (channel == nullptr || index < 0) return;
  while (channel->state.load() != snd_state_unloaded && !wait_is_over()) plat_sleep_ms(1);
}

void snd_stop_buffer(SoundChannel* channel) {
  if (direct_sound_device && channel && channel->buffer) plat_audio_stop(channel->buffer);
}

void snd_thread_main() {
  {
    std::lock_guard<EngineLock> g(engine_lock);
    sound_thread_state = 0;
  }
  for (bool first = true;; first = false) {
    const uint32_t ms = sound_ring_read.load() == sound_ring_write.load() ? 20 : 3;
    if (first && thread_ready) thread_ready->set_value();
    plat_sleep_ms(ms);
    if (snd_thread_loop(plat_time_ms()) != 0) break;
  }
  snd_release_all();
  {
    std::lock_guard<EngineLock> g(engine_lock);
    sound_thread_state = 1;
  }
  plat_clock_pace_thread(false);
}

int snd_thread_loop(uint32_t now) {
  int error = 0;
  bool quit = false;
  {
    std::lock_guard<EngineLock> g(engine_lock);
    sound_cycle_time = now;
    if (sound_tree_root == nullptr) return quit_requested.load() != 0;
    // The inactivity pause can fail as a pause request can: its codes end
    // the thread the same way.
    error = apply_inactivity();
    if (error == 0) error = snd_run_requests();
    if (error == 0) {
      snd_update_fades();
      error = snd_advance_positions();
    }
    if (error == 0) error = snd_refill_due();
    quit = quit_requested.load() != 0;
  }
  if (error < 0) {
    report_error(error);
    return 1;
  }
  return quit ? 1 : 0;
}

int snd_run_requests() {
  if (sound_ring == nullptr) return 0;
  while (sound_ring_read.load() != sound_ring_write.load()) {
    const int32_t i = sound_ring_read.load();
    SoundRequest& e = sound_ring[i];
    int r = 1;
    if (e.node && e.kind >= 1 && e.kind <= 14 && sound_request_ops[e.kind]) r = sound_request_ops[e.kind](i);
    if (r <= 0) return r;
    e.done = 1;
    sound_ring_read = (i + 1) % kSoundRingSize;
  }
  return 0;
}

void snd_release_all() {
  // The thread never sleeps holding the lock: the pause before the channels
  // go comes first.
  plat_sleep_ms(20);
  std::lock_guard<EngineLock> g(engine_lock);
  snd_walk(snd_tree_first(), [](ObjectNode* n) {
    if (SoundChannel* c = snd_channel(n)) snd_release_channel(c);
    return 0;
  });
}

std::string snd_error_text(int32_t code) {
  // "エラー番号：%d\n\n"
  static const char kNumber[] = "\x83\x47\x83\x89\x81\x5b\x94\xd4\x8d\x86\x81\x46%d\n\n";
  static const struct {
    int32_t codes[6];
    const char* text;
  } table[] = {
      // "サウンドバッファがありませんでした。"
      {{-1, -310, -330, -410, -430, -1010},
       "\x83\x54\x83\x45\x83\x93\x83\x68\x83\x6f\x83\x62\x83\x74\x83\x40\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82"
       "\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42"},
      // "サウンド再生エラーです。"
      {{-110, -120, -440},
       "\x83\x54\x83\x45\x83\x93\x83\x68\x8d\xc4\x90\xb6\x83\x47\x83\x89\x81\x5b\x82\xc5\x82\xb7\x81\x42"},
      // "サウンド再生位置取得エラーです。"
      {{-320, -340, -420},
       "\x83\x54\x83\x45\x83\x93\x83\x68\x8d\xc4\x90\xb6\x88\xca\x92\x75\x8e\xe6\x93\xbe\x83\x47\x83\x89\x81\x5b\x82"
       "\xc5\x82\xb7\x81\x42"},
      // "ファイルが開けませんでした。"
      {{-1020},
       "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x8a\x4a\x82\xaf\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81"
       "\x42"},
      // "oggファイルとして正しく認識できませんでした。"
      {{-1030},
       "ogg\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc6\x82\xb5\x82\xc4\x90\xb3\x82\xb5\x82\xad\x94\x46\x8e\xaf\x82\xc5\x82"
       "\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42"},
      // "シークできないoggファイルでした。"
      {{-1040},
       "\x83\x56\x81\x5b\x83\x4e\x82\xc5\x82\xab\x82\xc8\x82\xa2ogg\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc5\x82\xb5\x82"
       "\xbd\x81\x42"},
      // "oggファイルの詳細を取得できませんでした。"
      {{-1050},
       "ogg\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcc\x8f\xda\x8d\xd7\x82\xf0\x8e\xe6\x93\xbe\x82\xc5\x82\xab\x82\xdc\x82"
       "\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42"},
      // "DirectSoundバッファエラーです。"
      {{-1060, -1080}, "DirectSound\x83\x6f\x83\x62\x83\x74\x83\x40\x83\x47\x83\x89\x81\x5b\x82\xc5\x82\xb7\x81\x42"},
      // "DirectSoundバッファが確保できませんでした。"
      {{-1070, -1090},
       "DirectSound\x83\x6f\x83\x62\x83\x74\x83\x40\x82\xaa\x8a\x6d\x95\xdb\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82"
       "\xc5\x82\xb5\x82\xbd\x81\x42"},
      // "DirectSoundバッファ作成エラーです。"
      {{-1120},
       "DirectSound\x83\x6f\x83\x62\x83\x74\x83\x40\x8d\xec\x90\xac\x83\x47\x83\x89\x81\x5b\x82\xc5\x82\xb7\x81\x42"},
      // "oggファイルを正しく開けませんでした。"
      {{-2010, -3010},
       "ogg\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x90\xb3\x82\xb5\x82\xad\x8a\x4a\x82\xaf\x82\xdc\x82\xb9\x82\xf1\x82"
       "\xc5\x82\xb5\x82\xbd\x81\x42"},
      // "oggファイルをシークできませんでした。"
      {{-2020, -3020},
       "ogg\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x83\x56\x81\x5b\x83\x4e\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82"
       "\xc5\x82\xb5\x82\xbd\x81\x42"},
      // "サウンドバッファに書き込みできませんでした。"
      {{-3030},
       "\x83\x54\x83\x45\x83\x93\x83\x68\x83\x6f\x83\x62\x83\x74\x83\x40\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdd\x82"
       "\xc5"
       "\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42"},
      // "サウンドバッファをロックできませんでした。"
      {{-3040},
       "\x83\x54\x83\x45\x83\x93\x83\x68\x83\x6f\x83\x62\x83\x74\x83\x40\x82\xf0\x83\x8d\x83\x62\x83\x4e\x82\xc5\x82"
       "\xab"
       "\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42"},
      // "サウンドバッファをアンロックできませんでした。"
      {{-3050},
       "\x83\x54\x83\x45\x83\x93\x83\x68\x83\x6f\x83\x62\x83\x74\x83\x40\x82\xf0\x83\x41\x83\x93\x83\x8d\x83\x62\x83"
       "\x4e"
       "\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42"},
      // "oggデコードエラーです。"
      {{-90001, -90002}, "ogg\x83\x66\x83\x52\x81\x5b\x83\x68\x83\x47\x83\x89\x81\x5b\x82\xc5\x82\xb7\x81\x42"},
  };
  // "複数曲連結OGGには対応していません。" (shown without the number)
  if (code == -1045)
    return "\x95\xa1\x90\x94\x8b\xc8\x98\x41\x8c\x8bOGG\x82\xc9\x82\xcd\x91\xce\x89\x9e\x82\xb5\x82\xc4\x82\xa2\x82\xdc"
           "\x82\xb9\x82\xf1\x81\x42";
  for (const auto& row : table)
    for (int32_t c : row.codes)
      if (c != 0 && c == code) return std::string(kNumber) + row.text;
  // "サウンド関係で内部エラーが発生しました。処理を停止します。\n\nこのエラーが発生した場合、
  // 宜しければエラー番号と一緒に\nシステム制作者までご報告いただけますと非常に助かります。"
  return std::string(kNumber) +
         "\x83\x54\x83\x45\x83\x93\x83\x68\x8a\xd6\x8c\x57\x82\xc5\x93\xe0\x95\x94\x83\x47\x83\x89\x81\x5b\x82\xaa\x94"
         "\xad\x90\xb6\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42\x8f\x88\x97\x9d\x82\xf0\x92\xe2\x8e\x7e\x82\xb5\x82\xdc"
         "\x82\xb7\x81\x42\n\n\x82\xb1\x82\xcc\x83\x47\x83\x89\x81\x5b\x82\xaa\x94\xad\x90\xb6\x82\xb5\x82\xbd\x8f\xea"
         "\x8d\x87\x81\x41\x8b\x58\x82\xb5\x82\xaf\x82\xea\x82\xce\x83\x47\x83\x89\x81\x5b\x94\xd4\x8d\x86\x82\xc6\x88"
         "\xea\x8f\x8f\x82\xc9\n\x83\x56\x83\x58\x83\x65\x83\x80\x90\xa7\x8d\xec\x8e\xd2\x82\xdc\x82\xc5\x82\xb2\x95"
         "\xf1"
         "\x8d\x90\x82\xa2\x82\xbd\x82\xbe\x82\xaf\x82\xdc\x82\xb7\x82\xc6\x94\xf1\x8f\xed\x82\xc9\x8f\x95\x82\xa9\x82"
         "\xe8\x82\xdc\x82\xb7\x81\x42";
}
