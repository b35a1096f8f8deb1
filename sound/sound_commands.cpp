#include "sound/sound_commands.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/process_state.h"
#include "core/resource_lookup.h"
#include "script/command_args.h"
#include "script/engine_config.h"
#include "script/program_files.h"
#include "script/script_task.h"
#include "script/variables.h"
#include "sound/sound_thread.h"

namespace {

constexpr uint8_t kCodeSound = 76;
constexpr uint8_t kCodeSoundDelete = 77;
constexpr uint8_t kCodeSoundQuery = 78;
constexpr int32_t kMsgFileForFolder = 101292;
constexpr int32_t kMsgNotSound = 100030;
constexpr int kQueryResult = 23;

// Argument `id`'s value as a request value (kept within 32 bits).
int32_t request_value(int id) {
  const int p = args_present(id);
  const int64_t v = p ? command_args.value[p] : 0;
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

const char* text_argument(int id) {
  const int p = args_present(id);
  return p && command_args.text[p] ? command_args.text[p] : "";
}

// A sound object named by a command: its normalised path, whether the path
// names a folder, and the node (null when there is none).
struct NamedSound {
  char path[object_path_limit + 1] = {};
  bool folder = false;
  ObjectNode* node = nullptr;
};

// Normalises argument 0 and looks the node up: 0, or -1 after a message (a
// bad path or a missing folder component).
int find_named(NamedSound* out) {
  const int32_t r = obj_normalize_path(out->path, sizeof out->path, text_argument(0), sound_folder, 0);
  if (r < 0) return -1;
  out->folder = r == 1;
  std::lock_guard<EngineLock> g(engine_lock);
  if (sound_tree_root == nullptr) return 0;
  if (obj_resolve_parent(out->path, sound_tree_root) == nullptr) return -1;
  out->node = obj_find_path(sound_tree_root, out->path, out->folder ? 1 : 0);
  return 0;
}

// Makes the node a command names: a folder with order key 1, or a sound.
ObjectNode* create_named(const NamedSound& named) {
  std::lock_guard<EngineLock> g(engine_lock);
  ObjectNode* node = obj_create_node(sound_tree_root, named.path, 1, named.folder ? 1 : 0);
  if (node == nullptr) return nullptr;
  if (obj_attach_sound(node) == nullptr) {
    obj_unlink_node(node);
    obj_free_node(node);
    return nullptr;
  }
  return node;
}

// Loads argument 2's file into the channel: 0 when done or when the file
// does not exist, -1 after a message.
int load_file(ObjectNode* node, SoundChannel* c) {
  if (c->state.load() != snd_state_unloaded) snd_wait_state_zero(c, snd_post_request(node, snd_request_unload, 0));
  ResourceLocation loc;
  std::string resolved;
  const char* file = text_argument(2);
  const int r = res_resolve_name(&loc, &resolved, file, res_class_sound);
  if (r < 0) return -1;
  if (r == 1) return 1;
  const uint8_t kind = loc.kind == file_kind_wav ? snd_kind_wav : loc.kind == file_kind_ogg ? snd_kind_ogg : 0;
  if (kind == snd_kind_none) {
    msg_raise_at_fmt(kMsgNotSound, 1, {vm_command_name(kCodeSound), resolved});
    return -1;
  }
  {
    std::lock_guard<EngineLock> g(engine_lock);
    c->kind = kind;
  }
  snd_wait_request(snd_post_request_name(node, snd_request_load, resolved));
  return 0;
}

// One value a query writes: a number, or the file name.
struct QueryValue {
  bool text = false;
  int64_t number = 0;
  std::string name;
};

// Magnitude of sample `k` of the frame at the play cursor; -1 when there is
// no such sample.
int64_t level_at_cursor(const ObjectNode* node, const SoundChannel* c, int k) {
  const SoundWaveFormat& f = c->format;
  if (node->group_flag || c->buffer == 0 || f.channels < 1 || f.channels > 2 || (f.bits != 8 && f.bits != 16))
    return -1;
  if (k >= f.channels) return -1;
  uint8_t frame[4] = {};
  const uint32_t size = static_cast<uint32_t>(f.bits / 8 * f.channels);
  if (plat_audio_read_frame(c->buffer, frame, size) < size) return -1;
  if (f.bits == 16) {
    int16_t s;
    std::memcpy(&s, frame + 2 * k, 2);
    return std::abs(static_cast<int>(s));
  }
  return std::abs(static_cast<int>(frame[k]) - 128);
}

QueryValue query_value(const ObjectNode* node, const SoundChannel* c, int id) {
  QueryValue q;
  const uint8_t state = c->state.load();
  switch (id) {
    case 1: q.number = c->kind > 0 ? 1 : 0; break;
    case 2: q.number = c->group_enable; break;
    case 3: q.number = state >= snd_state_fading && state <= snd_state_fading_out ? 1 : 0; break;
    case 4: q.number = c->paused; break;
    case 5: q.number = c->volume; break;
    case 6: q.number = c->pan; break;
    case 7: q.number = c->pitch; break;
    case 8:
      q.text = true;
      q.name = c->name;
      break;
    case 9: q.number = c->kind; break;
    case 10: q.number = c->start; break;
    case 11: q.number = c->loop_start; break;
    case 12: q.number = c->loop_end; break;
    case 13: q.number = c->loop_count; break;
    case 14: q.number = c->loops_played; break;
    case 15: q.number = c->bytes_per_second ? c->bytes_played * 1000 / c->bytes_per_second : 0; break;
    case 16: q.number = c->length; break;
    case 17: q.number = c->format.channels; break;
    case 18: q.number = c->format.bits; break;
    case 19: q.number = c->format.rate; break;
    case 20: q.number = level_at_cursor(node, c, 0); break;
    case 21: q.number = level_at_cursor(node, c, 1); break;
    case 22: q.number = c->opened_format; break;
    default: break;
  }
  return q;
}

// The ids a query writes, in the order it writes them: the lowest of 1..7
// alone, else each of 9, 8, 10..22 that is present.
std::vector<int> query_ids() {
  for (int id = 1; id <= 7; ++id)
    if (args_present(id)) return {id};
  std::vector<int> ids;
  for (int id : {9, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22})
    if (args_present(id)) ids.push_back(id);
  return ids;
}

}  // namespace

int cmd_sound() {
  if (args_evaluate(kCodeSound) != 0) return -1;
  if (!sound_enabled) return 0;
  NamedSound named;
  if (find_named(&named) != 0) return -1;
  if (sound_tree_root == nullptr) return 0;
  const bool with_file = args_present(2) != 0;
  // A folder holds no file, whether it exists already or not.
  if (named.folder && with_file) {
    msg_raise_at_fmt(kMsgFileForFolder, 1, {vm_command_name(kCodeSound)});
    return -1;
  }
  ObjectNode* node = named.node;
  if (node == nullptr) {
    if (!named.folder && !with_file) return 0;
    node = create_named(named);
    if (node == nullptr) return -1;
  }
  SoundChannel* c = snd_channel(node);
  if (c == nullptr) return 0;

  if (with_file) {
    const int r = load_file(node, c);
    if (r != 0) return r < 0 ? -1 : 0;
  }
  if (args_present(1)) {
    std::lock_guard<EngineLock> g(engine_lock);
    c->group_enable = static_cast<uint8_t>(request_value(1));
    snd_post_request(node, snd_request_volume, c->volume);
  }
  if (args_present(6)) snd_post_request(node, snd_request_start, request_value(6));
  if (args_present(7)) snd_post_request(node, snd_request_loop_start, request_value(7));
  if (args_present(8)) snd_post_request(node, snd_request_loop_end, request_value(8));
  if (args_present(9)) {
    // Stored with the post, under the lock the position tracker reads it by.
    std::lock_guard<EngineLock> g(engine_lock);
    c->loop_count = static_cast<uint32_t>(request_value(9));
    snd_post_request(node, snd_request_loop_count, request_value(9));
  }
  if (args_present(11)) snd_post_request(node, snd_request_pan, request_value(11));
  if (args_present(12)) snd_post_request(node, snd_request_pitch, request_value(12));
  if (args_present(13)) snd_post_request(node, snd_request_barrier, request_value(13));
  if (args_present(10))
    snd_post_request(node, args_present(3) ? snd_request_fade_target : snd_request_volume, request_value(10));
  if (args_present(3)) {
    if (request_value(3) == 1)
      snd_wait_request(snd_post_request(node, snd_request_play, request_value(5)));
    else
      snd_post_request(node, snd_request_fade_out, request_value(5));
  }
  if (args_present(4)) snd_wait_request(snd_post_request(node, snd_request_pause, request_value(4) == 1 ? 1 : 0));
  return 0;
}

void snd_delete_object(ObjectNode* node) {
  snd_wait_state_zero(snd_channel(node), snd_post_request(node, snd_request_unload, 0));
  std::lock_guard<EngineLock> g(engine_lock);
  obj_unlink_node(node);
  // Out of the tree for good: a late request finds neither a parent nor a
  // name, and the node stays allocated until the tree is freed.
  std::free(node->name);
  node->name = nullptr;
  node->name_length = 0;
  node->parent = nullptr;
  node->previous_sibling = nullptr;
  node->next_sibling = nullptr;
  snd_keep_deleted(node);
}

void snd_delete_folder(ObjectNode* node) {
  for (ObjectNode* child = node->first_child; child;) {
    ObjectNode* next = child->next_sibling;
    if (child->group_flag)
      snd_delete_folder(child);
    else
      snd_delete_object(child);
    child = next;
  }
  snd_delete_object(node);
}

int cmd_sound_delete() {
  if (args_evaluate(kCodeSoundDelete) != 0) return -1;
  NamedSound named;
  if (find_named(&named) != 0) return -1;
  if (named.node == nullptr) return 0;
  if (named.folder)
    snd_delete_folder(named.node);
  else
    snd_delete_object(named.node);
  return 0;
}

int cmd_sound_query() {
  if (args_evaluate(kCodeSoundQuery) != 0) return -1;
  NamedSound named;
  if (find_named(&named) != 0) return -1;
  const int rp = args_present(kQueryResult);
  const int32_t var = rp ? command_args.var_number[rp] : 0;
  const int32_t element = rp ? static_cast<int32_t>(command_args.var_element[rp]) : 0;
  std::vector<QueryValue> values;
  {
    std::lock_guard<EngineLock> g(engine_lock);
    const SoundChannel* c = snd_channel(named.node);
    if (c != nullptr)
      for (int id : query_ids()) values.push_back(query_value(named.node, c, id));
  }
  if (named.node == nullptr || snd_channel(named.node) == nullptr) {
    if (rp) var_clear_element(var, element);
    return 0;
  }
  if (rp == 0) return 0;
  // Written after the lock is released: a setter may raise a message.
  for (const QueryValue& q : values) {
    if (q.text)
      var_set_string_bytes(var, element, q.name.data(), q.name.size());
    else
      var_set_int(var, element, q.number);
  }
  return 0;
}

void snd_bind_handlers() {
  qbn_bind_handler(kCodeSound, cmd_sound);
  qbn_bind_handler(kCodeSoundDelete, cmd_sound_delete);
  qbn_bind_handler(kCodeSoundQuery, cmd_sound_query);
}
