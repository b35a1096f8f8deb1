// The object trees: named nodes addressed by slash paths.
//
// Every named thing a script addresses (layers, script tasks, sounds, menu
// items) is an ObjectNode in one of four trees. Children stand in ascending
// order of a signed 64-bit key, equal keys in the order they were inserted.
// A path is '/'-separated and relative to the tree's current folder; a
// leading ':' starts at the root; "./" is dropped and "../" goes up one
// level; repeated slashes are kept (so "a//b" names an empty component).
//
// Trees are used on the thread that runs the frame tick; the sound tree is
// also walked by the sound thread under engine_lock. Nothing here locks.
#pragma once
#include <cstddef>
#include <cstdint>

struct ObjectChildIndex;  // a folder's children by name and key; see below

struct ObjectNode {
  ObjectNode* first_child;
  ObjectNode* last_child;
  ObjectNode* previous_sibling;
  ObjectNode* next_sibling;
  ObjectNode* parent;  // null only for a tree root
  char* name;          // own heap copy, NUL-terminated, Shift-JIS
  int32_t name_length;
  // Bits 0-30: MurmurHash2 of the name; bit 31: set for a group node.
  uint32_t name_hash;
  int32_t child_count;
  int64_t order_key;
  uint8_t group_flag;  // 1 for a group (folder) node
  void* payload;       // the record of the tree's kind, or null
  // The children by name hash and by order key, kept beside the list once a
  // folder holds obj_child_index_threshold children (the keys from the
  // first insertion that does not go to the end), so that neither a lookup
  // by name nor an insertion by key walks every sibling. Owned by the node;
  // null until then. The list alone keeps the children's order.
  ObjectChildIndex* child_index;
};

// Children a folder holds before its lookups and insertions go through an
// index.
constexpr int32_t obj_child_index_threshold = 32;

// Roots of the four trees (unnamed; made at start-up) and their current
// folders, against which paths are normalised.
extern ObjectNode* layer_tree_root;
extern ObjectNode* task_tree_root;
extern ObjectNode* sound_tree_root;
extern ObjectNode* menu_tree_root;
constexpr size_t object_folder_size = 256;
extern char layer_folder[object_folder_size];  // "W0"
extern char task_folder[object_folder_size];   // ""
extern char sound_folder[object_folder_size];  // "S0"
extern char menu_folder[object_folder_size];   // "M0"

// Limits of a path: the working copy (folder, '/', path) and any one
// component. Longer paths are refused.
constexpr size_t object_path_limit = 271;
constexpr size_t object_component_limit = 259;

// Stored hash of a name: MurmurHash2 masked to 31 bits, bit 31 for a group.
uint32_t obj_name_hash(const char* name, size_t length, uint8_t group);

// Normalises `path` against `folder` into `out` (at most
// object_path_limit bytes). 1 when the path ended in '/' (cut off: it names
// a group node), 0 otherwise, -1 after message 100242 (a space in a
// component while `allow_spaces` is 0, or a path over the limits).
int32_t obj_normalize_path(char* out, size_t out_size, const char* path, const char* folder, uint8_t allow_spaces);
// Finds the node a normalised path names below `start`. Mode 0 a leaf, 1 a
// group node, any other value either. A missing folder component raises
// message 100230.
ObjectNode* obj_find_path(ObjectNode* start, const char* path, uint8_t mode);
// The group child of `node` named by exactly these bytes.
ObjectNode* obj_find_group_child(ObjectNode* node, const char* name, size_t length);
// The node that is to hold the last component of `path` (the text after its
// last '/'); `start` for a path without '/'. Message 100230 and null when a
// folder component is missing.
ObjectNode* obj_resolve_parent(const char* path, ObjectNode* start);
// Creates the node for the last component of `path` under the node
// obj_resolve_parent gives, and inserts it by key. Null after a message
// (900020 no path, 100230 missing folder, 100010 out of memory).
ObjectNode* obj_create_node(ObjectNode* start, const char* path, int64_t order_key, uint8_t group);
// Inserts a node that is not linked anywhere: in front of the first child
// whose key is greater, so behind every child with an equal key.
void obj_insert_child(ObjectNode* parent, ObjectNode* node, int64_t order_key);
// Takes a node out of its parent's child list. The node keeps its own
// parent and sibling fields and is not freed.
void obj_unlink_node(ObjectNode* node);
// Moves a node among its siblings to the place of a new key (behind any
// sibling with an equal key). 1 done, 0 when the node or its parent is
// missing.
int32_t obj_set_order_key(ObjectNode* node, int64_t order_key);
// The n-th child counting from 1 (n of 1 or less: the first); null when
// there are fewer.
ObjectNode* obj_nth_child(ObjectNode* node, int64_t n);

// A new unlinked node, zero-filled, with its own copy of the name, its hash,
// key and group flag; null (after message 100010) when memory runs out. The
// users that build nodes themselves use it before obj_insert_child.
ObjectNode* obj_new_node(const char* name, size_t length, int64_t order_key, uint8_t group);
// Frees a node made by obj_new_node, its name and its child index (not its
// payload, not its children). The node must be unlinked.
void obj_free_node(ObjectNode* node);
// Frees a node's child index (a folder that becomes empty drops its own);
// for nodes that are not freed through obj_free_node, such as roots kept
// in a variable of their own.
void obj_drop_child_index(ObjectNode* node);
