#include "core/object_tree.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "core/messages.h"
#include "core/utilities.h"

ObjectNode* layer_tree_root = nullptr;
ObjectNode* task_tree_root = nullptr;
ObjectNode* sound_tree_root = nullptr;
ObjectNode* menu_tree_root = nullptr;
char layer_folder[object_folder_size] = "W0";
char task_folder[object_folder_size] = "";
char sound_folder[object_folder_size] = "S0";
char menu_folder[object_folder_size] = "M0";

// The children of one folder by the 31 bits of their name hash (leaves and
// groups alike; the group bit and the name are compared at the lookup), and
// the first child of each order key, where an insertion inside the order
// finds its place. The hash table chains entries of one array, so that
// adding a child allocates nothing beyond the array's growth; the key map is
// made at the first insertion that does not go to the end of the order, so
// that a folder filled in order never needs it.
struct ObjectChildIndex {
  struct Entry {
    uint32_t hash;
    int32_t next;  // next entry of the chain (or of the free list), -1 none
    ObjectNode* node;
  };
  std::vector<int32_t> buckets;  // first entry of each chain; a power of two
  std::vector<Entry> entries;
  int32_t free_entry = -1;
  size_t live = 0;
  bool keys_built = false;
  std::map<int64_t, ObjectNode*> first_of_key;
};

