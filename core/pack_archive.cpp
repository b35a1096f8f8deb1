#include "core/pack_archive.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <deque>
#include <numeric>
#include <type_traits>
#include <unordered_map>

#include "core/messages.h"
#include "core/resource_store.h"
#include "core/utilities.h"
#include "platform/host_fs.h"
#include "project_keys.h"

uint8_t pack_name_table[256];
std::string pack_list[pack_list_capacity];
int32_t pack_count = 0;
int32_t pack_entry_total = 0;
PackIndex pack_index;
std::string pack_update_slots[9];

namespace {

// The appended pack is found by the appended-block reader of the program
// entry; until it reports one, the program file carries none.
bool no_container(std::string*, int64_t*) { return false; }

// Entry counts as registered, by pack number: the directory is read with the
// count that was checked, never a second reading of the header.
uint32_t registered_counts[pack_list_capacity];

constexpr size_t folder_queue_limit = 1000;
constexpr int folder_depth_limit = 32;
constexpr const char project_config_name[] = "qnbin\\qncfg.qbn";

uint32_t get_u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// The file name of a path without folder and extension, compared with
// "update1" to "update9" without case.
bool is_update_pack_path(const std::string& path) {
  std::string file;
  util_file_name_part(&file, path.c_str());
  if (file.empty()) file = path;
  size_t dot = file.rfind('.');
  if (dot != std::string::npos) file.resize(dot);
  util_ascii_lower_sjis(file);
  return file.size() == 7 && file.compare(0, 6, "update") == 0 && file[6] >= '1' && file[6] <= '9';
}

// Slot 1..9 when the whole file name is "update1.qpf" .. "update9.qpf".
int update_slot_of(const std::string& file_name) {
  std::string f = file_name;
  util_ascii_lower_sjis(f);
  if (f.size() == 11 && f.compare(0, 6, "update") == 0 && f[6] >= '1' && f[6] <= '9' && f.compare(7, 4, ".qpf") == 0)
    return f[6] - '0';
  return 0;
}

}  // namespace

bool (*pack_find_container)(std::string* host_path, int64_t* base) = no_container;

void pack_build_name_table() {
  for (int i = 0; i < 256; ++i) pack_name_table[i] = static_cast<uint8_t>(i);
  for (int i = 0; i < 12; ++i)
    std::swap(pack_name_table[quolen_keys::pack_name_swaps[2 * i]],
              pack_name_table[quolen_keys::pack_name_swaps[2 * i + 1]]);
}

uint8_t pack_unscramble_length(uint8_t stored) { return pack_name_table[255 - stored]; }

void pack_unscramble_name(const uint8_t* stored, size_t length, std::string* out) {
  out->resize(length);
  for (size_t i = 0; i < length; ++i) (*out)[i] = static_cast<char>(~stored[i]);
}

bool pack_parse_entry(const uint8_t* dir, size_t dir_size, size_t at, PackEntry* entry, size_t* next) {
  if (at > dir_size || dir_size - at < pack_entry_fixed_size) return false;
  const uint8_t* p = dir + at;
  uint8_t length = pack_unscramble_length(p[4]);
  if (dir_size - at - pack_entry_fixed_size < length) return false;
  entry->key = get_u32(p);
  entry->name_length = length;
  pack_unscramble_name(p + 5, length, &entry->name);
  p += 5 + length;
  entry->kind = p[0];
  entry->compression = p[1];
  entry->size = get_u32(p + 2);
  entry->stored_size = get_u32(p + 6);
  entry->data_offset = static_cast<uint64_t>(get_u32(p + 10)) | static_cast<uint64_t>(get_u32(p + 14)) << 32;
  entry->hash = get_u32(p + 18);
  *next = at + pack_entry_fixed_size + length;
  return true;
}

void pack_reset_index() {
  for (auto& p : pack_list) p.clear();
  for (auto& s : pack_update_slots) s.clear();
  pack_count = 0;
  pack_entry_total = 0;
  pack_index = PackIndex{};
  std::fill(std::begin(registered_counts), std::end(registered_counts), 0u);
}

// --- open packs -------------------------------------------------------------

