// Save data: numbered slots of compressed items in ".sd" files of the save
// folder.
//
// A script first queues items into pending slots in memory (cmd_save_data
// with a slot number: a variable's element, a whole variable, or the pixels
// of a layer, each compressed at once with zlib level 1), then writes every
// pending slot into a file with one more call that names the file. A load
// reads one slot back into a variable or a layer.
//
// File, little-endian:
//   0 "QNSD" | 4 u32 version 312 | 8 u32 record count | 12 u32 slot count 1024 |
//   16 1024 x u32 offsets (entry k - 1: file offset of slot k's record, 0 empty) |
//   4112 records, back to back:
//     s32 slot | u8 kind (0 variable, 1 layer) | u8 1 | 2 x u8 0 |
//     u32 compressed size C | u32 raw size | C bytes of zlib stream
// Raw payload of a variable: u32 type, u32 dimension count n (0 for a
// single element), n x u32 sizes, then for numbers u32 byte count and the
// int64 or double elements, for texts u32 byte count and per element u32
// length and the bytes; another type stores the first two words only.
// Raw payload of a layer: u32 1536, u32 pixel bytes (width x 4 x height),
// the layer's 1536-byte stored block, the BGRA pixels top row first.
//
// Writing never loses a file: the new contents go to a temporary file that
// replaces the old one only once it is complete (platform/file_replace.h);
// on any failure the old file and the pending slots stay.
//
// Used on the thread that runs the scripts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct ObjectNode;

constexpr uint32_t kSaveVersion = 312;
constexpr int kSaveSlots = 1024;
constexpr size_t kSaveHeaderSize = 16 + 4 * kSaveSlots;  // 4112
constexpr size_t kSaveRecordHeaderSize = 16;             // slot number and item header
constexpr size_t kSaveLayerBlockSize = 1536;
constexpr uint32_t kSaveMaxDataBytes = 40000000;  // stored data of one variable

enum : uint8_t { kSaveKindVariable = 0, kSaveKindLayer = 1 };

// One pending slot: its whole record as it goes into the file (slot
// number, item header, stream); `used` 0 means empty.
struct SavePendingSlot {
  std::unique_ptr<uint8_t[]> buffer;
  size_t capacity = 0;
  size_t used = 0;
};
// Slot k at index k - 1.
extern SavePendingSlot save_pending[kSaveSlots];

// What the layer subsystem gives save data; set by it when it starts.
// Unset, no layer path names a layer.
struct SaveLayerAccess {
  // The layer node a layer path names (against the layer tree's current
  // folder); null when none.
  ObjectNode* (*find)(const char* path) = nullptr;
  // The layer's 1536-byte stored block, its size and its pixels (width x 4
  // bytes a row, rows top-down, one after the other).
  void (*describe)(ObjectNode* node, uint8_t block[kSaveLayerBlockSize], int32_t* width, int32_t* height,
                   const uint8_t** pixels) = nullptr;
  // Width and height of a stored block.
  void (*stored_size)(const uint8_t block[kSaveLayerBlockSize], int32_t* width, int32_t* height) = nullptr;
  // Puts a fresh node of the same name under the same parent (order key 1)
  // in the node's place, with a new record of this size holding these
  // pixels, and stamps the time of the last image load. The windows that
  // showed the old node and the message text output drawing into it go on
  // with the fresh one. The pixel buffer is made before the old node goes,
  // so a failure (after its message) leaves the layer as it was: 0 or -1.
  int (*replace)(ObjectNode* node, int32_t width, int32_t height, const uint8_t* pixels) = nullptr;
};
extern SaveLayerAccess save_layer_access;

// An item to save, or where a load puts its slot: a variable's element, a
// whole variable, or a layer node.
struct SaveItem {
  bool is_layer = false;
  int32_t variable = -1;
  int32_t element = 0;
  bool whole = false;
  ObjectNode* layer = nullptr;
};

// Bytes of the item's record without its slot number: the 12-byte item
// header and the raw payload.
uint64_t save_measure(const SaveItem& item);
// Compresses the item into pending slot `slot` (1..1024, empty): 0, or -1
// after the box "Compress Error." (the payload does not fit the record's
// 32-bit size or cannot be compressed; the slot stays empty) or 100010.
int save_serialize(int slot, const SaveItem& item, uint64_t measured);
// -1 empties every pending slot; otherwise slot index + 1.
void save_free_buffer_slots(int index);
// Creates the save folder (a host path) with every missing level: 0 or the
// host's error number.
int save_make_folder(const std::string& host_folder);

// The folder save files go to: the save folder setting, or "save" in the
// game folder while none is set. A host path ending in '/'.
std::string save_folder();

// The file-name rule: lower-cased (A-Z), '/' becomes '\', at most 32 bytes
// (102160) without a '\' outside double-byte characters (102150), ".sd"
// added when missing. 0 with the name in `out`, or -1 after the message
// (severity 1, with the command's name and the name).
int save_file_name(uint8_t command, const char* name, std::string* out);

// A save file to read: its length and a routine that reads `count` bytes
// at `position` (the number read, less only at the end; -1 on an error).
struct SaveSource {
  int64_t length = 0;
  const void* context = nullptr;
  int64_t (*read_at)(const void* context, void* buffer, size_t count, int64_t position) = nullptr;
};
// The source reads the caller's span, which must outlive it.
SaveSource save_source_memory(const std::span<const uint8_t>* bytes);
SaveSource save_source_file(const int* fd, int64_t length);

// Loads slot `slot` (1..1024) of the file into the target, checking the
// file before anything is allocated or changed: 0 (also after 102110, an
// empty slot), or -1 after a message or box. A refused load leaves the
// target as it was.
int save_load_slot(uint8_t command, const SaveSource& file, int slot, const SaveItem& target);

// How the pending slots go into a file: the header's record count and
// offsets, and the records in file order, each a pending slot or a range
// of the old file.
struct SaveWritePiece {
  int pending_slot;    // 1..1024, or 0 for a range of the old file
  int64_t old_offset;  // of the range
  int64_t length;
};
struct SaveWritePlan {
  uint32_t record_count = 0;
  uint32_t offsets[kSaveSlots] = {};
  std::vector<SaveWritePiece> pieces;
};
// Plans the write over the existing file (null: a new file): 0; -1 when it
// refuses a damaged file, after 108030 (cut short, not "QNSD", offsets or
// records outside the file, slot numbers outside 1..1024 or twice) or
// 108040 (another version); or EFBIG when a record would start beyond the
// reach of the 32-bit offsets.
int save_plan_write(const SaveSource* existing, SaveWritePlan* plan);

// Writes every pending slot into the save file `name` (a name the file-name
// rule gave) in the save folder: 0, or -1 after a message (102140 with the
// host's error, 108030 or 108040 for a damaged file); the pending slots
// stay either way.
int save_write_pending(const std::string& name);
// Loads slot `slot` of the save file `name` into the target: as
// save_load_slot, or -1 after 102100 when the file does not exist.
int save_load_file(uint8_t command, const std::string& name, int slot, const SaveItem& target);

// Script commands. Arguments by id: 0 file name, 1 slot number, 2 variable
// reference, 3 layer path.
int cmd_load_saved();    // slot 44
int cmd_save_data();     // slot 73
int cmd_save_discard();  // slot 74