namespace {

constexpr uint32_t hash_bits = 0x7FFFFFFFu;

int32_t& bucket_of(ObjectChildIndex* index, uint32_t hash) {
  return index->buckets[(hash & hash_bits) & (index->buckets.size() - 1)];
}

// Adds a child to the hash chains, doubling the buckets when they are full.
// Throws std::bad_alloc when the arrays cannot grow.
void hash_add(ObjectChildIndex* index, ObjectNode* node) {
  if (index->live + 1 > index->buckets.size()) {
    std::vector<int32_t> grown(std::max<size_t>(64, 2 * index->buckets.size()), -1);
    index->buckets.swap(grown);
    for (size_t e = 0; e < index->entries.size(); ++e) {
      if (!index->entries[e].node) continue;
      int32_t& head = bucket_of(index, index->entries[e].hash);
      index->entries[e].next = head;
      head = static_cast<int32_t>(e);
    }
  }
  int32_t e = index->free_entry;
  uint32_t hash = node->name_hash & hash_bits;
  if (e >= 0) {
    index->free_entry = index->entries[e].next;
    index->entries[e] = {hash, -1, node};
  } else {
    index->entries.push_back({hash, -1, node});
    e = static_cast<int32_t>(index->entries.size() - 1);
  }
  int32_t& head = bucket_of(index, hash);
  index->entries[e].next = head;
  head = e;
  ++index->live;
}

void hash_remove(ObjectChildIndex* index, ObjectNode* node) {
  for (int32_t* link = &bucket_of(index, node->name_hash); *link >= 0; link = &index->entries[*link].next) {
    ObjectChildIndex::Entry& entry = index->entries[*link];
    if (entry.node != node) continue;
    int32_t e = *link;
    *link = entry.next;
    entry.node = nullptr;
    entry.next = index->free_entry;
    index->free_entry = e;
    --index->live;
    return;
  }
}

// The first child of each key, from the list (which is in key order).
void keys_build(ObjectNode* parent) {
  ObjectChildIndex* index = parent->child_index;
  for (ObjectNode* c = parent->first_child; c; c = c->next_sibling)
    if (!c->previous_sibling || c->previous_sibling->order_key != c->order_key)
      index->first_of_key.emplace_hint(index->first_of_key.end(), c->order_key, c);
  index->keys_built = true;
}

// The folder's index with its key map, made now when it is missing; null
// when the folder has no index (or no memory for the map).
ObjectChildIndex* keys_of(ObjectNode* parent) {
  ObjectChildIndex* index = parent->child_index;
  if (!index || index->keys_built) return index;
  try {
    keys_build(parent);
  } catch (const std::bad_alloc&) {
    index->first_of_key.clear();
    return nullptr;
  }
  return index;
}

// The node is linked already, behind every sibling of its key. Without
// memory for the index the folder drops it and its lookups walk the list.
void index_add(ObjectNode* parent, ObjectNode* node) {
  ObjectChildIndex* index = parent->child_index;
  if (!index) return;
  try {
    hash_add(index, node);
    ObjectNode* prev = node->previous_sibling;
    if (!index->keys_built || (prev && prev->order_key == node->order_key)) return;
    // The node is the first of its key, which no other child has.
    if (!node->next_sibling)
      index->first_of_key.emplace_hint(index->first_of_key.end(), node->order_key, node);
    else
      index->first_of_key.try_emplace(node->order_key, node);
  } catch (const std::bad_alloc&) {
    obj_drop_child_index(parent);
  }
}

// The node is still linked.
void index_remove(ObjectNode* parent, ObjectNode* node) {
  ObjectChildIndex* index = parent->child_index;
  if (!index) return;
  hash_remove(index, node);
  if (!index->keys_built) return;
  auto first = index->first_of_key.find(node->order_key);
  if (first == index->first_of_key.end() || first->second != node) return;
  ObjectNode* next = node->next_sibling;
  if (next && next->order_key == node->order_key)
    first->second = next;
  else
    index->first_of_key.erase(first);
}

// Builds a folder's index once it has grown to the threshold. Without
// memory for it the lookups keep walking the list; the folder tries again
// when its count has doubled, not at every insertion, since each try walks
// every child.
void index_build(ObjectNode* parent) {
  const int32_t count = parent->child_count;
  if (parent->child_index || count < obj_child_index_threshold) return;
  if (count != obj_child_index_threshold && (count & (count - 1)) != 0) return;
  try {
    parent->child_index = new ObjectChildIndex;
    for (ObjectNode* c = parent->first_child; c; c = c->next_sibling) hash_add(parent->child_index, c);
  } catch (const std::bad_alloc&) {
    obj_drop_child_index(parent);
  }
}

// The first child in the list whose name is these bytes and whose stored
// hash passes `wanted`.
template <typename Wanted>
ObjectNode* find_child(ObjectNode* parent, const char* name, size_t length, uint32_t hash, Wanted wanted) {
  auto same = [&](const ObjectNode* c) {
    return wanted(c->name_hash) && static_cast<size_t>(c->name_length) == length &&
           std::memcmp(c->name, name, length) == 0;
  };
  if (ObjectChildIndex* index = parent->child_index) {
    ObjectNode* found = nullptr;
    bool twins = false;
    for (int32_t e = bucket_of(index, hash); e >= 0 && !twins; e = index->entries[e].next) {
      const ObjectChildIndex::Entry& entry = index->entries[e];
      if (entry.hash != (hash & hash_bits) || !same(entry.node)) continue;
      twins = found != nullptr;
      found = entry.node;
    }
    // Every child is in the index, so a name it does not hold is absent; of
    // two children of one name the list decides which comes first.
    if (!twins) return found;
  }
  for (ObjectNode* c = parent->first_child; c; c = c->next_sibling)
    if (same(c)) return c;
  return nullptr;
}

// Position of the next '/' that is a character of its own (not the second
// byte of a double-byte character) at or after p; `end` when there is none.
const char* next_separator(const char* p, const char* end) {
  while (p < end) {
    size_t n = sjis_char_length(p, end);
    if (n == 1 && *p == '/') return p;
    p += n;
  }
  return end;
}

// Position just after the last separator of [p, end), or p when there is none.
const char* after_last_separator(const char* p, const char* end) {
  const char* start = p;
  while (p < end) {
    size_t n = sjis_char_length(p, end);
    if (n == 1 && *p == '/') start = p + 1;
    p += n;
  }
  return start;
}

// A component named in a message is at most object_component_limit bytes,
// cut on a character boundary.
std::string reported_component(const char* p, size_t length) {
  const char* end = p + length;
  const char* q = p;
  while (q < end) {
    size_t n = sjis_char_length(q, end);
    if (static_cast<size_t>(q + n - p) > object_component_limit) break;
    q += n;
  }
  return std::string(p, q);
}

void report_missing(const char* component, size_t length) {
  msg_raise_fmt(100230, 1, {reported_component(component, length)});
}

void refuse_path(const std::string& copy) { msg_raise_fmt(100242, 1, {copy}); }

}  // namespace

uint32_t obj_name_hash(const char* name, size_t length, uint8_t group) {
  uint32_t h = util_murmur2(name, length) & 0x7FFFFFFFu;
  return group == 1 ? h | 0x80000000u : h;
}

