/*
 * Checks the readers that turn a location into bytes: pack members with hash check and parity
 * repair, loose files and handed-over buffers. Most tests build a pack in memory with the pack
 * writer, damage it at a known place, save it, build the index and read a member back. A read must
 * end in the original bytes or in a negative code, a null buffer and a numbered message. Tests
 * that loop over packs reset the message log between rounds, since the raised messages are
 * compared as a whole.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "core/inflate.h"
#include "core/process_state.h"
#include "core/utilities.h"
#include "tests/core/resource_test_env.h"

namespace {

using ResourceReaders = ResourceTest;

std::string text_of(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

TEST_F(ResourceReaders, StoredAndPackedMembersOfEverySize) {
  std::vector<PackWriterMember> members;
  // Repair works on blocks of 1024 bytes, so the sizes lie around that edge: 1025 makes a second
  // block of a single byte, and 70000 makes 69 blocks with a short last one. Size 0 must load as
  // an empty member in both forms.
  for (size_t size : {0, 1, 1023, 1024, 1025, 4096, 70000}) {
    for (bool zlib : {false, true}) {
      PackWriterMember m;
      m.name = numbered("m", static_cast<long>(size), zlib ? ".z" : ".s");
      // The size also seeds the filler, so members of different sizes do not simply begin with the
      // same bytes.
      m.data = pattern_bytes(size, static_cast<uint32_t>(size));
      m.zlib = zlib;
      members.push_back(m);
    }
  }
  write_pack("data.qpf", members);
  build_index();
  for (const PackWriterMember& m : members) EXPECT_EQ(fetch(m.name.c_str()), text_of(m.data)) << m.name;
  EXPECT_TRUE(raised_numbers().empty());
}

// One damaged block is rebuilt from the parity, in stored bytes and in the
// stored bytes of a zlib member alike, wherever the block lies.
TEST_F(ResourceReaders, OneDamagedBlockIsRepaired) {
  // The places are the edges of the block arithmetic. In 5000 bytes, block 4 starts at 4096 and
  // has 904 bytes, so 903 is its last byte; 3072 bytes are exactly three blocks.
  struct Case {
    const char* what;
    size_t size;
    bool zlib;
    size_t block, within;
  } cases[] = {
      {"third block of a stored member", 5000, false, 2, 100},
      {"first byte", 5000, false, 0, 0},
      {"short last block", 5000, false, 4, 903},
      {"member shorter than a block", 700, false, 0, 699},
      {"exact multiple of the block", 3072, false, 2, 1023},
      {"zlib member", 60000, true, 1, 17},
      {"zlib member, its last block", 60000, true, 99, 5000},
  };
  for (const Case& c : cases) {
    PackWriterMember m;
    m.name = "x.bin";
    m.data = c.zlib ? pattern_bytes(c.size, 7) : pattern_bytes(c.size, 3);
    m.zlib = c.zlib;
    PackWriterLayout layout;
    std::vector<uint8_t> bytes = pack_writer_build({m}, {}, &layout);
    // The 1 is subtracted so that an exact multiple does not name a block past the end: 3072 gives
    // 2, not 3. The stored size of a zlib member is known only after packing, so the case asks for
    // block 99 and is clamped to the real last one.
    size_t last_block = (layout.members[0].stored_size - 1) / 1024;
    pack_writer_damage_block(&bytes, layout, 0, std::min(c.block, last_block), c.within);
    ASSERT_TRUE(pack_writer_save(root, "data.qpf", bytes));
    // The index of the previous case must go before the new pack is registered under the same
    // name.
    pack_reset_index();
    msg_reset_run();
    build_index();
    EXPECT_EQ(fetch("x.bin"), text_of(m.data)) << c.what;
    // A successful repair is silent.
    EXPECT_TRUE(raised_numbers().empty()) << c.what;
  }
}

// Any one damaged byte of a zlib member's stored bytes is repaired, also
// where the damage makes the stream decode to more than the member holds
// (which reads as a buffer too small until the stored bytes are checked).
TEST_F(ResourceReaders, EveryDamagedByteOfAZlibMemberIsRepaired) {
  PackWriterMember m;
  m.name = "z.bin";
  m.data = pattern_bytes(2500, 4);
  m.zlib = true;
  PackWriterLayout layout;
  const std::vector<uint8_t> clean = pack_writer_build({m}, {}, &layout);
  ASSERT_TRUE(pack_writer_save(root, "data.qpf", clean));
  build_index();
  ResourceLocation loc;
  // Located once for all rounds: the damage stays within the stored bytes, so the member's
  // position and header do not move.
  ASSERT_EQ(res_locate(&loc, "z.bin", 0), res_source_pack);
  const size_t data_at = layout.members[0].data_at, stored_size = layout.members[0].stored_size;
  size_t too_long = 0;
  for (size_t k = 0; k < stored_size; ++k) {
    std::vector<uint8_t> bytes = clean;
    // The mask is 0x81 for k = 0, then 0x40, 0x20 and so on down to 0x01 for k = 7. It is never 0,
    // so no round passes with an undamaged byte.
    pack_writer_flip(&bytes, data_at + k, static_cast<uint8_t>(0x81u >> (k % 8)));
    std::vector<uint8_t> out(m.data.size());
    // The damaged stream is decoded here without the reader, just to count the rounds in which it
    // outgrows the buffer. The reader must not take that result as final, but repair the stored
    // bytes and decode again.
    if (util_inflate(out.data(), out.size(), &bytes[data_at], stored_size) == inflate_no_room) ++too_long;
    ASSERT_TRUE(pack_writer_save(root, "data.qpf", bytes));
    msg_reset_run();
    ASSERT_EQ(pack_read_member(&loc, "z.bin"), 0) << "byte " << k << " " << testing::PrintToString(raised_numbers());
    EXPECT_EQ(text_of(std::vector<uint8_t>(loc.data.get(), loc.data.get() + loc.size)), text_of(m.data)) << k;
  }
  // Without this check the test could pass while never meeting the case it is about.
  EXPECT_GT(too_long, 0u) << "some damage must decode past the member's size";
}

// The parity can rebuild one block of a member, so damage in blocks 1 and 3 is beyond repair, for
// stored and zlib members alike.
TEST_F(ResourceReaders, TwoDamagedBlocksAreRefused) {
  for (bool zlib : {false, true}) {
    PackWriterMember m;
    m.name = "bg\\two.png";
    m.data = pattern_bytes(50000, 9);
    m.zlib = zlib;
    PackWriterLayout layout;
    std::vector<uint8_t> bytes = pack_writer_build({m}, {}, &layout);
    pack_writer_damage_block(&bytes, layout, 0, 1, 10);
    pack_writer_damage_block(&bytes, layout, 0, 3, 500);
    ASSERT_TRUE(pack_writer_save(root, "data.qpf", bytes));
    pack_reset_index();
    msg_reset_run();
    build_index();
    int source = 0;
    // The fetch reports a failed read as -3, whatever the reader's own code; the direct call below
    // returns -2 for the same damage.
    EXPECT_EQ(fetch("bg\\two.png", &source), "<error -3>") << zlib;
    EXPECT_TRUE(raised_exactly({{104100, 1, {"PacFile = .\\data.qpf\n", "File = bg\\two.png"}}})) << zlib;
    EXPECT_EQ(quit_requested.load(), 1);
    ResourceLocation loc;
    ASSERT_EQ(res_locate(&loc, "bg\\two.png", 0), res_source_pack);
    EXPECT_EQ(pack_read_member(&loc, "bg\\two.png"), -2);
    // A failed read must not leave half-checked bytes or a stale size behind in the location.
    EXPECT_EQ(loc.data, nullptr);
    EXPECT_EQ(loc.size, 0);
  }
}

// Every kind of damage the reader meets, with the message it gives. Each
// case edits one member of a fresh pack before it is written.
TEST_F(ResourceReaders, DamagedInputMessages) {
  using Edit = std::function<void(PackWriterMember*)>;
  // Shared by the cases in which the member's content is at fault. A pack with an unknown
  // compression byte and a size field that is too small have messages of their own.
  const ExpectedMsg damaged{104100, 1, {"PacFile = .\\data.qpf\n", "File = f.bin"}};
  struct Case {
    const char* what;
    bool zlib;
    Edit edit;
    int result;  // of pack_read_member
    ExpectedMsg message;
  } cases[] = {
      {"unknown compression byte",
       false,
       [](PackWriterMember* m) { m->compression = 2; },
       -3,
       {901040, 1, {"[.\\data.qpf]"}}},
      {"hash differs, no repair data", false,
       [](PackWriterMember* m) {
         // The data is intact and only the recorded hash is wrong, which the reader cannot tell
         // from damage.
         m->hash = 12345;
         m->repair = false;
       },
       -2, damaged},
      {"hash differs, repair finds no bad block", false, [](PackWriterMember* m) { m->hash = 12345; }, -2, damaged},
      {"parity block of another length", false,
       [](PackWriterMember* m) {
         m->hash = 1;
         m->parity_length = 512;
       },
       -2, damaged},
      {"block count larger than the member", false,
       [](PackWriterMember* m) {
         m->hash = 1;
         // 3000 bytes make three blocks, so a count of a million must be refused before it is used
         // to read or index anything.
         m->block_count = 1000000;
       },
       -2, damaged},
      {"stored member whose sizes differ", false, [](PackWriterMember* m) { m->size = 10; }, -2, damaged},
      {"data offset past the end", false, [](PackWriterMember* m) { m->data_offset = 1ull << 40; }, -2, damaged},
      {"stored size past the end", true, [](PackWriterMember* m) { m->stored_size = 0x7FFFFFF0; }, -2, damaged},
      {"size beyond a signed 32-bit size", true, [](PackWriterMember* m) { m->size = 0x80000000u; }, -2, damaged},
      {"zlib size field too small", true, [](PackWriterMember* m) { m->size = 100; }, -2, {900040, 1, {"[f.bin]"}}},
      // No room at all is too small as well, never an empty member.
      {"zlib size field 0", true, [](PackWriterMember* m) { m->size = 0; }, -2, {900040, 1, {"[f.bin]"}}},
      {"zlib size field too large", true, [](PackWriterMember* m) { m->size = 3001; }, -2, damaged},
      {"zlib stream damaged, no repair data", true,
       [](PackWriterMember* m) {
         m->repair = false;
         // Only the first 50 bytes of the stream remain, and without repair data there is nothing
         // to restore them from.
         m->stored_size = 50;
       },
       -2, damaged},
  };
  for (const Case& c : cases) {
    PackWriterMember m;
    m.name = "f.bin";
    // The size cases rest on these 3000 bytes: a field of 100 leaves too little room for the
    // decoded data, while 3001 is one more than the stream yields and counts as damage.
    m.data = pattern_bytes(3000, 5);
    m.zlib = c.zlib;
    c.edit(&m);
    pack_reset_index();
    msg_reset_run();
    write_pack("data.qpf", {m});
    build_index();
    ResourceLocation loc;
    // The index takes in the pack and finds the name in spite of the edit; these faults show up
    // only when the member is read.
    ASSERT_EQ(res_locate(&loc, "f.bin", 0), res_source_pack) << c.what;
    EXPECT_EQ(pack_read_member(&loc, "f.bin"), c.result) << c.what;
    EXPECT_EQ(loc.data, nullptr) << c.what;
    EXPECT_TRUE(raised_exactly({c.message})) << c.what;
  }
}

// The location outlives changes to the pack, so the reader must check the file again on each read.
// A short file is damage, -2, while a missing one is a pack that cannot be opened, -3.
TEST_F(ResourceReaders, PackGoneOrCutShortAfterTheDirectoryWasBuilt) {
  PackWriterLayout layout;
  std::vector<uint8_t> bytes = pack_writer_build({member("a.txt", std::string(2000, 'a'))}, {}, &layout);
  ASSERT_TRUE(pack_writer_save(root, "data.qpf", bytes));
  build_index();
  ResourceLocation loc;
  ASSERT_EQ(res_locate(&loc, "a.txt", 0), res_source_pack);
  // Keeps the header and the first 1000 of the 2000 data bytes, so the read fails in the middle of
  // the data.
  bytes.resize(layout.members[0].data_at + 1000);
  ASSERT_TRUE(pack_writer_save(root, "data.qpf", bytes));
  EXPECT_EQ(pack_read_member(&loc, "a.txt"), -2);
  EXPECT_EQ(raised_numbers(), std::vector<int32_t>{104100});
  msg_reset_run();
  ASSERT_EQ(unlink((root + "data.qpf").c_str()), 0);
  EXPECT_EQ(pack_read_member(&loc, "a.txt"), -3);
  EXPECT_TRUE(raised_exactly({{901040, 1, {"[.\\data.qpf]"}}}));
}

// Every byte of a small pack flipped in turn: the directory is refused, the
// member repaired or refused with its message, or the name no longer found;
// nothing crashes, and whatever loads holds the packed bytes.
TEST_F(ResourceReaders, BitFlipSweep) {
  // One stored member of two blocks, one zlib member and one far shorter than a block, so that the
  // sweep crosses the different layouts.
  std::vector<PackWriterMember> members = {member("s.txt", text_of(pattern_bytes(1500, 1))),
                                           member("z.txt", text_of(pattern_bytes(2500, 2)), 0, true),
                                           member("t.txt", "tiny")};
  const std::vector<uint8_t> clean = pack_writer_build(members);
  const std::set<int32_t> allowed = {104100, 104120, 104140, 104150, 900040, 106010, 901040};
  size_t loaded_after_flip = 0;
  for (size_t pos = 0; pos < clean.size(); ++pos) {
    std::vector<uint8_t> bytes = clean;
    // One bit per byte, moving with the position: byte 10 gets the mask 4.
    pack_writer_flip(&bytes, pos, static_cast<uint8_t>(1u << (pos % 8)));
    ASSERT_TRUE(pack_writer_save(root, "data.qpf", bytes));
    pack_reset_index();
    msg_reset_run();
    // A refused index is a valid outcome, provided its messages are among the allowed ones. There
    // is nothing to fetch then.
    if (pack_build_index() != 0) {
      for (int32_t n : raised_numbers()) EXPECT_TRUE(allowed.count(n)) << "byte " << pos << ": " << n;
      continue;
    }
    for (const PackWriterMember& m : members) {
      int source = 0;
      std::string got = fetch(m.name.c_str(), &source);
      // Only a positive source means that bytes were loaded. Absent (0) and failed (negative) are
      // accepted, but wrong bytes are not.
      if (source > 0) {
        EXPECT_EQ(got, text_of(m.data)) << "byte " << pos << " member " << m.name;
        ++loaded_after_flip;
      }
    }
    for (int32_t n : raised_numbers()) EXPECT_TRUE(allowed.count(n)) << "byte " << pos << ": " << n;
  }
  // Each position can add up to three, one per member, so the total must average more than one.
  // This guards against a sweep that passes because nothing loads.
  EXPECT_GT(loaded_after_flip, clean.size()) << "most flips leave most members loadable";
}

TEST_F(ResourceReaders, DiskFiles) {
  write_file("empty.txt", "");
  write_file("Some/File.TXT", "content");
  mkdir((root + "folder.txt").c_str(), 0755);
  ResourceLocation loc;
  EXPECT_EQ(res_read_disk(&loc, "empty.txt"), 0);
  EXPECT_EQ(loc.size, 0);
  EXPECT_NE(loc.data, nullptr) << "an empty file is an empty buffer, not none";
  EXPECT_EQ(res_read_disk(&loc, "some\\file.txt"), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(loc.data.get()), loc.size), "content");
  EXPECT_TRUE(raised_numbers().empty());
  struct Case {
    const char* name;
    const char* message;
  } cases[] = {{"missing.txt", "[missing.txt]"}, {"folder.txt", "[folder.txt]"}};
  for (const Case& c : cases) {
    msg_reset_run();
    EXPECT_EQ(res_read_disk(&loc, c.name), -3);
    // The location still held the content of the file read before, so this also shows that a
    // failed read drops the old buffer.
    EXPECT_EQ(loc.data, nullptr);
    ASSERT_EQ(raised_numbers(), std::vector<int32_t>{104010}) << c.name;
    EXPECT_NE(msg_raised_log()[0].text.find(c.message), std::string::npos);
  }
}

TEST_F(ResourceReaders, DiskFilesOf2GiBAndMoreAreRefused) {
  int fd = open((root + "huge.bin").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  // 0x80000000 is 2147483648, one more than a signed 32-bit size can hold. ftruncate sets the
  // length without writing data, so the file takes almost no disk space where sparse files exist.
  bool sparse = ftruncate(fd, 0x80000000ll) == 0;
  close(fd);
  if (!sparse) GTEST_SKIP() << "no sparse files here";
  ResourceLocation loc;
  EXPECT_EQ(res_read_disk(&loc, "huge.bin"), -3);
  EXPECT_EQ(raised_numbers(), std::vector<int32_t>{104030});
}

TEST_F(ResourceReaders, HandOverAndCacheAreCopied) {
  handover_list.push_back({"h.txt", 5, bytes_of("hello")});
  handover_count = 1;
  ResourceLocation loc;
  ASSERT_EQ(res_locate(&loc, "h.txt", 1), res_source_handover);
  ASSERT_EQ(res_read_location(&loc, "h.txt"), 0);
  EXPECT_EQ(loc.size, 5);
  // Writes into the loaded buffer to prove that it is a copy; a shared one would change the list
  // entry that later loads read.
  loc.data[0] = 'J';
  EXPECT_EQ(handover_list[0].data[0], 'h') << "the handed-over bytes stay untouched";
  // The list has one entry, so index 7 is out of range and must be refused rather than read.
  loc.handover_index = 7;
  EXPECT_EQ(res_read_handover(&loc, "h.txt"), -3);
  // A location without a source gives the same number, 104060, as a file that res_load_file cannot
  // find.
  loc.source = res_source_none;
  msg_reset_run();
  EXPECT_EQ(res_read_location(&loc, "nothing"), -3);
  EXPECT_EQ(raised_numbers(), std::vector<int32_t>{104060});
}

TEST_F(ResourceReaders, VerifyRepairResults) {
  PackWriterMember m;
  m.name = "v";
  m.data = pattern_bytes(4000, 11);
  PackWriterLayout layout;
  std::vector<uint8_t> bytes = pack_writer_build({m}, {}, &layout);
  ASSERT_TRUE(pack_writer_save(root, "v.qpf", bytes));
  // The member is not compressed, so the hash of its data is also the hash of its stored bytes.
  uint32_t hash = util_murmur2(m.data.data(), m.data.size());
  // The data is taken by value because the repair changes it in place. The second half of the
  // result says whether that copy now equals the original.
  auto verify = [&](std::vector<uint8_t> data) {
    PackHandle h;
    EXPECT_EQ(pack_open(&h, ".\\v.qpf"), 0);
    // The call reads the repair record from the handle's current position, so the handle must
    // stand at the record first.
    pack_seek(&h, static_cast<int64_t>(layout.members[0].record_at));
    int r = pack_verify_repair(&h, data.data(), static_cast<uint32_t>(data.size()), hash, "v");
    pack_close(&h);
    return std::make_pair(r, data == m.data);
  };
  EXPECT_EQ(verify(m.data), std::make_pair(0, true));
  std::vector<uint8_t> one = m.data;
  // Byte 2100 lies in block 2, which covers 2048 to 3071.
  one[2100] ^= 0x40;
  EXPECT_EQ(verify(one), std::make_pair(1, true));
  std::vector<uint8_t> spread = m.data;
  for (size_t k = 1024; k < 2048; ++k) spread[k] = 0;  // a whole block lost
  EXPECT_EQ(verify(spread), std::make_pair(1, true));
  std::vector<uint8_t> two = m.data;
  // Bytes 10 and 3000 lie in blocks 0 and 2, one bit each. What counts is the number of blocks
  // hit, not of bytes: the 1024 cleared bytes above were repairable.
  two[10] ^= 1;
  two[3000] ^= 1;
  // Only the code is compared, as the content of the buffer after a failed repair is left open.
  EXPECT_EQ(verify(two).first, -1);
}

}  // namespace
