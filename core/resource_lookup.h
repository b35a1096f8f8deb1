// Finding a resource by name: the memory file cache, the files handed over
// by the script compiler, the pack archives and loose files on disk, in the
// order the engine configuration selects; and the file kind codes that
// lookups, pack entries, the cache and the decoders share.
//
// Names are Shift-JIS, lower case, '\' between components (what
// res_resolve_name produces), at most res_name_limit bytes.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// File kind codes.
enum : uint8_t {
  file_kind_other = 0,
  file_kind_bmp = 1,
  file_kind_png = 2,
  file_kind_jpg = 3,
  file_kind_gif = 4,
  file_kind_wav = 5,
  file_kind_ogg = 6,
  file_kind_psd = 7,
  file_kind_qcg = 8,
};

// Where a name was found; also the result codes of res_locate.
enum : uint8_t {
  res_source_none = 0,
  res_source_disk = 1,
  res_source_pack = 2,
  res_source_handover = 3,
  res_source_cache = 4,
};

// Lookup classes of res_resolve_name.
enum : int { res_class_image = 0, res_class_sound = 1, res_class_exact = 9 };

// Longest name a lookup accepts; longer names are absent.
constexpr size_t res_name_limit = 263;

// A file image handed out by the readers: malloc'd bytes, freed on
// destruction (release() hands them on).
struct ResFree {
  void operator()(uint8_t* p) const { std::free(p); }
};
using ResBuffer = std::unique_ptr<uint8_t[], ResFree>;

// The result of a lookup, filled by the search and completed by a reader.
struct ResourceLocation {
  int32_t size = 0;             // byte size of data; set by the reader
  ResBuffer data;               // the file's bytes; set by the reader
  uint8_t source = 0;           // res_source_*
  uint8_t kind = 0;             // file kind code; 0 when the source gives none
  int32_t pack_row = 0;         // row of pack_index that matched (pack)
  int32_t pack_number = 0;      // index into pack_list (pack)
  int64_t member_position = 0;  // member header, from the pack's base (pack)
  int32_t handover_index = 0;   // index into handover_list (hand-over)
  int32_t cache_group = 0;      // 0..3 (cache)
  int32_t cache_slot = 0;       // entry within the group (cache)
};

// Source-order and extension settings. The resource store owns them; the
// appended-block reader sets project_packed and single_container, the pack
// directory may set project_packed, and the engine configuration loader sets
// the rest. Written before the first lookup, read-only afterwards.
extern uint8_t project_packed;       // 1: the compiled program lies in a pack
extern uint8_t single_container;     // 1: the program file carries the only base pack
extern uint8_t disk_first_unpacked;  // program not packed: 1 = loose files before packs
extern uint8_t disk_first_packed;    // program packed: 1 = loose files before packs
// Extension codes tried for a name without extension: images 1 ".png",
// 2 ".bmp", 3 ".jpg", 4 ".gif"; sounds 1 ".ogg", 2 ".wav". Other values skip
// their position.
extern uint8_t image_extension_order[4];
extern uint8_t sound_extension_order[2];

// Host folder of the packs (the game folder); empty means the base folder of
// the host file layer. Loose files are always found in that base folder.
extern std::string res_game_folder;

// One file handed over by the script compiler in development use.
struct CompilerHandoverEntry {
  std::string name;  // as the compiler named it (Shift-JIS)
  uint32_t size = 0;
  std::vector<uint8_t> data;  // size bytes
};
// The hand-over list in the compiler's order; filled once by the compiler
// link before any other thread starts. handover_count is its size.
extern std::vector<CompilerHandoverEntry> handover_list;
extern int32_t handover_count;

// Resolves a name of the given class (image, sound or exact) and locates it.
// `out_name` receives the name found or, when none, the last candidate
// tried. 0 found, 1 absent, -1 a pack cannot be opened or the class is bad.
int res_resolve_name(ResourceLocation* loc, std::string* out_name, const char* name, int lookup_class);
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

// Whole-name comparison with A to Z folded, stepping over two-byte
// characters (whose trail bytes are never folded).
bool res_names_equal_nocase(const char* a, const char* b);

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
