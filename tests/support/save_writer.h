// Writes save-data files (".sd") for tests and fuzz seeds, byte by byte
// from the format: the header with its offset table, and records whose zlib
// streams hold payloads built here. Every field can be written wrong on
// purpose.
//
//   SaveFileSpec f;
//   f.records.push_back(save_record(3, save_int_payload({}, {42})));
//   std::vector<uint8_t> bytes = save_file_bytes(f);
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Raw payloads of variable items: dimension sizes (none for a single
// element) and the elements.
std::vector<uint8_t> save_int_payload(const std::vector<uint32_t>& dims, const std::vector<int64_t>& values);
std::vector<uint8_t> save_real_payload(const std::vector<uint32_t>& dims, const std::vector<double>& values);
std::vector<uint8_t> save_text_payload(const std::vector<uint32_t>& dims, const std::vector<std::string>& values);
// A layer item's payload: the 1536-byte block and the pixels, with the
// pixel byte count written as given (by default the pixels' size).
std::vector<uint8_t> save_layer_payload(const std::array<uint8_t, 1536>& block, const std::vector<uint8_t>& pixels,
                                        std::optional<uint32_t> pixel_bytes = std::nullopt);
// A 1536-byte block holding only a width and a height (at 120 and 124).
std::array<uint8_t, 1536> save_layer_block(int32_t width, int32_t height);

struct SaveRecordSpec {
  int32_t slot = 1;
  uint8_t kind = 0;  // 0 variable, 1 layer
  uint8_t fixed = 1;
  std::vector<uint8_t> payload;
  // Written in place of the stream made from the payload, or of its sizes.
  std::optional<std::vector<uint8_t>> stream;
  std::optional<uint32_t> compressed_size;
  std::optional<uint32_t> raw_size;
};
SaveRecordSpec save_record(int32_t slot, std::vector<uint8_t> payload, uint8_t kind = 0);

struct SaveFileSpec {
  std::string magic = "QNSD";
  uint32_t version = 312;
  std::optional<uint32_t> record_count;  // in place of the number of records
  uint32_t slot_count = 1024;
  std::vector<SaveRecordSpec> records;  // in file order from offset 4112
  // Table entries written in place of the records' offsets (slot, offset).
  std::vector<std::pair<int, uint32_t>> offsets;
  // The file is cut to this many bytes.
  std::optional<size_t> cut;
};
std::vector<uint8_t> save_file_bytes(const SaveFileSpec& layout);

// The zlib stream of a payload at level 1, as the engine writes them.
std::vector<uint8_t> save_compress(const std::vector<uint8_t>& payload);
// A stream inflated (empty when it does not inflate).
std::vector<uint8_t> save_inflate_stream(const uint8_t* stream, size_t size, size_t raw_size);
