// The memory file cache: four groups (scripts name them 1 to 4) of at most
// 512 whole files that scripts keep in memory. Every lookup searches it
// first, group 0 to 3, oldest entry first. A full group drops its oldest
// entry for a new one; caching a name the group holds moves it to the newest
// place without reading it again.
//
// engine_lock guards it: every change holds the lock, and a lookup on any
// thread holds it from the search until the entry has been copied out.
#pragma once
#include <cstdint>
#include <string>

#include "core/resource_store.h"

constexpr int32_t cache_group_count = 4;
constexpr int32_t cache_group_capacity = 512;

struct MemoryCacheEntry {
  std::string name;  // resolved name (lower case, '\', with extension)
  int32_t size = 0;
  int32_t kind = 0;  // file kind code the lookup gave
  ResBuffer data;    // the file's bytes as the reader returned them
};

struct MemoryCacheGroup {
  int32_t count = 0;  // entries in use, oldest first
  MemoryCacheEntry entries[cache_group_capacity];
};

extern MemoryCacheGroup memory_file_cache[cache_group_count];

// Caches one file: group 0..3, count = the group's current count, lookup
// class 0 (image) or 1 (sound), full = 1 when the group holds 512 entries.
// 0 (also when the name is found nowhere: nothing cached, no message), -1
// when the lookup (a pack cannot be opened) or the read fails.
int res_cache_add(int32_t group, int32_t count, const char* name, int lookup_class, int full);
// Frees the entry's name and closes the gap; the count is left to the
// caller, and so is the entry's data, which is handed back.
ResBuffer res_cache_remove(int32_t group, int32_t slot);
// Empties every group (a fresh process's state).
void res_cache_clear();
