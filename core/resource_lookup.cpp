#include "core/resource_lookup.h"

#include <cstring>
#include <mutex>

#include "core/memory_file_cache.h"
#include "core/messages.h"
#include "core/pack_archive.h"
#include "core/process_state.h"
#include "core/resource_readers.h"
#include "core/utilities.h"
#include "platform/host_fs.h"

uint8_t disk_first_unpacked = 0;
uint8_t disk_first_packed = 0;
uint8_t image_extension_order[4] = {0, 0, 0, 0};
uint8_t sound_extension_order[2] = {0, 0};

namespace {

// Steps 1 to 3 of name resolution: '\' becomes '/', the path rules of object
// paths are applied against an empty folder (spaces allowed), A to Z are
// lower-cased and '/' becomes '\'. Repeated separators collapse here, unlike
// in object paths, so that a name written with a doubled separator still
// finds the pack member of its single-separator form.
std::string normalise_resource_name(const char* name) {
  std::string s(name);
  const char* end = s.data() + s.size();
  for (char* p = s.data(); p < end;) {
    size_t n = sjis_char_length(p, end);
    if (n == 1 && *p == '\\') *p = '/';
    p += n;
  }
  // A leading ':' makes the path absolute; against an empty folder that
  // only drops it.
  size_t start = (!s.empty() && s[0] == ':') ? 1 : 0;
  std::vector<std::string> parts;
  size_t i = start;
  while (i < s.size()) {
    size_t j = s.find('/', i);
    bool slash = j != std::string::npos;
    if (!slash) j = s.size();
    std::string comp = s.substr(i, j - i);
    i = slash ? j + 1 : j;
    if (comp.empty()) continue;
    if (slash && comp == ".") continue;
    if (slash && comp == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    // "." and ".." as the very last component stay as they are.
    parts.push_back(std::move(comp));
  }
  std::string out;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '\\';
    out += parts[k];
  }
  util_ascii_lower_sjis(out);
  return out;
}

bool has_class_extension(const std::string& name, int lookup_class) {
  static const char* const image_ext[] = {".bmp", ".png", ".jpg", ".gif"};
  static const char* const sound_ext[] = {".wav", ".ogg"};
  if (lookup_class == res_class_exact) return true;
  if (lookup_class == res_class_image) {
    for (const char* e : image_ext)
      if (util_ends_with_nocase(name.c_str(), e)) return true;
    return false;
  }
  for (const char* e : sound_ext)
    if (util_ends_with_nocase(name.c_str(), e)) return true;
  return false;
}

// The search of res_locate, optionally without the memory cache (when the
// caller has searched it already).
int locate(ResourceLocation* loc, const char* name, int want_kind, bool search_cache) {
  loc->source = res_source_none;
  loc->kind = 0;
  if (std::strlen(name) > res_name_limit) return 0;
  if (search_cache) {
    std::lock_guard<EngineLock> hold(engine_lock);
    if (res_find_cached(loc, name)) return res_source_cache;
  }
  if (res_find_handover(loc, name)) return res_source_handover;
  auto try_packs = [&]() { return pack_find_entry(loc, name); };
  auto try_disk = [&]() {
    if (!res_disk_file_exists(name)) return 0;
    loc->source = res_source_disk;
    if (want_kind) loc->kind = res_kind_from_extension(name);
    return static_cast<int>(res_source_disk);
  };
  bool packs_first = res_packs_first();
  int r = packs_first ? try_packs() : try_disk();
  if (r != 0) return r;
  return packs_first ? try_disk() : try_packs();
}

}  // namespace

bool res_packs_first() {
  return single_container == 1 || (project_packed == 0 && disk_first_unpacked == 0) ||
         (project_packed == 1 && disk_first_packed == 0);
}

int res_find_cached(ResourceLocation* loc, const char* name) {
  for (int32_t g = 0; g < cache_group_count; ++g) {
    const MemoryCacheGroup& group = memory_file_cache[g];
    for (int32_t s = 0; s < group.count; ++s) {
      if (!res_names_equal_nocase(group.entries[s].name.c_str(), name)) continue;
      loc->source = res_source_cache;
      loc->cache_group = g;
      loc->cache_slot = s;
      loc->kind = static_cast<uint8_t>(group.entries[s].kind);
      return res_source_cache;
    }
  }
  return 0;
}

int res_find_handover(ResourceLocation* loc, const char* name) {
  for (size_t i = 0; i < handover_list.size(); ++i) {
    if (!res_names_equal_nocase(handover_list[i].name.c_str(), name)) continue;
    loc->source = res_source_handover;
    loc->handover_index = static_cast<int32_t>(i);
    return res_source_handover;
  }
  return 0;
}

