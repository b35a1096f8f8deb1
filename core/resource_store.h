// What the resource lookup, the whole-file readers and the pack archives
// share: the file kind and source codes, the location record a lookup fills
// and a reader completes, the buffers the readers hand out, the name limit,
// and the settings written once at start-up (where the program lies, the
// game folder, the files handed over by the script compiler).
//
// The three sit on each other in one direction: the pack archives use only
// this header, the readers use the packs, the lookup uses the readers.
//
// Names are Shift-JIS, lower case, '\' between components (what the lookup's
// name resolution produces), at most res_name_limit bytes.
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

// Written before the first lookup, read-only afterwards. The appended-block
// reader sets project_packed and single_container; the pack directory may
// set project_packed.
extern uint8_t project_packed;    // 1: the compiled program lies in a pack
extern uint8_t single_container;  // 1: the program file carries the only base pack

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

// Whole-name comparison with A to Z folded, stepping over two-byte
// characters (whose trail bytes are never folded).
bool res_names_equal_nocase(const char* a, const char* b);