int pack_open(PackHandle* h, const char* path) {
  *h = PackHandle{};
  std::string host;
  int64_t base = 0;
  if (single_container) {
    if (!pack_find_container(&host, &base) || base < 0) return -1;
  } else {
    host = plat_fs_find(path, res_game_folder);
  }
  int fd = plat_file_open_read(host);
  if (fd < 0) return -1;
  int64_t len = plat_file_length(fd);
  if (len < base) {
    plat_file_close(fd);
    return -1;
  }
  h->fd = fd;
  h->open = 1;
  h->base = base;
  h->position = 0;
  h->length = len - base;
  return 0;
}

void pack_seek(PackHandle* h, int64_t position) { h->position = position; }

int64_t pack_tell(const PackHandle* h) { return h->position; }

bool pack_read_bytes(PackHandle* h, void* buffer, size_t count) {
  if (!h->open || h->position < 0 || h->position > h->length || static_cast<uint64_t>(h->length - h->position) < count)
    return false;
  int64_t n = plat_file_read_at(h->fd, buffer, count, h->base + h->position);
  if (n < 0 || static_cast<uint64_t>(n) != count) return false;
  h->position += static_cast<int64_t>(count);
  return true;
}

bool pack_read_byte(PackHandle* h, uint8_t* value) {
  *value = 0;
  return pack_read_bytes(h, value, 1);
}

bool pack_read_u32(PackHandle* h, uint32_t* value) {
  uint8_t b[4];
  *value = 0;
  if (!pack_read_bytes(h, b, 4)) return false;
  *value = get_u32(b);
  return true;
}

bool pack_read_u64(PackHandle* h, uint64_t* value) {
  uint8_t b[8];
  *value = 0;
  if (!pack_read_bytes(h, b, 8)) return false;
  *value = static_cast<uint64_t>(get_u32(b)) | static_cast<uint64_t>(get_u32(b + 4)) << 32;
  return true;
}

void pack_close(PackHandle* h) {
  if (h->open) plat_file_close(h->fd);
  h->fd = -1;
  h->open = 0;
}

namespace {

struct PackCloser {
  PackHandle* h;
  ~PackCloser() { pack_close(h); }
};

// Header fields of an open pack. False when the file is too short for them.
bool read_header(PackHandle* h, uint8_t magic[4], int32_t* version, uint32_t* count, uint32_t* dir_size) {
  uint8_t b[16];
  pack_seek(h, 0);
  if (!pack_read_bytes(h, b, 4)) return false;
  std::memcpy(magic, b, 4);
  if (!pack_read_bytes(h, b + 4, 12)) return false;
  *version = static_cast<int32_t>(get_u32(b + 4));
  *count = get_u32(b + 8);
  *dir_size = get_u32(b + 12);
  return true;
}

}  // namespace

// --- registration and the folder scan -----------------------------------------

int pack_register(const char* path) {
  if (pack_count < 0 || pack_count >= pack_list_capacity) {
    msg_raise_fmt(104130, 1, {pack_list_capacity});
    return -1;
  }
  PackHandle h;
  if (pack_open(&h, path) != 0) {
    msg_raise_fmt(901040, 1, {path});
    return -2;
  }
  uint8_t magic[4] = {0, 0, 0, 0};
  int32_t version = 0;
  uint32_t count = 0, dir_size = 0;
  bool whole = read_header(&h, magic, &version, &count, &dir_size);
  int64_t length = h.length;
  pack_close(&h);
  static const uint8_t qpf_magic[4] = {'Q', 'P', 'F', 0};
  // A file without the magic is not a pack; it is passed over silently.
  if (std::memcmp(magic, qpf_magic, 4) != 0) return 0;
  if (!whole || version < pack_min_version) {
    msg_raise_fmt(104120, 1, {path});
    return -1;
  }
  // The count is unsigned in the file, so a huge count cannot pass as a
  // negative one.
  if (static_cast<int64_t>(pack_entry_total) + count >= pack_entry_limit) {
    msg_raise_fmt(104140, 1, {pack_entry_limit});
    return -1;
  }
  if (pack_count + 1 >= pack_list_capacity) {
    msg_raise_fmt(104130, 1, {pack_list_capacity});
    return -1;
  }
  // The directory must lie inside the file and hold room for its entries;
  // otherwise the pack does not follow the format.
  if (length < static_cast<int64_t>(pack_header_size) || dir_size > static_cast<uint64_t>(length) - pack_header_size ||
      static_cast<uint64_t>(count) * pack_entry_fixed_size > dir_size ||
      pack_header_size + static_cast<uint64_t>(dir_size) > static_cast<uint64_t>(INT32_MAX)) {
    msg_raise_fmt(104120, 1, {path});
    return -1;
  }
  pack_list[pack_count] = path;
  registered_counts[pack_count] = count;
  pack_entry_total += static_cast<int32_t>(count);
  ++pack_count;
  return 0;
}

