// Finding a resource by name: the memory file cache, the files handed over
// by the script compiler, the pack archives and loose files on disk, in the
// order the engine configuration selects.
//
// The records, codes and settings the lookup shares with the readers and the
// packs are in resource_store.h.
#pragma once
#include <cstdint>
#include <string>

#include "core/resource_store.h"

// Lookup classes of res_resolve_name.
enum : int { res_class_image = 0, res_class_sound = 1, res_class_exact = 9 };

// Source-order and extension settings, set by the engine configuration
// loader before the first lookup and read-only afterwards.
extern uint8_t disk_first_unpacked;  // program not packed: 1 = loose files before packs
extern uint8_t disk_first_packed;    // program packed: 1 = loose files before packs
// Extension codes tried for a name without extension: images 1 ".png",
// 2 ".bmp", 3 ".jpg", 4 ".gif"; sounds 1 ".ogg", 2 ".wav". Other values skip
// their position.
extern uint8_t image_extension_order[4];
extern uint8_t sound_extension_order[2];

// Resolves a name of the given class (image, sound or exact) and locates it.
// `out_name` receives the name found or, when none, the last candidate
// tried. 0 found, 1 absent, -1 a pack cannot be opened or the class is bad.
// A cache location it returns is only good while engine_lock is held:
// callers that read what they find use res_fetch_resolved (or hold the lock
// around the lookup and the read, as caching a file does).
int res_resolve_name(ResourceLocation* loc, std::string* out_name, const char* name, int lookup_class);
// Resolves a name as res_resolve_name does and reads the file it finds
// whole: the entry point of every loader that takes a file by a script's
// name (images, sounds). A candidate found in the memory cache is copied out
// under the hold of engine_lock that found it, so the cache cannot change in
// between. 0 read (data, size, source and kind set; `out_name` the name
// read), 1 absent (no message), -1 a pack cannot be opened or the class is
// bad (no message), -3 the reader failed (it raised its own message).
int res_fetch_resolved(ResourceLocation* loc, std::string* out_name, const char* name, int lookup_class);
// Looks one exact name up in the four sources in the configured order. The
// source code that matched (4, 3, 2, 1), 0 when none holds it, -2 when a pack
// cannot be opened. With want_kind non-zero a disk file's kind comes from its
// extension. Holds engine_lock during the cache search.
int res_locate(ResourceLocation* loc, const char* name, int want_kind);
// True when packs are searched before loose files under the current flags.
bool res_packs_first();
// 4 when the memory cache holds the name (sets group, slot, kind), else 0.
// The caller holds engine_lock until the entry is copied out.
int res_find_cached(ResourceLocation* loc, const char* name);
// 3 when the hand-over list holds the name (sets the index), else 0.
int res_find_handover(ResourceLocation* loc, const char* name);
// 1 when a file (not a folder) exists at the path, else 0.
int res_disk_file_exists(const char* path);
// File kind code of the name's extension.
uint8_t res_kind_from_extension(const char* name);
// Folder test 1: the first file-system entry matching the name is a folder.
// Folder test 0: some source holds the exact name (a pack that cannot be
// opened ends the search with false).
bool res_exists(const char* name, int folder_test);

// Looks an exact name up and reads it whole, holding engine_lock from the
// cache search until a cached entry is copied out. The source the bytes came
// from (1..4); 0 when no source holds the name (no message); -2 when a pack
// cannot be opened during the search (no message); -3 when the reader failed
// (it raised its own message).
int res_fetch(ResourceLocation* loc, const char* name, int want_kind);
// The fetch of the compiled program's files (and other loaders that report
// a missing file themselves): res_fetch, raising 104060 (absent) or 901040
// (pack not openable) with the name, severity 1. 0 when read, -1 after a
// message (the reader's own, or one of those two).
int res_load_file(ResourceLocation* loc, const char* name);
