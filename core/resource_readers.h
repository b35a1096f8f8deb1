// Whole-file readers: each turns a filled ResourceLocation into a heap
// buffer holding the file's bytes (loc->data, loc->size), by the location's
// source. The pack member reader also unpacks zlib members and checks and
// repairs the stored bytes against the member's hash and repair record.
//
// Every reader returns 0 on success or a negative code after raising its own
// fatal numbered message (no script position); the display name is the
// resolved name, used in the messages. On failure the location holds no data.
#pragma once
#include <cstdint>

struct ResourceLocation;
struct PackHandle;

// Size of one repair block; the parity block has this size too.
constexpr uint32_t pack_repair_block_size = 1024;

// Memory cache (source 4): a copy of the cached bytes. -3 after 104030.
// Must run under the same hold of engine_lock as the search that found it.
int res_read_cached(ResourceLocation* loc, const char* display_name);
// Compiler hand-over (source 3): a copy of the handed-over bytes. -3 after 104030.
int res_read_handover(ResourceLocation* loc, const char* display_name);
// Pack member (source 2), unpacked. -3 when the pack cannot be opened or the
// compression byte is unknown (901040) or memory runs out (104030); -2 when
// the member is damaged beyond repair (104100) or cannot be unpacked
// (900040, 106010).
int pack_read_member(ResourceLocation* loc, const char* display_name);
// Disk file (source 1). -3 after 104010 (cannot be opened or read whole) or
// 104030 (no memory, or too large for a signed 32-bit size).
int res_read_disk(ResourceLocation* loc, const char* display_name);
// The reader for the location's source. -3 after 104060 when the location
// names no source.
int res_read_location(ResourceLocation* loc, const char* display_name);

// Checks `count` bytes against `expected_hash` and, when they differ,
// repairs them in place from the repair record at the handle's position.
// 0 intact, 1 repaired, -1 not repairable.
int pack_verify_repair(PackHandle* h, uint8_t* bytes, uint32_t count, uint32_t expected_hash, const char* display_name);