int res_disk_file_exists(const char* path) { return plat_fs_kind(path) == plat_fs_file ? 1 : 0; }

uint8_t res_kind_from_extension(const char* name) {
  static const struct {
    const char* ext;
    uint8_t kind;
  } table[] = {{".bmp", file_kind_bmp}, {".png", file_kind_png}, {".jpg", file_kind_jpg}, {".gif", file_kind_gif},
               {".psd", file_kind_psd}, {".qcg", file_kind_qcg}, {".wav", file_kind_wav}, {".ogg", file_kind_ogg}};
  for (const auto& e : table)
    if (util_ends_with_nocase(name, e.ext)) return e.kind;
  return file_kind_other;
}

int res_locate(ResourceLocation* loc, const char* name, int want_kind) { return locate(loc, name, want_kind, true); }

namespace {

// Name resolution: `try_name` (a resolved candidate) gives > 0 when a source
// holds it, 0 when none does and < 0 when the search failed; the walk stops
// at the first candidate that is found or fails. 0 found, 1 absent, -1 a bad
// class, or the failed search's own negative result.
template <typename TryName>
int resolve_candidates(ResourceLocation* loc, std::string* out_name, const char* name, int lookup_class,
                       TryName try_name) {
  if (lookup_class != res_class_image && lookup_class != res_class_sound && lookup_class != res_class_exact) return -1;
  loc->source = res_source_none;
  loc->kind = 0;
  // Longer names do not fit the lookup's buffers: they count as absent.
  if (std::strlen(name) > res_name_limit) {
    *out_name = name;
    return 1;
  }
  auto attempt = [&](const std::string& candidate) {
    int r = try_name(candidate.c_str());
    return r < 0 ? r : (r > 0 ? 0 : 1);
  };
  std::string resolved = normalise_resource_name(name);
  if (has_class_extension(resolved, lookup_class)) {
    *out_name = resolved;
    return attempt(resolved);
  }
  // Extension by code (1..n); a class has as many order positions as codes.
  static const char* const image_ext[] = {nullptr, ".png", ".bmp", ".jpg", ".gif"};
  static const char* const sound_ext[] = {nullptr, ".ogg", ".wav"};
  bool image = lookup_class == res_class_image;
  const uint8_t* order = image ? image_extension_order : sound_extension_order;
  const char* const* ext = image ? image_ext : sound_ext;
  int positions = image ? 4 : 2;
  for (int i = 0; i < positions; ++i) {
    uint8_t code = order[i];
    if (code < 1 || code > positions) continue;
    std::string candidate = resolved + ext[code];
    *out_name = candidate;
    if (candidate.size() > res_name_limit) continue;
    int r = attempt(candidate);
    if (r != 1) return r;
  }
  return 1;
}

}  // namespace

int res_resolve_name(ResourceLocation* loc, std::string* out_name, const char* name, int lookup_class) {
  int r = resolve_candidates(loc, out_name, name, lookup_class,
                             [loc](const char* candidate) { return res_locate(loc, candidate, 1); });
  return r < 0 ? -1 : r;
}

int res_fetch_resolved(ResourceLocation* loc, std::string* out_name, const char* name, int lookup_class) {
  loc->data.reset();
  loc->size = 0;
  // Each candidate is fetched whole before the next is tried, so the order
  // of candidates and sources is that of res_resolve_name.
  int r = resolve_candidates(loc, out_name, name, lookup_class,
                             [loc](const char* candidate) { return res_fetch(loc, candidate, 1); });
  return r < 0 && r != -3 ? -1 : r;
}

bool res_exists(const char* name, int folder_test) {
  if (folder_test == 1) return plat_fs_first_match_kind(name) == plat_fs_folder;
  ResourceLocation loc;
  return res_locate(&loc, name, 0) > 0;
}

int res_fetch(ResourceLocation* loc, const char* name, int want_kind) {
  loc->data.reset();
  loc->size = 0;
  {
    std::lock_guard<EngineLock> hold(engine_lock);
    loc->source = res_source_none;
    loc->kind = 0;
    if (std::strlen(name) <= res_name_limit && res_find_cached(loc, name))
      return res_read_cached(loc, name) == 0 ? res_source_cache : -3;
  }
  int r = locate(loc, name, want_kind, false);
  if (r <= 0) return r;
  return res_read_location(loc, name) == 0 ? r : -3;
}

int res_load_file(ResourceLocation* loc, const char* name) {
  int r = res_fetch(loc, name, 0);
  if (r > 0) return 0;
  if (r == 0) msg_raise_fmt(104060, 1, {name});
  if (r == -2) msg_raise_fmt(901040, 1, {name});
  return -1;
}
