// Pack archives (".qpf"): the merged, hash-sorted directory of every pack
// found at start-up, update packs, scrambled member names, open packs and
// their low-level reads.
//
// Pack file (little-endian, positions from the pack's base): magic "QPF\0",
// version (>= 234), entry count, directory size, 16 reserved bytes, then the
// directory of PackEntry records from position 32, then the member data.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ResourceLocation;

constexpr int32_t pack_min_version = 234;
constexpr size_t pack_header_size = 32;
constexpr int32_t pack_list_capacity = 100;   // at most 99 packs register
constexpr int32_t pack_entry_limit = 100000;  // entry total must stay below
constexpr size_t pack_entry_fixed_size = 27;  // a PackEntry is 27 + name length bytes

// One directory entry as stored (the name already unscrambled).
struct PackEntry {
  uint32_t key = 0;          // MurmurHash2 of the lookup form of the name
  uint8_t name_length = 0;   // unscrambled length
  std::string name;          // unscrambled name (Shift-JIS)
  uint8_t kind = 0;          // file kind code
  uint8_t compression = 0;   // 0 stored, 1 zlib
  uint32_t size = 0;         // bytes after unpacking
  uint32_t stored_size = 0;  // bytes in the pack
  uint64_t data_offset = 0;  // position of the stored bytes
  uint32_t hash = 0;         // MurmurHash2 of the stored bytes
};

// An open pack. Positions are relative to the base.
struct PackHandle {
  int32_t fd = -1;
  uint8_t open = 0;
  int64_t base = 0;
  int64_t position = 0;  // next read, from the base
  int64_t length = 0;    // bytes from the base to the end of the file
};

// Substitution table of the stored name-length byte: the length is entry
// 255 - b of the stored byte b. Built by pack_build_name_table at start-up.
extern uint8_t pack_name_table[256];
// The identity with the project's twelve exchanges applied in order.
void pack_build_name_table();

// Directory state, filled once at start-up and read-only afterwards.
// Stored paths are relative and lower case: "." or ".\pac", '\', file name.
extern std::string pack_list[pack_list_capacity];  // by pack number
extern int32_t pack_count;
extern int32_t pack_entry_total;
// Rows of the merged directory, sorted by key (three parallel arrays, and
// where each row's entry name lies in `names`).
struct PackIndex {
  std::vector<uint32_t> key;
  std::vector<int32_t> pack;    // pack number
  std::vector<int32_t> offset;  // position of the entry's name-length byte
  // Position in `names` of the row's name length, kind byte and unscrambled
  // name (NUL-terminated), kept from the directory so that a lookup compares
  // names without reading them from the pack again.
  std::vector<int32_t> name_at;
  std::string names;
};
extern PackIndex pack_index;
extern std::string pack_update_slots[9];  // "update1.qpf" .. "update9.qpf" by number

// Placeholder path under which the pack inside the program file registers.
inline constexpr const char pack_container_placeholder[] = "*";
// Where the pack appended to the program file lies: its host path and base
// position. False when the program file carries none.
extern bool (*pack_find_container)(std::string* host_path, int64_t* base);

// Builds the directory: registers the packs, reads every directory into
// pack_index, applies the update rule and sorts. 0, or -1 after a message.
int pack_build_index();
// Breadth-first search for packs below the start folder. 0 or -1.
int pack_scan_folders(int depth_limit, const char* start_folder);
// Checks one pack's header and adds it to pack_list: 0 registered or
// skipped (no magic), -1 refused, -2 cannot be opened.
int pack_register(const char* path);
// Forgets the whole directory (a fresh process's state).
void pack_reset_index();

// Opens a pack read-only (in single-container mode the program file at the
// appended pack's base, whatever the path). 0 or -1.
int pack_open(PackHandle* h, const char* path);
void pack_seek(PackHandle* h, int64_t position);
int64_t pack_tell(const PackHandle* h);
// Reads at the current position and advances; false when the bytes are not
// all there (the value is then 0 / the buffer is left partly filled).
bool pack_read_byte(PackHandle* h, uint8_t* value);
bool pack_read_u32(PackHandle* h, uint32_t* value);
bool pack_read_u64(PackHandle* h, uint64_t* value);
bool pack_read_bytes(PackHandle* h, void* buffer, size_t count);
void pack_close(PackHandle* h);

// Reads the directory entry that starts at `at` of a directory image into
// `entry`; false when it does not end inside the image. `next` receives the
// position of the following entry.
bool pack_parse_entry(const uint8_t* dir, size_t dir_size, size_t at, PackEntry* entry, size_t* next);

// Undoes the name scrambling of a stored length byte and stored name bytes.
uint8_t pack_unscramble_length(uint8_t stored);
void pack_unscramble_name(const uint8_t* stored, size_t length, std::string* out);

// Looks an exact resolved name up in pack_index. 2 found (sets pack row,
// pack number, kind and member position), 0 absent, -2 when the pack of a
// candidate row (one of equal key up to the match) cannot be opened.
int pack_find_entry(ResourceLocation* loc, const char* name);

// Sorting helpers over pack_index rows [first, last].
void pack_index_sort(int32_t first, int32_t last);
void pack_index_swap(int32_t i, int32_t j);
