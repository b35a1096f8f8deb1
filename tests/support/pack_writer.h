// Writes pack archives (".qpf") for tests: stored and zlib-packed members,
// update packs, repair records, packs appended behind other bytes, and
// damage of a chosen field, byte or block.
//
// Layout written (little-endian, positions from the pack's start): magic
// "QPF\0", version, entry count, directory size, 16 zero bytes; the
// directory (per entry: key, scrambled name length, scrambled name, kind,
// compression, size, stored size, data offset, hash of the stored bytes);
// then each member's stored bytes directly followed by its repair record
// (parity length, block count, low 16 bits of the CRC-32 of each 1024-byte
// block, and the XOR of all blocks).
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct PackWriterMember {
  std::string name;  // Shift-JIS, '\' separators; stored as given
  std::vector<uint8_t> data;
  uint8_t kind = 0;
  bool zlib = false;
  int zlib_level = 6;
  bool repair = true;  // false: a repair record with parity length 0
  // Field overrides: the value written in place of the correct one.
  std::optional<uint32_t> key;
  std::optional<uint8_t> stored_length;  // the scrambled length byte itself
  std::optional<uint8_t> compression;
  std::optional<uint32_t> size;
  std::optional<uint32_t> stored_size;
  std::optional<uint64_t> data_offset;
  std::optional<uint32_t> hash;
  std::optional<uint32_t> parity_length;
  std::optional<uint32_t> block_count;
};

struct PackWriterOptions {
  uint8_t magic[4] = {'Q', 'P', 'F', 0};
  int32_t version = 490;
  std::optional<uint32_t> entry_count;     // claimed count in the header
  std::optional<uint32_t> directory_size;  // claimed directory size in the header
  std::vector<uint8_t> prefix;             // bytes before the pack (a program file)
};

// Where things ended up in the written bytes (positions from the start of
// the written bytes, prefix included).
struct PackWriterLayout {
  struct Member {
    size_t entry_at = 0;     // the entry's key
    size_t data_at = 0;      // the stored bytes
    size_t stored_size = 0;  // bytes actually stored
    size_t record_at = 0;    // the repair record
    size_t record_size = 0;
  };
  size_t pack_at = 0;  // start of the pack (prefix size)
  size_t directory_size = 0;
  std::vector<Member> members;
};

// The lookup form of a name (A to Z lower-cased, '/' as '\').
std::string pack_writer_lookup_name(const std::string& name);
// The scrambled length byte for a name length.
uint8_t pack_writer_scramble_length(uint8_t length);

std::vector<uint8_t> pack_writer_build(const std::vector<PackWriterMember>& members,
                                       const PackWriterOptions& options = {}, PackWriterLayout* layout = nullptr);

// Damage: flips the bits of `mask` in the byte at `position`.
void pack_writer_flip(std::vector<uint8_t>* bytes, size_t position, uint8_t mask = 0xFF);
// Damages block `block` (1024 bytes each) of a member's stored bytes by
// flipping one byte inside it (at `within`, clamped into the block).
void pack_writer_damage_block(std::vector<uint8_t>* bytes, const PackWriterLayout& layout, size_t member, size_t block,
                              size_t within = 0);

// Writes bytes to `folder`/`relative` (host path; folders are created).
bool pack_writer_save(const std::string& folder, const std::string& relative, const std::vector<uint8_t>& bytes);