int32_t obj_normalize_path(char* out, size_t out_size, const char* path, const char* folder, uint8_t allow_spaces) {
  if (out == nullptr || out_size == 0) return -1;
  out[0] = '\0';
  if (path == nullptr) path = "";
  if (folder == nullptr) folder = "";
  const char* path_end = path + std::strlen(path);
  size_t folder_length = std::strlen(folder);

  bool quick = true;
  for (const char* p = path; p < path_end;) {
    size_t n = sjis_char_length(p, path_end);
    if (n == 1 && (*p == '.' || *p == ':' || *p == '/')) {
      quick = false;
      break;
    }
    p += n;
  }

  // The working copy: folder, '/', path; or what follows ":" or ":/".
  std::string copy;
  if (quick) {
    if (folder_length) {
      copy.assign(folder, folder_length);
      copy += '/';
    }
    copy.append(path, path_end);
  } else if (*path == ':') {
    const char* rest = path + 1;
    if (*rest == '/') ++rest;
    copy.assign(rest, path_end);
  } else {
    copy.assign(folder, folder_length);
    if (folder_length) copy += '/';
    copy.append(*path == '/' ? path + 1 : path, path_end);
  }

  // The path buffers hold object_path_limit bytes and a component reported
  // in a message object_component_limit; longer paths are refused instead
  // of overrunning them.
  size_t limit = out_size - 1 < object_path_limit ? out_size - 1 : object_path_limit;
  bool too_long = copy.size() > limit;
  const char* copy_end = copy.data() + copy.size();
  for (const char* p = copy.data(); !too_long;) {
    const char* s = next_separator(p, copy_end);
    if (static_cast<size_t>(s - p) > object_component_limit) too_long = true;
    if (s == copy_end) break;
    p = s + 1;
  }
  if (too_long) {
    refuse_path(copy);
    return -1;
  }

  if (quick) {
    std::memcpy(out, copy.data(), copy.size());
    out[copy.size()] = '\0';
    return 0;
  }
  if (copy.empty()) return 0;

  // Built as tokens, each a separator or a component, so that "../" can take
  // back whole components whatever bytes they hold.
  struct Token {
    bool separator;
    std::string_view text;
  };
  std::vector<Token> tokens;
  auto drop_trailing_separators = [&tokens] {
    while (!tokens.empty() && tokens.back().separator) tokens.pop_back();
  };
  for (const char* p = copy.data(); p < copy_end;) {
    if (*p == '/') {
      tokens.push_back({true, "/"});
      ++p;
      continue;
    }
    const char* q = p;
    bool space = false;
    while (q < copy_end) {
      size_t n = sjis_char_length(q, copy_end);
      if (n == 1 && *q == '/') break;
      if (n == 1 && *q == ' ') space = true;
      q += n;
    }
    if (space && !allow_spaces) {
      refuse_path(copy);
      return -1;
    }
    std::string_view component(p, static_cast<size_t>(q - p));
    bool slash = q < copy_end;
    p = slash ? q + 1 : q;
    if (slash && component == ".") continue;
    if (slash && component == "..") {
      // Removes the last component written, with the slashes in front of
      // it, and leaves one '/' behind what remains (nothing when nothing
      // remains).
      drop_trailing_separators();
      if (tokens.empty()) continue;
      tokens.pop_back();
      drop_trailing_separators();
      if (!tokens.empty()) tokens.push_back({true, "/"});
      continue;
    }
    tokens.push_back({false, component});
    if (slash) tokens.push_back({true, "/"});
  }

  int32_t result = 0;
  if (!tokens.empty() && tokens.back().separator) {
    tokens.pop_back();
    result = 1;
  }
  size_t length = 0;
  for (const Token& t : tokens) {
    std::memcpy(out + length, t.text.data(), t.text.size());
    length += t.text.size();
  }
  out[length] = '\0';
  return result;
}

ObjectNode* obj_find_group_child(ObjectNode* node, const char* name, size_t length) {
  if (node == nullptr || name == nullptr) return nullptr;
  uint32_t want = obj_name_hash(name, length, 1);
  return find_child(node, name, length, want, [want](uint32_t h) { return h == want; });
}

namespace {

// Walks the '/'-terminated components of [path, end) from `node` through its
// group children; gives the node that holds the last component and where
// that component starts, or null after message 100230.
ObjectNode* walk_folders(ObjectNode* node, const char* path, const char* end, const char** last) {
  const char* p = path;
  for (;;) {
    const char* s = next_separator(p, end);
    if (s == end) break;
    ObjectNode* child = obj_find_group_child(node, p, static_cast<size_t>(s - p));
    if (child == nullptr) {
      report_missing(p, static_cast<size_t>(s - p));
      return nullptr;
    }
    node = child;
    p = s + 1;
  }
  *last = p;
  return node;
}

}  // namespace

ObjectNode* obj_find_path(ObjectNode* start, const char* path, uint8_t mode) {
  if (start == nullptr || path == nullptr) return nullptr;
  const char* end = path + std::strlen(path);
  const char* p = nullptr;
  ObjectNode* node = walk_folders(start, path, end, &p);
  if (node == nullptr) return nullptr;
  size_t length = static_cast<size_t>(end - p);
  uint32_t h = obj_name_hash(p, length, 0);
  return find_child(node, p, length, h, [h, mode](uint32_t stored) {
    return mode == 0 ? stored == h : mode == 1 ? stored == (h | 0x80000000u) : (stored & hash_bits) == h;
  });
}