int pack_scan_folders(int depth_limit, const char* start_folder) {
  struct Queued {
    std::string folder;
    int depth;
  };
  std::deque<Queued> queue;
  queue.push_back({start_folder, 1});
  size_t queued = 1;
  std::vector<PlatFsEntry> entries;
  while (!queue.empty()) {
    Queued cur = std::move(queue.front());
    queue.pop_front();
    plat_fs_list(cur.folder, &entries, res_game_folder);
    for (const PlatFsEntry& e : entries) {
      if (e.name == "." || e.name == "..") continue;
      if (e.folder) {
        std::string lower = e.name;
        util_ascii_lower_sjis(lower);
        if (lower != "pac" || cur.depth > depth_limit) continue;
        if (queued >= folder_queue_limit) {
          msg_raise(104110, 1);
          return -1;
        }
        if (cur.depth >= folder_depth_limit) {
          msg_raise(104111, 1);
          return -1;
        }
        queue.push_back({cur.folder + "\\" + e.name, cur.depth + 1});
        ++queued;
        continue;
      }
      if (e.name.size() < 4 || !util_ends_with_nocase(e.name.c_str(), ".qpf")) continue;
      std::string path = cur.folder + "\\" + e.name;
      util_ascii_lower_sjis(path);
      if (int slot = update_slot_of(e.name)) {
        pack_update_slots[slot - 1] = path;
        continue;
      }
      if (pack_register(path.c_str()) != 0) return -1;
    }
  }
  return 0;
}

// --- the merged directory ---------------------------------------------------

void pack_index_swap(int32_t i, int32_t j) {
  std::swap(pack_index.key[i], pack_index.key[j]);
  std::swap(pack_index.pack[i], pack_index.pack[j]);
  std::swap(pack_index.offset[i], pack_index.offset[j]);
  std::swap(pack_index.name_at[i], pack_index.name_at[j]);
}

