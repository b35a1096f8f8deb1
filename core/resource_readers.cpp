#include "core/resource_readers.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/inflate.h"
#include "core/memory_file_cache.h"
#include "core/messages.h"
#include "core/pack_archive.h"
#include "core/resource_store.h"
#include "core/utilities.h"
#include "platform/host_fs.h"

namespace {

// At least one byte, so that an empty file is a valid buffer.
ResBuffer allocate(size_t size) { return ResBuffer(static_cast<uint8_t*>(plat_alloc_file_buffer(size))); }

int copy_out(ResourceLocation* loc, const uint8_t* bytes, size_t size, const char* display_name) {
  ResBuffer b = allocate(size);
  if (!b) {
    msg_raise_fmt(104030, 1, {display_name});
    return -3;
  }
  if (size) std::memcpy(b.get(), bytes, size);
  loc->data = std::move(b);
  loc->size = static_cast<int32_t>(size);
  return 0;
}

struct PackCloser {
  PackHandle* h;
  ~PackCloser() { pack_close(h); }
};

}  // namespace

int res_read_cached(ResourceLocation* loc, const char* display_name) {
  loc->data.reset();
  loc->size = 0;
  int32_t g = loc->cache_group, s = loc->cache_slot;
  if (g < 0 || g >= cache_group_count || s < 0 || s >= memory_file_cache[g].count) {
    msg_raise_fmt(104010, 1, {display_name});
    return -3;
  }
  const MemoryCacheEntry& e = memory_file_cache[g].entries[s];
  return copy_out(loc, e.data.get(), static_cast<size_t>(e.size), display_name);
}

int res_read_handover(ResourceLocation* loc, const char* display_name) {
  loc->data.reset();
  loc->size = 0;
  int32_t i = loc->handover_index;
  if (i < 0 || static_cast<size_t>(i) >= handover_list.size()) {
    msg_raise_fmt(104010, 1, {display_name});
    return -3;
  }
  const CompilerHandoverEntry& e = handover_list[static_cast<size_t>(i)];
  size_t size = std::min<size_t>(e.size, e.data.size());
  return copy_out(loc, e.data.data(), size, display_name);
}

int pack_verify_repair(PackHandle* h, uint8_t* bytes, uint32_t count, uint32_t expected_hash, const char*) {
  if (util_murmur2(bytes, count) == expected_hash) return 0;
  uint32_t parity_length = 0, blocks = 0;
  if (!pack_read_u32(h, &parity_length) || parity_length == 0) return -1;
  if (!pack_read_u32(h, &blocks)) return -1;
  // Only a record of one full parity block that covers exactly the member's
  // blocks can repair anything; any other record counts as damaged.
  uint32_t expected_blocks = (count + pack_repair_block_size - 1) / pack_repair_block_size;
  if (parity_length != pack_repair_block_size || blocks != expected_blocks) return -1;
  std::vector<uint8_t> checks(static_cast<size_t>(blocks) * 2);
  uint8_t stored_parity[pack_repair_block_size];
  if (!pack_read_bytes(h, checks.data(), checks.size()) || !pack_read_bytes(h, stored_parity, parity_length)) return -1;

  uint8_t parity[pack_repair_block_size] = {};
  for (uint32_t off = 0; off < count; off += pack_repair_block_size) {
    uint32_t n = std::min(pack_repair_block_size, count - off);
    for (uint32_t k = 0; k < n; ++k) parity[k] ^= bytes[off + k];
  }
  // The parity of the other blocks at a position is the computed parity
  // without this block's original byte, plus the changes already made to
  // earlier rebuilt blocks (the computed parity itself is not updated).
  uint8_t changed[pack_repair_block_size] = {};
  for (uint32_t j = 0; j < blocks; ++j) {
    uint32_t off = j * pack_repair_block_size;
    uint32_t n = std::min(pack_repair_block_size, count - off);
    uint16_t check = static_cast<uint16_t>(checks[2 * j] | checks[2 * j + 1] << 8);
    if ((util_crc32(bytes + off, n) & 0xFFFF) == check) continue;
    for (uint32_t k = 0; k < n; ++k) {
      if (stored_parity[k] == parity[k]) continue;
      uint8_t old = bytes[off + k];
      uint8_t rebuilt = static_cast<uint8_t>(stored_parity[k] ^ parity[k] ^ old ^ changed[k]);
      bytes[off + k] = rebuilt;
      changed[k] ^= static_cast<uint8_t>(old ^ rebuilt);
    }
  }
  return util_murmur2(bytes, count) == expected_hash ? 1 : -1;
}

