#include "core/memory_file_cache.h"

#include <mutex>

#include "core/process_state.h"
#include "core/resource_lookup.h"
#include "core/resource_readers.h"

MemoryCacheGroup memory_file_cache[cache_group_count];

ResBuffer res_cache_remove(int32_t group, int32_t slot) {
  std::lock_guard<EngineLock> hold(engine_lock);
  if (group < 0 || group >= cache_group_count) return nullptr;
  MemoryCacheGroup& g = memory_file_cache[group];
  if (slot < 0 || slot >= g.count) return nullptr;
  ResBuffer data = std::move(g.entries[slot].data);
  for (int32_t s = slot; s + 1 < g.count; ++s) g.entries[s] = std::move(g.entries[s + 1]);
  g.entries[g.count - 1] = MemoryCacheEntry{};
  return data;
}

int res_cache_add(int32_t group, int32_t, const char* name, int lookup_class, int) {
  if (group < 0 || group >= cache_group_count) return 0;
  // The whole change, from the search to the new entry, under one hold, so
  // that a lookup on the sound thread never sees a group mid-shift.
  std::lock_guard<EngineLock> hold(engine_lock);
  MemoryCacheGroup& g = memory_file_cache[group];
  ResourceLocation loc;
  std::string resolved;
  int r = res_resolve_name(&loc, &resolved, name, lookup_class);
  if (r < 0) return -1;
  if (r == 1) return 0;

  // The group is searched for the name itself: a lookup serves a name held
  // in a lower group from there, and adding another copy to this group each
  // time would fill it with duplicates.
  for (int32_t s = 0; s < g.count; ++s) {
    if (!res_names_equal_nocase(g.entries[s].name.c_str(), resolved.c_str())) continue;
    int32_t size = g.entries[s].size, kind = g.entries[s].kind;
    ResBuffer data = res_cache_remove(group, s);
    MemoryCacheEntry& last = g.entries[g.count - 1];
    last.name = resolved;
    last.size = size;
    last.kind = kind;
    last.data = std::move(data);
    return 0;
  }

  if (res_read_location(&loc, resolved.c_str()) != 0) return -1;
  if (g.count >= cache_group_capacity) {
    res_cache_remove(group, 0);  // the oldest entry's data goes with it
    --g.count;
  }
  MemoryCacheEntry& e = g.entries[g.count];
  e.name = resolved;
  e.size = loc.size;
  e.kind = loc.kind;
  e.data = std::move(loc.data);
  ++g.count;
  return 0;
}

void res_cache_clear() {
  std::lock_guard<EngineLock> hold(engine_lock);
  for (MemoryCacheGroup& g : memory_file_cache) {
    for (MemoryCacheEntry& e : g.entries) e = MemoryCacheEntry{};
    g.count = 0;
  }
}
