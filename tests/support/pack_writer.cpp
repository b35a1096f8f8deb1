/*
 * Builds a pack archive in memory as a byte vector, which a test can then damage or write to disk.
 * The build first settles the stored bytes of the members, then writes header and directory, and
 * last appends the stored bytes with their repair records, going back to fill in the data offsets.
 * Field overrides replace the written number and leave the bytes around it alone, so a single
 * field can disagree with the rest. The damage function for blocks takes its positions from the
 * layout, which therefore has to come from the same build as the bytes.
 */
#include "tests/support/pack_writer.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>

#include "core/utilities.h"
#include "project_keys.h"

namespace {

void put_u32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put_u64(std::vector<uint8_t>* out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Overwrites eight bytes that must already be there; the vector does not grow.
void set_u64(std::vector<uint8_t>* out, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) (*out)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The name-length table: the identity with the project's exchanges applied.
struct NameTable {
  uint8_t table[256];
  uint8_t inverse[256];
  NameTable() {
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
    // The exchanges run in order on the table as it stands. Swapping keeps it a permutation, which
    // is what lets the loop below fill the whole inverse.
    for (int i = 0; i < 12; ++i)
      std::swap(table[quolen_keys::pack_name_swaps[2 * i]], table[quolen_keys::pack_name_swaps[2 * i + 1]]);
    for (int i = 0; i < 256; ++i) inverse[table[i]] = static_cast<uint8_t>(i);
  }
};

const NameTable& name_table() {
  static const NameTable t;
  return t;
}

// For 2500 stored bytes there are 3 blocks, the last of 452 bytes, and the record takes 4 + 4 + 3
// * 2 + 1024 = 1038 bytes. Empty data gives 0 blocks and a parity of zeros.
std::vector<uint8_t> repair_record(const std::vector<uint8_t>& stored, const PackWriterMember& m) {
  std::vector<uint8_t> rec;
  if (!m.repair) {
    put_u32(&rec, m.parity_length.value_or(0));
    return rec;
  }
  const size_t block = 1024;
  uint32_t blocks = static_cast<uint32_t>((stored.size() + block - 1) / block);
  uint8_t parity[block] = {};
  std::vector<uint16_t> checks;
  for (uint32_t j = 0; j < blocks; ++j) {
    size_t off = j * block;
    size_t n = std::min(block, stored.size() - off);
    checks.push_back(static_cast<uint16_t>(crc32(0L, stored.data() + off, static_cast<uInt>(n)) & 0xFFFF));
    // A short last block reaches only the front of the parity, as if it were filled up with zeros.
    for (size_t k = 0; k < n; ++k) parity[k] ^= stored[off + k];
  }
  put_u32(&rec, m.parity_length.value_or(block));
  put_u32(&rec, m.block_count.value_or(blocks));
  for (uint16_t c : checks) {
    rec.push_back(static_cast<uint8_t>(c));
    rec.push_back(static_cast<uint8_t>(c >> 8));
  }
  rec.insert(rec.end(), parity, parity + block);
  return rec;
}

}  // namespace

std::string pack_writer_lookup_name(const std::string& name) {
  std::string s = name;
  const char* end = s.data() + s.size();
  // Moves by whole characters, so the second byte of a two-byte character is not taken for a
  // separator.
  for (char* p = s.data(); p < end;) {
    size_t n = sjis_char_length(p, end);
    if (n == 1 && *p == '/') *p = '\\';
    p += n;
  }
  util_ascii_lower_sjis(s);
  return s;
}

uint8_t pack_writer_scramble_length(uint8_t length) {
  // The reader takes the length as table[255 - stored].
  return static_cast<uint8_t>(255 - name_table().inverse[length]);
}

std::vector<uint8_t> pack_writer_build(const std::vector<PackWriterMember>& members, const PackWriterOptions& options,
                                       PackWriterLayout* layout) {
  PackWriterLayout lay;
  lay.pack_at = options.prefix.size();
  std::vector<std::vector<uint8_t>> stored(members.size());
  for (size_t i = 0; i < members.size(); ++i) {
    const PackWriterMember& m = members[i];
    if (!m.zlib) {
      stored[i] = m.data;
      continue;
    }
    // compressBound gives the room for the worst case; compress2 sets len to the size really used,
    // and the second resize cuts off the rest.
    uLongf len = compressBound(static_cast<uLong>(m.data.size()));
    stored[i].resize(len);
    compress2(stored[i].data(), &len, m.data.data(), static_cast<uLong>(m.data.size()), m.zlib_level);
    stored[i].resize(len);
  }

  size_t dir_size = 0;
  // 27 is the fixed part of an entry: key 4, length 1, kind 1, compression 1, size 4, stored size
  // 4, offset 8, hash 4. The name is cut at 255 because its length has to fit one byte.
  for (const PackWriterMember& m : members) dir_size += 27 + std::min<size_t>(m.name.size(), 255);
  lay.directory_size = dir_size;

  std::vector<uint8_t> pack;
  pack.insert(pack.end(), options.magic, options.magic + 4);
  put_u32(&pack, static_cast<uint32_t>(options.version));
  put_u32(&pack, options.entry_count.value_or(static_cast<uint32_t>(members.size())));
  put_u32(&pack, options.directory_size.value_or(static_cast<uint32_t>(dir_size)));
  pack.resize(32, 0);

  std::vector<size_t> offset_fields(members.size());
  for (size_t i = 0; i < members.size(); ++i) {
    const PackWriterMember& m = members[i];
    PackWriterLayout::Member lm;
    lm.entry_at = lay.pack_at + pack.size();
    std::string name = m.name.substr(0, 255);
    // The hash reads the lookup form but counts the bytes of the original name, so both must have
    // the same length.
    put_u32(&pack, m.key.value_or(util_murmur2(pack_writer_lookup_name(name).data(), name.size())));
    pack.push_back(m.stored_length.value_or(pack_writer_scramble_length(static_cast<uint8_t>(name.size()))));
    for (char c : name) pack.push_back(static_cast<uint8_t>(~static_cast<uint8_t>(c)));
    pack.push_back(m.kind);
    pack.push_back(m.compression.value_or(m.zlib ? 1 : 0));
    put_u32(&pack, m.size.value_or(static_cast<uint32_t>(m.data.size())));
    put_u32(&pack, m.stored_size.value_or(static_cast<uint32_t>(stored[i].size())));
    // The data offset is not known until the whole directory is written, so its place is
    // remembered and holds zeros until the next loop.
    offset_fields[i] = pack.size();
    put_u64(&pack, 0);
    put_u32(&pack, m.hash.value_or(util_murmur2(stored[i].data(), stored[i].size())));
    lay.members.push_back(lm);
  }

  for (size_t i = 0; i < members.size(); ++i) {
    PackWriterLayout::Member& lm = lay.members[i];
    // Directory offsets count from the pack's start, while layout positions add the prefix: behind
    // a 100-byte prefix, data at offset 80 has data_at 180.
    set_u64(&pack, offset_fields[i], members[i].data_offset.value_or(pack.size()));
    lm.data_at = lay.pack_at + pack.size();
    lm.stored_size = stored[i].size();
    pack.insert(pack.end(), stored[i].begin(), stored[i].end());
    std::vector<uint8_t> rec = repair_record(stored[i], members[i]);
    lm.record_at = lay.pack_at + pack.size();
    lm.record_size = rec.size();
    pack.insert(pack.end(), rec.begin(), rec.end());
  }

  std::vector<uint8_t> out = options.prefix;
  out.insert(out.end(), pack.begin(), pack.end());
  if (layout) *layout = std::move(lay);
  return out;
}

void pack_writer_flip(std::vector<uint8_t>* bytes, size_t position, uint8_t mask) {
  if (position < bytes->size()) (*bytes)[position] ^= mask;
}

void pack_writer_damage_block(std::vector<uint8_t>* bytes, const PackWriterLayout& layout, size_t member, size_t block,
                              size_t within) {
  const PackWriterLayout::Member& m = layout.members.at(member);
  size_t start = block * 1024;
  // A block past the member's end changes nothing, while a member index out of range throws from
  // at().
  if (start >= m.stored_size) return;
  size_t n = std::min<size_t>(1024, m.stored_size - start);
  // With 2500 stored bytes, block 2 starts at 2048 and has 452 bytes, so within = 1000 is clamped
  // to 451 and hits stored byte 2499.
  pack_writer_flip(bytes, m.data_at + start + std::min(within, n - 1), 0x5A);
}

bool pack_writer_save(const std::string& folder, const std::string& relative, const std::vector<uint8_t>& bytes) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  // Creates the folders one level at a time: first a, then a/b for a/b/c.bin. mkdir also fails for
  // a folder that already exists, so its result does not decide anything here.
  for (size_t i = 0; i < relative.size(); ++i)
    if (relative[i] == '/') mkdir((path + relative.substr(0, i)).c_str(), 0755);
  std::ofstream f(path + relative, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}