int pack_read_member(ResourceLocation* loc, const char* display_name) {
  loc->data.reset();
  loc->size = 0;
  int32_t p = loc->pack_number;
  std::string path = (p >= 0 && p < pack_count) ? pack_list[p] : std::string();
  PackHandle h;
  if (path.empty() || pack_open(&h, path.c_str()) != 0) {
    msg_raise_fmt(901040, 1, {path});
    return -3;
  }
  PackCloser closer{&h};
  auto damaged = [&]() {
    msg_raise_fmt(104100, 1, {path, display_name});
    return -2;
  };

  uint8_t compression = 0;
  uint32_t size = 0, stored_size = 0, hash = 0;
  uint64_t offset = 0;
  pack_seek(&h, loc->member_position);
  if (!pack_read_byte(&h, &compression) || !pack_read_u32(&h, &size) || !pack_read_u32(&h, &stored_size) ||
      !pack_read_u64(&h, &offset) || !pack_read_u32(&h, &hash))
    return damaged();
  if (compression != 0 && compression != 1) {
    msg_raise_fmt(901040, 1, {path});
    return -3;
  }
  // The sizes must fit the signed size of a location and the stored bytes
  // must lie inside the pack; a stored member's two sizes must agree, since
  // its repair record follows its stored bytes.
  if (size > static_cast<uint32_t>(INT32_MAX) || stored_size > static_cast<uint32_t>(INT32_MAX) ||
      offset > static_cast<uint64_t>(h.length) || stored_size > static_cast<uint64_t>(h.length) - offset ||
      (compression == 0 && size != stored_size))
    return damaged();

  ResBuffer out = allocate(size);
  if (!out) {
    msg_raise_fmt(104030, 1, {display_name});
    return -3;
  }
  int64_t data_at = static_cast<int64_t>(offset);
  if (compression == 0) {
    pack_seek(&h, data_at);
    if (!pack_read_bytes(&h, out.get(), size)) return damaged();
    if (pack_verify_repair(&h, out.get(), size, hash, display_name) < 0) return damaged();
    loc->data = std::move(out);
    loc->size = static_cast<int32_t>(size);
    return 0;
  }

  ResBuffer stored = allocate(stored_size);
  if (!stored) {
    msg_raise_fmt(104030, 1, {display_name});
    return -3;
  }
  pack_seek(&h, data_at);
  if (!pack_read_bytes(&h, stored.get(), stored_size)) return damaged();
  for (int attempt = 0;; ++attempt) {
    const InflateResult r = util_inflate(out.get(), size, stored.get(), stored_size);
    if (r == inflate_ok) {
      loc->data = std::move(out);
      loc->size = static_cast<int32_t>(size);
      return 0;
    }
    // A stream that ends early would leave part of the buffer unwritten.
    if (r == inflate_ended_early) return damaged();
    if (r == inflate_failed) {
      msg_raise_fmt(106010, 1, {display_name});
      return -2;
    }
    // The first failure checks the stored bytes and repairs them. Damaged
    // bytes can also decode to more than the member holds, so only intact
    // ones mean that its size field is too small.
    int check = 0;
    if (attempt == 0) {
      pack_seek(&h, data_at + stored_size);
      check = pack_verify_repair(&h, stored.get(), stored_size, hash, display_name);
    }
    if (check < 0 || (check == 0 && r == inflate_bad_data)) return damaged();
    if (check == 0) {
      msg_raise_fmt(900040, 1, {display_name});
      return -2;
    }
  }
}

int res_read_disk(ResourceLocation* loc, const char* display_name) {
  loc->data.reset();
  loc->size = 0;
  int fd = plat_fs_open_read(display_name);
  if (fd < 0) {
    msg_raise_fmt(104010, 1, {display_name});
    return -3;
  }
  int64_t length = plat_file_length(fd);
  if (length < 0) {
    plat_file_close(fd);
    msg_raise_fmt(104010, 1, {display_name});
    return -3;
  }
  // A location's size is signed 32-bit: larger files cannot be handed out.
  ResBuffer b = length <= INT32_MAX ? allocate(static_cast<size_t>(length)) : ResBuffer();
  if (!b) {
    plat_file_close(fd);
    msg_raise_fmt(104030, 1, {display_name});
    return -3;
  }
  int64_t got = plat_file_read_at(fd, b.get(), static_cast<size_t>(length), 0);
  plat_file_close(fd);
  // A file that shrank or failed while being read is reported, not handed
  // out short.
  if (got != length) {
    msg_raise_fmt(104010, 1, {display_name});
    return -3;
  }
  loc->data = std::move(b);
  loc->size = static_cast<int32_t>(length);
  return 0;
}

int res_read_location(ResourceLocation* loc, const char* display_name) {
  switch (loc->source) {
    case res_source_cache: return res_read_cached(loc, display_name);
    case res_source_handover: return res_read_handover(loc, display_name);
    case res_source_pack: return pack_read_member(loc, display_name);
    case res_source_disk: return res_read_disk(loc, display_name);
  }
  loc->data.reset();
  loc->size = 0;
  msg_raise_fmt(104060, 1, {display_name});
  return -3;
}