ObjectNode* obj_resolve_parent(const char* path, ObjectNode* start) {
  if (path == nullptr) return start;
  const char* last = nullptr;
  return walk_folders(start, path, path + std::strlen(path), &last);
}

ObjectNode* obj_new_node(const char* name, size_t length, int64_t order_key, uint8_t group) {
  ObjectNode* node = static_cast<ObjectNode*>(std::calloc(1, sizeof(ObjectNode)));
  char* copy = node && length < INT32_MAX ? static_cast<char*>(std::malloc(length + 1)) : nullptr;
  if (copy == nullptr) {
    std::free(node);
    msg_raise(100010, 1);
    return nullptr;
  }
  if (length) std::memcpy(copy, name, length);
  copy[length] = '\0';
  node->name = copy;
  node->name_length = static_cast<int32_t>(length);
  node->name_hash = obj_name_hash(copy, length, group);
  node->group_flag = group == 1 ? 1 : 0;
  node->order_key = order_key;
  return node;
}

void obj_drop_child_index(ObjectNode* node) {
  if (node == nullptr) return;
  delete node->child_index;
  node->child_index = nullptr;
}

void obj_free_node(ObjectNode* node) {
  if (node == nullptr) return;
  obj_drop_child_index(node);
  std::free(node->name);
  std::free(node);
}

ObjectNode* obj_create_node(ObjectNode* start, const char* path, int64_t order_key, uint8_t group) {
  if (path == nullptr) {
    msg_raise(900020, 1);
    return nullptr;
  }
  ObjectNode* parent = obj_resolve_parent(path, start);
  if (parent == nullptr) return nullptr;
  const char* end = path + std::strlen(path);
  const char* name = after_last_separator(path, end);
  ObjectNode* node = obj_new_node(name, static_cast<size_t>(end - name), order_key, group);
  if (node == nullptr) return nullptr;
  obj_insert_child(parent, node, order_key);
  return node;
}

void obj_insert_child(ObjectNode* parent, ObjectNode* node, int64_t order_key) {
  if (parent == nullptr || node == nullptr) return;
  node->parent = parent;
  node->order_key = order_key;
  ObjectNode* after = nullptr;  // the child the node goes behind
  ObjectNode* before = parent->first_child;
  if (parent->last_child && parent->last_child->order_key <= order_key) {
    // No child has a greater key: the scan would end behind the last one.
    after = parent->last_child;
    before = nullptr;
  } else if (ObjectChildIndex* index = keys_of(parent)) {
    // The first child of the next greater key is where the scan would stop.
    auto greater = index->first_of_key.upper_bound(order_key);
    before = greater == index->first_of_key.end() ? nullptr : greater->second;
    after = before ? before->previous_sibling : parent->last_child;
  } else {
    while (before && before->order_key <= order_key) {
      after = before;
      before = before->next_sibling;
    }
  }
  node->previous_sibling = after;
  node->next_sibling = before;
  if (after)
    after->next_sibling = node;
  else
    parent->first_child = node;
  if (before)
    before->previous_sibling = node;
  else
    parent->last_child = node;
  ++parent->child_count;
  index_add(parent, node);
  index_build(parent);
}

void obj_unlink_node(ObjectNode* node) {
  if (node == nullptr || node->parent == nullptr) return;
  ObjectNode* parent = node->parent;
  ObjectNode* prev = node->previous_sibling;
  ObjectNode* next = node->next_sibling;
  // A node keeps its links when it is taken out; taking it out a second
  // time must not touch the list it has already left.
  bool linked = (prev ? prev->next_sibling == node : parent->first_child == node) &&
                (next ? next->previous_sibling == node : parent->last_child == node);
  if (!linked) return;
  index_remove(parent, node);
  if (parent->child_count == 1) {
    parent->first_child = nullptr;
    parent->last_child = nullptr;
    obj_drop_child_index(parent);
  } else {
    if (parent->first_child == node) parent->first_child = next;
    if (parent->last_child == node) parent->last_child = prev;
    if (prev) prev->next_sibling = next;
    if (next) next->previous_sibling = prev;
  }
  --parent->child_count;
}

int32_t obj_set_order_key(ObjectNode* node, int64_t order_key) {
  if (node == nullptr || node->parent == nullptr) return 0;
  ObjectNode* parent = node->parent;
  obj_unlink_node(node);
  obj_insert_child(parent, node, order_key);
  return 1;
}

ObjectNode* obj_nth_child(ObjectNode* node, int64_t n) {
  if (node == nullptr) return nullptr;
  ObjectNode* c = node->first_child;
  for (int64_t k = 1; k < n && c; ++k) c = c->next_sibling;
  return c;
}