void pack_index_sort(int32_t first, int32_t last) {
  if (first < 0 || last >= static_cast<int32_t>(pack_index.key.size()) || first >= last) return;
  // Rows with equal keys may come in any order, so a sort with a guaranteed
  // bound (a crafted directory cannot make it quadratic) gives what the
  // quicksort would.
  size_t n = static_cast<size_t>(last - first) + 1;
  std::vector<uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  const uint32_t* keys = pack_index.key.data() + first;
  std::sort(order.begin(), order.end(), [keys](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
  auto permute = [&](auto& column) {
    std::vector<typename std::decay_t<decltype(column)>::value_type> sorted(n);
    for (size_t i = 0; i < n; ++i) sorted[i] = column[first + order[i]];
    std::copy(sorted.begin(), sorted.end(), column.begin() + first);
  };
  permute(pack_index.key);
  permute(pack_index.pack);
  permute(pack_index.offset);
  permute(pack_index.name_at);
}

int pack_build_index() {
  pack_reset_index();
  if (!single_container) {
    if (pack_scan_folders(1, ".") != 0) return -1;
  } else {
    // The container's and the update packs' refusals are fatal messages of
    // their own; the directory is still built from what registered.
    pack_register(pack_container_placeholder);
  }
  for (const std::string& slot : pack_update_slots)
    if (!slot.empty()) pack_register(slot.c_str());

  size_t total = static_cast<size_t>(pack_entry_total);
  pack_index.key.assign(total, 0);
  pack_index.pack.assign(total, 0);
  pack_index.offset.assign(total, 0);
  pack_index.name_at.assign(total, 0);
  // The duplicate rule compares rows of equal key by their stored name
  // bytes (length byte and name, as stored). At most one row of each pair
  // still carries its key, so one lookup of the pair finds it, however many
  // rows share the key.
  std::unordered_map<std::string, int32_t> live_rows;
  live_rows.reserve(total);
  std::string pair;

  size_t r = 0;
  for (int32_t p = 0; p < pack_count; ++p) {
    const std::string& path = pack_list[p];
    PackHandle h;
    if (pack_open(&h, path.c_str()) != 0) {
      msg_raise_fmt(901040, 1, {path});
      return -1;
    }
    PackCloser closer{&h};
    uint8_t magic[4];
    int32_t version = 0;
    uint32_t count = 0, dir_size = 0;
    std::vector<uint8_t> dir;
    bool ok = read_header(&h, magic, &version, &count, &dir_size) && count == registered_counts[p];
    if (ok) {
      dir.resize(dir_size);
      pack_seek(&h, pack_header_size);
      ok = pack_read_bytes(&h, dir.data(), dir.size());
    }
    if (!ok) {
      msg_raise_fmt(104120, 1, {path});
      return -1;
    }
    bool update_pack = is_update_pack_path(path);
    size_t at = 0;
    PackEntry entry;
    for (uint32_t e = 0; e < count; ++e, ++r) {
      size_t next = 0;
      if (!pack_parse_entry(dir.data(), dir.size(), at, &entry, &next)) {
        msg_raise_fmt(104120, 1, {path});
        return -1;
      }
      pack_index.key[r] = entry.key;
      pack_index.pack[r] = p;
      pack_index.offset[r] = static_cast<int32_t>(pack_header_size + at + 4);
      pack_index.name_at[r] = static_cast<int32_t>(pack_index.names.size());
      pack_index.names += static_cast<char>(entry.name_length);
      pack_index.names += static_cast<char>(entry.kind);
      pack_index.names += entry.name;
      pack_index.names += '\0';
      if (res_names_equal_nocase(entry.name.c_str(), project_config_name)) project_packed = 1;
      pair.assign(reinterpret_cast<const char*>(&dir[at]), 4);
      pair.append(reinterpret_cast<const char*>(&dir[at + 4]), 1 + static_cast<size_t>(entry.name_length));
      auto [it, fresh] = live_rows.try_emplace(pair, static_cast<int32_t>(r));
      if (!fresh) {
        if (!update_pack) {
          msg_raise_fmt(104150, 0, {entry.name});
          return -1;
        }
        // The earlier row gives its place up: no lookup finds it any more.
        pack_index.key[it->second] = entry.key == 0 ? 1 : 0;
        it->second = static_cast<int32_t>(r);
      }
      at = next;
    }
  }
  if (total > 1) pack_index_sort(0, static_cast<int32_t>(total) - 1);
  return 0;
}

// --- lookup -------------------------------------------------------------------

int pack_find_entry(ResourceLocation* loc, const char* name) {
  size_t len = std::strlen(name);
  if (len > res_name_limit) return 0;
  uint32_t key = util_murmur2(name, len);
  // The names were read with the directory, so the rows of the key are
  // compared here; each pack holding a candidate row is still opened once,
  // so that a pack gone since start-up fails the lookup as it always did.
  bool tried[pack_list_capacity] = {};
  auto first = std::lower_bound(pack_index.key.begin(), pack_index.key.end(), key);
  for (auto it = first; it != pack_index.key.end() && *it == key; ++it) {
    size_t row = static_cast<size_t>(it - pack_index.key.begin());
    int32_t p = pack_index.pack[row];
    if (p < 0 || p >= pack_count) continue;
    if (!tried[p]) {
      PackHandle h;
      if (pack_open(&h, pack_list[p].c_str()) != 0) return -2;
      pack_close(&h);
      tried[p] = true;
    }
    const char* stored = pack_index.names.data() + pack_index.name_at[row];
    // Names of another length cannot match; a stored name counts up to its
    // first NUL byte.
    uint8_t stored_length = static_cast<uint8_t>(stored[0]);
    if (stored_length < len || (stored_length > len && stored[2 + len] != '\0')) continue;
    if (!res_names_equal_nocase(stored + 2, name)) continue;
    loc->source = res_source_pack;
    loc->kind = static_cast<uint8_t>(stored[1]);
    loc->pack_row = static_cast<int32_t>(row);
    loc->pack_number = p;
    // The member header follows the length byte, the name and the kind byte.
    loc->member_position = pack_index.offset[row] + 2 + static_cast<uint8_t>(stored[0]);
    return res_source_pack;
  }
  return 0;
}
