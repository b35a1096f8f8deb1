/*
 * Builds save files in memory: payload builders turn values or layer pixels into raw bytes, and
 * save_file_bytes compresses each payload and lays the records out behind a table of file offsets.
 * Integers are stored low byte first whatever the host's byte order. Sizes and counts can be
 * overridden separately from the data they describe, so a file can contradict itself.
 */
#include "tests/support/save_writer.h"

#include <zlib.h>

#include <cstring>

namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}
void put64(std::vector<uint8_t>& out, uint64_t v) {
  for (int k = 0; k < 8; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}
// Overwrites four bytes in place and never grows the buffer, so at + 3 must already lie inside it.
void put_at(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) out[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

// Prefix shared by the three value payloads. The dimensions are not compared with the number of
// values that follow.
std::vector<uint8_t> head(uint32_t type, const std::vector<uint32_t>& dims) {
  std::vector<uint8_t> out;
  put32(out, type);
  put32(out, static_cast<uint32_t>(dims.size()));
  for (uint32_t d : dims) put32(out, d);
  return out;
}

}  // namespace

std::vector<uint8_t> save_int_payload(const std::vector<uint32_t>& dims, const std::vector<int64_t>& values) {
  std::vector<uint8_t> out = head(1, dims);
  put32(out, static_cast<uint32_t>(values.size() * 8));
  for (int64_t v : values) put64(out, static_cast<uint64_t>(v));
  return out;
}

std::vector<uint8_t> save_real_payload(const std::vector<uint32_t>& dims, const std::vector<double>& values) {
  std::vector<uint8_t> out = head(2, dims);
  put32(out, static_cast<uint32_t>(values.size() * 8));
  for (double v : values) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    put64(out, bits);
  }
  return out;
}

std::vector<uint8_t> save_text_payload(const std::vector<uint32_t>& dims, const std::vector<std::string>& values) {
  std::vector<uint8_t> out = head(3, dims);
  size_t bytes = 0;
  // The byte count includes each text's 4-byte length: "ab" and "" give 6 + 4 = 10.
  for (const std::string& v : values) bytes += 4 + v.size();
  put32(out, static_cast<uint32_t>(bytes));
  for (const std::string& v : values) {
    put32(out, static_cast<uint32_t>(v.size()));
    out.insert(out.end(), v.begin(), v.end());
  }
  return out;
}

std::vector<uint8_t> save_layer_payload(const std::array<uint8_t, 1536>& block, const std::vector<uint8_t>& pixels,
                                        std::optional<uint32_t> pixel_bytes) {
  std::vector<uint8_t> out;
  put32(out, 1536);
  // An override changes only the stated size; the pixels are still written in full.
  put32(out, pixel_bytes.value_or(static_cast<uint32_t>(pixels.size())));
  out.insert(out.end(), block.begin(), block.end());
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

std::array<uint8_t, 1536> save_layer_block(int32_t width, int32_t height) {
  std::array<uint8_t, 1536> block{};
  for (int k = 0; k < 4; ++k) {
    // The unsigned cast keeps a negative size's two's-complement bits, so -1 becomes four FF
    // bytes.
    block[120 + k] = static_cast<uint8_t>(static_cast<uint32_t>(width) >> (8 * k));
    block[124 + k] = static_cast<uint8_t>(static_cast<uint32_t>(height) >> (8 * k));
  }
  return block;
}

SaveRecordSpec save_record(int32_t slot, std::vector<uint8_t> payload, uint8_t kind) {
  SaveRecordSpec r;
  r.slot = slot;
  r.kind = kind;
  r.payload = std::move(payload);
  return r;
}

std::vector<uint8_t> save_compress(const std::vector<uint8_t>& payload) {
  uLongf size = compressBound(static_cast<uLong>(payload.size()));
  std::vector<uint8_t> out(size);
  compress2(out.data(), &size, payload.data(), static_cast<uLong>(payload.size()), 1);
  // compressBound gave the worst case; compress2 has since set size to the bytes really used.
  out.resize(size);
  return out;
}

std::vector<uint8_t> save_inflate_stream(const uint8_t* stream, size_t size, size_t raw_size) {
  // At least one byte is allocated so that data() points at real storage even when raw_size is 0.
  std::vector<uint8_t> out(raw_size ? raw_size : 1);
  uLongf produced = static_cast<uLongf>(raw_size);
  // Data that expands beyond raw_size fails here too, and any failure yields an empty vector.
  if (uncompress(out.data(), &produced, stream, static_cast<uLong>(size)) != Z_OK) return {};
  out.resize(produced);
  return out;
}

std::vector<uint8_t> save_file_bytes(const SaveFileSpec& layout) {
  std::vector<uint8_t> out(layout.magic.begin(), layout.magic.end());
  // Pads a short magic with zeros or cuts a long one, keeping the next field at byte 4.
  out.resize(4, 0);
  put32(out, layout.version);
  put32(out, layout.record_count.value_or(static_cast<uint32_t>(layout.records.size())));
  put32(out, layout.slot_count);
  // 16 header bytes plus 1024 offsets of 4 bytes; entries left at zero have no record.
  out.resize(4112, 0);
  for (const SaveRecordSpec& r : layout.records) {
    // The offset is taken before the record is appended, so it points at its 16-byte header. The
    // first record starts at 4112; with a 10-byte stream the next starts at 4138. A repeated slot
    // keeps the last offset, and a slot outside the table is written without one.
    if (r.slot >= 1 && r.slot <= 1024)
      put_at(out, 16 + 4 * static_cast<size_t>(r.slot - 1), static_cast<uint32_t>(out.size()));
    const std::vector<uint8_t> stream = r.stream.value_or(save_compress(r.payload));
    put32(out, static_cast<uint32_t>(r.slot));
    out.push_back(r.kind);
    out.push_back(r.fixed);
    out.push_back(0);
    out.push_back(0);
    put32(out, r.compressed_size.value_or(static_cast<uint32_t>(stream.size())));
    put32(out, r.raw_size.value_or(static_cast<uint32_t>(r.payload.size())));
    out.insert(out.end(), stream.begin(), stream.end());
  }
  // Runs after the records so that given offsets replace the computed ones.
  for (auto [slot, offset] : layout.offsets) put_at(out, 16 + 4 * static_cast<size_t>(slot - 1), offset);
  // Cutting comes last, so table entries may point past the end.
  if (layout.cut && *layout.cut < out.size()) out.resize(*layout.cut);
  return out;
}
