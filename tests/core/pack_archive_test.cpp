/*
 * Writes small pack files under a scratch folder, indexes them, and checks what the index, the
 * lookups and the raised messages then hold. The usual path is write_pack, then an index build,
 * then fetch or a look at pack_index. The build fills globals such as pack_list, pack_index and
 * pack_count, so a test that wants a fresh start calls pack_reset_index, and msg_reset_run where
 * earlier messages would spoil a later check. Packs that must be refused go to pack_build_index
 * directly, because its -1 is then compared along with the message number. Two helpers, read_calls
 * and lookup_by_reading, give the lookup tests an outside measure to compare with.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <set>

#include "core/utilities.h"
#include "project_keys.h"
#include "tests/core/resource_test_env.h"

namespace {

using PackArchive = ResourceTest;

TEST_F(PackArchive, NameTableIsThePermutationOfTheProjectKeys) {
  // 256 entries with 256 distinct values mean that no byte value is lost or doubled, so the table
  // can be inverted.
  std::set<uint8_t> seen(std::begin(pack_name_table), std::end(pack_name_table));
  EXPECT_EQ(seen.size(), 256u);
  int moved = 0;
  // A table that maps each byte to itself would pass the distinctness check too; counting the
  // moved entries rules that out.
  for (int i = 0; i < 256; ++i) moved += pack_name_table[i] != i;
  EXPECT_GT(moved, 0);
  uint8_t expect[256];
  for (int i = 0; i < 256; ++i) expect[i] = static_cast<uint8_t>(i);
  // The swaps are applied to the identity in list order, pair i being elements 2i and 2i + 1. The
  // order matters as soon as one index occurs in two pairs.
  for (int i = 0; i < 12; ++i)
    std::swap(expect[quolen_keys::pack_name_swaps[2 * i]], expect[quolen_keys::pack_name_swaps[2 * i + 1]]);
  EXPECT_TRUE(std::equal(std::begin(expect), std::end(expect), pack_name_table));
  for (int len = 0; len < 256; ++len)
    EXPECT_EQ(pack_unscramble_length(pack_writer_scramble_length(static_cast<uint8_t>(len))), len);
  // Name bytes are stored complemented: 'a' is 0x61 and is stored as 0x9E. The byte 0x5C is also
  // the code of a backslash, and it must come back unchanged after 0x83.
  const uint8_t stored[] = {static_cast<uint8_t>(~'a'), static_cast<uint8_t>(~0x83), static_cast<uint8_t>(~0x5C)};
  std::string name;
  pack_unscramble_name(stored, 3, &name);
  EXPECT_EQ(name, "a\x83\x5C");
}

TEST_F(PackArchive, EntriesReadBackFieldByField) {
  PackWriterMember a = member("Bg\\A.png", std::string(1500, 'a'), file_kind_png, true);
  PackWriterMember b = member("x", "xyz", file_kind_qcg);
  // This offset needs 37 bits, so a reader that kept only 32 of them would fail the comparison
  // below. The entry is only parsed here, so no data has to lie there.
  b.data_offset = 0x123456789Aull;
  PackWriterLayout layout;
  std::vector<uint8_t> bytes = pack_writer_build({a, b}, {}, &layout);
  // The directory starts right behind the 32-byte header.
  const uint8_t* dir = bytes.data() + 32;
  PackEntry e;
  size_t next = 0;
  ASSERT_TRUE(pack_parse_entry(dir, layout.directory_size, 0, &e, &next));
  // The key is the hash of the lower-cased name, while the name itself keeps its stored case.
  EXPECT_EQ(e.key, util_murmur2("bg\\a.png", 8));
  EXPECT_EQ(e.name, "Bg\\A.png");
  EXPECT_EQ(e.name_length, 8);
  EXPECT_EQ(e.kind, file_kind_png);
  EXPECT_EQ(e.compression, 1);
  EXPECT_EQ(e.size, 1500u);
  EXPECT_EQ(e.stored_size, layout.members[0].stored_size);
  EXPECT_EQ(e.data_offset, layout.members[0].data_at);
  // The hash covers the bytes as they are stored, here the compressed ones, not the 1,500 bytes
  // they unpack to.
  EXPECT_EQ(e.hash, util_murmur2(bytes.data() + layout.members[0].data_at, layout.members[0].stored_size));
  // An entry takes 27 fixed bytes plus its name, so the second one starts at 35. With its
  // one-letter name it takes 28 more, which makes the directory 63 bytes.
  EXPECT_EQ(next, 27u + 8);
  ASSERT_TRUE(pack_parse_entry(dir, layout.directory_size, next, &e, &next));
  EXPECT_EQ(e.name, "x");
  EXPECT_EQ(e.compression, 0);
  EXPECT_EQ(e.data_offset, 0x123456789Aull);
  EXPECT_EQ(next, layout.directory_size);
  EXPECT_FALSE(pack_parse_entry(dir, layout.directory_size, next, &e, &next));
  // With the size cut to 62, only 27 bytes remain from position 35 where the entry needs 28.
  // Parsing has to fail rather than read one byte past the end.
  EXPECT_FALSE(pack_parse_entry(dir, layout.directory_size - 1, 27 + 8, &e, &next));
}

TEST_F(PackArchive, ScanFindsTheGameFolderAndItsPacFolder) {
  write_pack("pac/voice.qpf", {member("v.ogg", "v")});
  write_pack("Data.QPF", {member("d.png", "d")});
  // Only one level of "pac" is searched, so this pack and the one in "other" stay out of the list.
  write_pack("pac/pac/deep.qpf", {member("deep.png", "x")});
  write_pack("other/x.qpf", {member("other.png", "x")});
  write_pack("pac/Update2.QPF", {member("u.png", "u")});
  write_file("notes.qpf", "not a pack at all");
  write_file("a.qp", "short");
  build_index();
  // Base packs come first, those of the game folder before those of its pac folder, and update
  // packs follow. Paths are listed in lower case with a leading ".\".
  ASSERT_EQ(pack_count, 3);
  EXPECT_EQ(pack_list[0], ".\\data.qpf");
  EXPECT_EQ(pack_list[1], ".\\pac\\voice.qpf");
  EXPECT_EQ(pack_list[2], ".\\pac\\update2.qpf");
  // Slots count from 0 while file names count from 1, so update2 sits in slot 1.
  EXPECT_EQ(pack_update_slots[1], ".\\pac\\update2.qpf");
  EXPECT_EQ(pack_entry_total, 3);
  EXPECT_EQ(fetch("v.ogg"), "v");
  EXPECT_EQ(fetch("d.png"), "d");
  EXPECT_EQ(fetch("u.png"), "u");
  EXPECT_EQ(fetch("deep.png"), "<absent>");
  EXPECT_EQ(fetch("other.png"), "<absent>");
  EXPECT_TRUE(raised_numbers().empty()) << "a file without the magic is skipped silently";
  EXPECT_EQ(project_packed, 0);
}

TEST_F(PackArchive, UpdatePacksReplaceMembersHighestNumberLast) {
  write_pack("data.qpf", {member("bg\\a.png", "base"), member("bg\\b.png", "base-b")});
  write_pack("pac/update1.qpf", {member("bg\\a.png", "update1"), member("bg\\c.png", "new")});
  build_index();
  EXPECT_EQ(fetch("bg\\a.png"), "update1");
  EXPECT_EQ(fetch("bg\\b.png"), "base-b");
  EXPECT_EQ(fetch("bg\\c.png"), "new");

  pack_reset_index();
  // update3 lies in the game folder and update1 in the pac folder. If the folder order decided,
  // update1 would register last and win.
  write_pack("update3.qpf", {member("bg\\a.png", "update3")});
  build_index();
  EXPECT_EQ(fetch("bg\\a.png"), "update3") << "update3 registers after update1 wherever it lies";
  int live = 0;
  uint32_t key = util_murmur2("bg\\a.png", 8);
  // A replaced member's row stays in the index and only its key changes, so counting the rows that
  // still carry the key counts the live ones.
  for (size_t r = 0; r < pack_index.key.size(); ++r) live += pack_index.key[r] == key;
  EXPECT_EQ(live, 1) << "replaced rows lose their key";
}

TEST_F(PackArchive, AnUpdatePackMayReplaceAMemberWhoseKeyIsZero) {
  PackWriterMember base = member("z.png", "base");
  base.key = 0;
  PackWriterMember upd = member("z.png", "update");
  upd.key = 0;
  write_pack("data.qpf", {base});
  write_pack("update1.qpf", {upd});
  build_index();
  std::multiset<uint32_t> keys(pack_index.key.begin(), pack_index.key.end());
  // The live row keeps key 0, so the replaced row has to get something else, here 1. Were it given
  // 0 as well, a lookup for key 0 could still reach the old member.
  EXPECT_EQ(keys, (std::multiset<uint32_t>{0, 1}));
}

TEST_F(PackArchive, DuplicateNamesInBasePacksStopTheStart) {
  write_pack("a.qpf", {member("bg\\a.png", "1")});
  write_pack("b.qpf", {member("BG\\A.png", "2")});  // stored differently: not a duplicate
  build_index();
  pack_reset_index();
  // This name matches the one in a.qpf byte for byte. The one in b.qpf has the same key but
  // another spelling, which is why the first build passed.
  write_pack("c.qpf", {member("bg\\a.png", "3")});
  EXPECT_EQ(pack_build_index(), -1);
  EXPECT_TRUE(raised_exactly({{104150, 0, {"[bg\\a.png]"}}}));
  pack_reset_index();
  msg_reset_run();
  // With a.qpf and c.qpf gone, the only repeat left is the one inside self.qpf, so the message
  // must come from two rows of a single pack.
  unlink((root + "a.qpf").c_str());
  unlink((root + "c.qpf").c_str());
  write_pack("self.qpf", {member("x.png", "1"), member("x.png", "2")});
  EXPECT_EQ(pack_build_index(), -1);
  EXPECT_EQ(raised_numbers(), std::vector<int32_t>{104150});
}

// A crafted directory whose entries all carry one key: the duplicate rule
// looks each (key, stored name) up once instead of comparing every row with
// every earlier row of its key (99,999 rows of one key took 22 s to check).
TEST_F(PackArchive, ManyRowsOfOneKeyAreCheckedInOnePass) {
  // The largest total that is still accepted: rows - 1 members in the base pack and one in the
  // update pack.
  const int rows = pack_entry_limit - 1;
  auto crafted = [](int i) {
    PackWriterMember m = member(numbered("m", i), "x");
    m.key = 7;
    m.repair = false;
    return m;
  };
  std::vector<PackWriterMember> members;
  members.reserve(rows);
  for (int i = 0; i < rows - 1; ++i) members.push_back(crafted(i));
  write_pack("data.qpf", members);
  // The index lies within the range written above, so the update pack repeats an existing name and
  // must replace that row instead of adding a new name.
  PackWriterMember replaced = crafted(rows / 2);
  replaced.data = bytes_of("update");
  write_pack("update1.qpf", {replaced});
  build_index();
  int live = 0, given_up = 0;
  // The conditional picks which of the two counters is raised, so each row is counted once.
  for (uint32_t k : pack_index.key) (k == 7 ? live : given_up) += 1;
  EXPECT_EQ(live, rows - 1) << "every name once, the replaced one from the update pack";
  EXPECT_EQ(given_up, 1);

  // The same names twice in base packs: the first repeat stops the start.
  pack_reset_index();
  unlink((root + "update1.qpf").c_str());
  // crafted(3) is named "m3", which data.qpf already holds. Without an update pack in play this is
  // a plain duplicate.
  write_pack("more.qpf", {crafted(3)});
  EXPECT_EQ(pack_build_index(), -1);
  EXPECT_TRUE(raised_exactly({{104150, 0, {"[m3]"}}}));
}

// Read calls this process has made so far (-1 where the host does not count
// them).
long long read_calls() {
  long long n = -1;
  if (FILE* f = std::fopen("/proc/self/io", "r")) {
    char line[128];
    // On Linux the line "syscr" holds the number of read system calls. Other lines do not match
    // the format and leave n untouched.
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "syscr: %lld", &n) == 1) break;
    std::fclose(f);
  }
  return n;
}

// A crafted directory whose rows all carry the key of one name: a lookup of
// that name compares the rows' names kept from the directory instead of
// opening the pack and reading the name again for every row (99,999 opens
// and 0.7 s a lookup before).
TEST_F(PackArchive, LookupsAmongManyRowsOfOneKeyReadNoNameAgain) {
  const int rows = pack_entry_limit - 1;
  const uint32_t key = util_murmur2("bg\\a.png", 8);
  std::vector<PackWriterMember> members;
  members.reserve(rows);
  // These rows share the key of the wanted name but not the name, so the key alone cannot tell
  // them apart and a lookup has to compare names.
  for (int i = 0; i < rows - 1; ++i) {
    PackWriterMember m = member(numbered("m", i), "x");
    m.key = key;
    m.repair = false;
    members.push_back(std::move(m));
  }
  // The wanted member is stored last and in capitals. Its key comes from the lower-cased name, so
  // it equals the key forced on the others.
  members.push_back(member("BG\\A.png", "found", file_kind_png));
  write_pack("data.qpf", members);
  build_index();
  if (read_calls() < 0) GTEST_SKIP() << "the host does not count read calls";
  const int lookups = 20;
  long long before = read_calls();
  for (int i = 0; i < lookups; ++i) {
    ResourceLocation loc;
    ASSERT_EQ(res_locate(&loc, "bg\\a.png", 1), res_source_pack) << i;
    ASSERT_EQ(loc.kind, file_kind_png);
  }
  // The bound covers the 20 lookups together: a single one that read once per row would already
  // exceed it.
  EXPECT_LT(read_calls() - before, rows) << "the lookups read the directory again, row by row";
  EXPECT_EQ(fetch("bg\\a.png"), "found");
}

// The lookup as the directory describes it: the rows of the name's key in
// index order, each row's name read from its pack; the first whose name
// equals the one looked up without regard to case wins, and a candidate's
// pack that does not open fails the lookup.
struct ReadLookup {
  int result = 0;  // 2 found, 0 absent, -2 a pack did not open
  int32_t row = -1;
  uint8_t kind = 0;
  // Position in the pack just behind the kind byte, where the rest of the entry begins.
  int64_t member_position = 0;
};
ReadLookup lookup_by_reading(const char* name) {
  ReadLookup found;
  uint32_t key = util_murmur2(name, std::strlen(name));
  for (size_t row = 0; row < pack_index.key.size(); ++row) {
    if (pack_index.key[row] != key) continue;
    PackHandle h;
    // One candidate whose pack does not open ends the search, even if a later row would have
    // matched.
    if (pack_open(&h, pack_list[pack_index.pack[row]].c_str()) != 0) return {-2};
    uint8_t stored_length = 0, stored[256], kind = 0;
    // The row's offset points at the length byte of the entry, behind the key. The name follows,
    // then the kind.
    pack_seek(&h, pack_index.offset[row]);
    bool read = pack_read_byte(&h, &stored_length);
    uint8_t length = pack_unscramble_length(stored_length);
    // The reads stop at the first failure. A row that cannot be read in full counts as no match
    // and the search goes on.
    read = read && pack_read_bytes(&h, stored, length) && pack_read_byte(&h, &kind);
    std::string entry;
    pack_unscramble_name(stored, length, &entry);
    // The position has to be taken before the handle is closed.
    found.member_position = pack_tell(&h);
    pack_close(&h);
    if (read && res_names_equal_nocase(entry.c_str(), name)) {
      found.result = res_source_pack;
      found.row = static_cast<int32_t>(row);
      found.kind = kind;
      return found;
    }
  }
  // A new value is returned instead of found, which may still hold the position of the last row
  // that did not match.
  return {0};
}

// Rows of one key in several packs, names that differ only in case, and rows
// an update pack gave up: the lookup finds the row, kind and member that
// reading every candidate's name from its pack finds, and fails where that
// meets a pack gone since start-up.
TEST_F(PackArchive, LookupsFindTheRowThatReadingTheNamesFinds) {
  const uint32_t key_a = util_murmur2("a.png", 5), key_b = util_murmur2("b.png", 5);
  // Makes n members called prefix0, prefix1 and so on, each holding its own name as data and
  // carrying a key that does not belong to that name.
  auto rows_of_key = [](const char* prefix, int n, uint32_t key) {
    std::vector<PackWriterMember> v;
    for (int i = 0; i < n; ++i) {
      PackWriterMember m = member(numbered(prefix, i), numbered(prefix, i));
      m.key = key;
      v.push_back(std::move(m));
    }
    return v;
  };
  std::vector<PackWriterMember> a = rows_of_key("m", 60, key_a), b = rows_of_key("n", 60, key_a),
                                c = rows_of_key("o", 30, key_b);
  a.push_back(member("A.png", "in a", file_kind_png));
  // In a.qpf "A.PNG" lands at position 30, ahead of "A.png" at the end. Both match a lookup
  // without regard to case, so the order of the rows decides.
  a.insert(a.begin() + 30, member("A.PNG", "in a too", file_kind_gif));
  b.insert(b.begin() + 20, member("a.PNG", "in b", file_kind_bmp));
  // The rows with key_b are named "o0" and so on. A lookup of "b.png" therefore meets candidates
  // but no match, which tests the absent result.
  b.insert(b.end(), c.begin(), c.end());
  c = rows_of_key("p", 40, key_a);
  c.insert(c.begin(), member("a.png", "in c", file_kind_jpg));
  // The last of six rows is "m5", which replaces the one in a.qpf, and "a.PNG" has the exact
  // spelling used in b.qpf. Spellings that differ in case are separate members and stay.
  PackWriterMember replaced_m5 = rows_of_key("m", 6, key_a).back(), replaced_b = member("a.PNG", "update", 0);
  write_pack("a.qpf", a);
  write_pack("b.qpf", b);
  write_pack("c.qpf", c);
  write_pack("update1.qpf", {replaced_m5, replaced_b});
  build_index();
  // The index is built once and kept while packs are moved away, so its rows still point at a file
  // that no longer opens.
  for (const char* gone : {"", "c.qpf", "b.qpf", "a.qpf", "update1.qpf"}) {
    std::string away = root + gone + ".away";
    if (*gone) {
      ASSERT_EQ(rename((root + gone).c_str(), away.c_str()), 0) << gone;
    }
    for (const char* name : {"a.png", "b.png"}) {
      ReadLookup want = lookup_by_reading(name);
      ResourceLocation loc;
      ASSERT_EQ(pack_find_entry(&loc, name), want.result) << name << " without " << gone;
      // When the name is absent or a pack is gone, only the result is compared; the other fields
      // of loc are left out.
      if (want.result != res_source_pack) continue;
      EXPECT_EQ(loc.pack_row, want.row) << name << " without " << gone;
      EXPECT_EQ(loc.pack_number, pack_index.pack[want.row]);
      EXPECT_EQ(loc.kind, want.kind);
      EXPECT_EQ(loc.member_position, want.member_position);
    }
    // The pack is moved back so that the next round misses only its own.
    if (*gone) {
      ASSERT_EQ(rename(away.c_str(), (root + gone).c_str()), 0) << gone;
    }
  }
}

TEST_F(PackArchive, VersionsBelow234AreRefused) {
  // The version is compared as a signed number: -1 is refused, though read as unsigned it would be
  // far above 234.
  for (int32_t version : {233, 234, 490, -1}) {
    pack_reset_index();
    msg_reset_run();
    PackWriterOptions o;
    o.version = version;
    write_pack("data.qpf", {member("a.png", "a")}, o);
    bool accepted = version >= 234;
    EXPECT_EQ(pack_build_index(), accepted ? 0 : -1) << version;
    EXPECT_TRUE(raised_exactly(accepted ? std::vector<ExpectedMsg>{}
                                        : std::vector<ExpectedMsg>{{104120, 1, {"[.\\data.qpf]"}}}))
        << version;
  }
}

TEST_F(PackArchive, AtMost99Packs) {
  // Writes p100.qpf to p198.qpf without members. Empty packs are valid and count towards the
  // limit, so p199.qpf below is the hundredth.
  for (int i = 0; i < 99; ++i) write_pack(numbered("p", 100 + i, ".qpf"), {});
  build_index();
  EXPECT_EQ(pack_count, 99);
  pack_reset_index();
  write_pack("p199.qpf", {});
  EXPECT_EQ(pack_build_index(), -1);
  EXPECT_TRUE(raised_exactly({{104130, 1, {" 100 "}}}));
}

TEST_F(PackArchive, EntryTotalStaysBelow100000) {
  std::vector<PackWriterMember> many;
  for (int i = 0; i < 99999; ++i) {
    PackWriterMember m;
    char name[16];
    std::snprintf(name, sizeof name, "f%05d", i);
    m.name = name;
    // The data is the low byte of the number, so a wrong row shows up in the content: 4711 gives
    // 103, as 4711 - 18 * 256 = 103.
    m.data = {static_cast<uint8_t>(i)};
    m.repair = false;
    many.push_back(std::move(m));
  }
  write_pack("big.qpf", many);
  build_index();
  EXPECT_EQ(pack_entry_total, 99999);
  EXPECT_TRUE(std::is_sorted(pack_index.key.begin(), pack_index.key.end()));
  for (int i : {0, 4711, 99998}) {
    char name[16];
    std::snprintf(name, sizeof name, "f%05d", i);
    EXPECT_EQ(fetch(name), std::string(1, static_cast<char>(i))) << name;
  }
  pack_reset_index();
  // The limit applies to the sum over the packs: 99,999 and 1 make 100,000, although each pack
  // alone would pass.
  write_pack("one.qpf", {member("one.png", "1")});
  EXPECT_EQ(pack_build_index(), -1);
  EXPECT_TRUE(raised_exactly({{104140, 1, {" 100000 "}}}));
}

TEST_F(PackArchive, HugeClaimedCountsAreRefusedNotTrusted) {
  // The last two counts turn negative as signed 32-bit numbers and would slip under a signed upper
  // limit. The directory is empty, yet the number expected is that of the entry limit, not of a
  // malformed directory.
  for (uint32_t count : {100000u, 0x80000000u, 0xFFFFFFFFu}) {
    pack_reset_index();
    msg_reset_run();
    PackWriterOptions o;
    o.entry_count = count;
    write_pack("data.qpf", {}, o);
    EXPECT_EQ(pack_build_index(), -1) << count;
    EXPECT_EQ(raised_numbers(), std::vector<int32_t>{104140}) << count;
  }
}

TEST_F(PackArchive, TheCompiledProgramInAPackMarksTheProjectPacked) {
  write_pack("a.qpf", {member("x.png", "x")});
  build_index();
  EXPECT_EQ(project_packed, 0);
  // The member is stored in capitals, so the check for the compiled program must not depend on
  // case.
  write_pack("b.qpf", {member("QNBIN\\QNCFG.QBN", "cfg")});
  build_index();
  EXPECT_EQ(project_packed, 1);
}

// Directories that break the format are refused with the format message,
// whatever field is wrong.
TEST_F(PackArchive, MalformedDirectoriesAreRefused) {
  struct Case {
    const char* what;
    // The edits patch little-endian header fields: byte 8 is the low byte of the entry count, byte
    // 12 that of the directory size. The single entry needs 27 + 5 = 32 bytes, so a size of 30 is
    // too small. Its name length follows the 4-byte key, at 32 + 4. Cutting the file to 40 bytes
    // leaves the header and 8 bytes of directory.
    std::function<void(std::vector<uint8_t>*)> damage;
  } cases[] = {
      {"count beyond the directory", [](std::vector<uint8_t>* b) { (*b)[8] = 3; }},
      {"directory beyond the file",
       [](std::vector<uint8_t>* b) {
         (*b)[12] = 0xFF;
         (*b)[13] = 0xFF;
       }},
      {"directory too small for its entries", [](std::vector<uint8_t>* b) { (*b)[12] = 30; }},
      {"name runs past the directory",
       [](std::vector<uint8_t>* b) { (*b)[32 + 4] = pack_writer_scramble_length(250); }},
      {"header cut short", [](std::vector<uint8_t>* b) { b->resize(10); }},
      {"directory cut short", [](std::vector<uint8_t>* b) { b->resize(40); }},
  };
  for (const Case& c : cases) {
    pack_reset_index();
    msg_reset_run();
    // A fresh one-member pack is built per case, so one edit cannot mask the next.
    std::vector<uint8_t> bytes = pack_writer_build({member("a.png", "aaaa")});
    c.damage(&bytes);
    ASSERT_TRUE(pack_writer_save(root, "data.qpf", bytes));
    EXPECT_EQ(pack_build_index(), -1) << c.what;
    EXPECT_EQ(raised_numbers(), std::vector<int32_t>{104120}) << c.what;
  }
}

TEST_F(PackArchive, FolderQueueLimits) {
  // 33 nested "pac" folders: queuing from depth 32 fails.
  std::string deep = "pac";
  for (int i = 0; i < 33; ++i) deep += "/pac";
  write_file(deep + "/x.txt", "x");
  // The first argument limits the descent. At 100 it is out of the way and the queue's own depth
  // bound is met; at 31 the scan ends before that bound and succeeds.
  EXPECT_EQ(pack_scan_folders(100, "."), -1);
  EXPECT_EQ(raised_numbers(), std::vector<int32_t>{104111});
  EXPECT_EQ(pack_scan_folders(31, "."), 0) << "a limit that stops the descent first";

  // Eight spellings of "pac" per level: the 1,001st queued folder fails.
  msg_reset_run();
  std::string wide = root + "wide/";
  mkdir(wide.c_str(), 0755);
  // These are eight different folders only on a file system that tells case apart.
  const char* spellings[] = {"pac", "Pac", "pAc", "paC", "PAc", "PaC", "pAC", "PAC"};
  std::vector<std::string> level = {""};
  for (int depth = 0; depth < 4; ++depth) {
    std::vector<std::string> next;
    for (const std::string& f : level)
      for (const char* s : spellings) {
        // The levels hold 8, 64, 512 and, cut off here, 1,000 folders. That makes 1,584, more than
        // the queue takes, while four levels stay well clear of the depth bound.
        if (next.size() >= 1000) break;
        next.push_back(f + s + "/");
        mkdir((wide + next.back()).c_str(), 0755);
      }
    level = next;
  }
  // Moving the game folder keeps the deep chain made above out of this scan.
  res_game_folder = wide;
  EXPECT_EQ(pack_scan_folders(10, "."), -1);
  EXPECT_EQ(raised_numbers(), std::vector<int32_t>{104110});
}

// A pack appended to the program file: the only base pack, read at its base.
TEST_F(PackArchive, SingleContainerReadsThePackInsideTheProgramFile) {
  // Static because the finder lambda below captures nothing and can only use names with static
  // storage.
  static std::string program;
  program = root + "game.bin";
  PackWriterOptions o;
  // The pack starts behind 777 bytes of other data, and the finder below must report the same
  // number as its base. Offsets inside the pack count from there.
  o.prefix = bytes_of(std::string(777, 'E'));
  PackWriterMember z = member("qnbin\\qnc.qbn", std::string(3000, 'c'), 0, true);
  ASSERT_TRUE(pack_writer_save(root, "game.bin", pack_writer_build({member("a.png", "in-container"), z}, o)));
  // Two loose packs that a folder scan would pick up; the container must keep both out.
  write_pack("data.qpf", {member("b.png", "loose pack")});
  write_pack("update1.qpf", {member("a.png", "updated")});
  pack_find_container = [](std::string* path, int64_t* base) {
    *path = program;
    *base = 777;
    return true;
  };
  single_container = 1;
  project_packed = 1;
  build_index();
  EXPECT_EQ(pack_count, 1);
  EXPECT_EQ(pack_list[0], pack_container_placeholder);
  EXPECT_EQ(fetch("a.png"), "in-container");
  EXPECT_EQ(fetch("qnbin\\qnc.qbn"), std::string(3000, 'c'));
  EXPECT_EQ(fetch("b.png"), "<absent>") << "no folder scan with a container, so no update packs either";
}

TEST_F(PackArchive, WithoutAnAppendedPackTheContainerDoesNotOpen) {
  single_container = 1;
  // The build returns 0 with no packs listed, so the return value alone does not show that the
  // container failed to open.
  EXPECT_EQ(pack_build_index(), 0) << "the container's refusal is a message of its own";
  EXPECT_EQ(pack_count, 0);
  EXPECT_TRUE(raised_exactly({{901040, 1, {"[*]"}}}));
}

TEST_F(PackArchive, HandleReadsStayInsideThePack) {
  // The length is passed because the literal contains zero bytes and would otherwise end after
  // "QPF".
  ASSERT_TRUE(pack_writer_save(root, "p.qpf", bytes_of(std::string("QPF\0\xEA\x01\0\0", 8))));
  PackHandle h;
  ASSERT_EQ(pack_open(&h, ".\\p.qpf"), 0);
  uint8_t b = 0;
  uint32_t v = 0;
  uint64_t w = 0;
  EXPECT_TRUE(pack_read_u32(&h, &v));
  // Numbers are little-endian: 'Q' 0x51, 'P' 0x50, 'F' 0x46 and 0 give 0x465051. The next four
  // bytes give 0xEA + 0x100 = 490.
  EXPECT_EQ(v, 0x465051u);
  EXPECT_TRUE(pack_read_u32(&h, &v));
  EXPECT_EQ(v, 490u);
  EXPECT_EQ(pack_tell(&h), 8);
  EXPECT_FALSE(pack_read_byte(&h, &b));
  pack_seek(&h, 4);
  EXPECT_FALSE(pack_read_u64(&h, &w)) << "only 4 bytes remain";
  // A read that fails for lack of bytes must not hand out the part it could have got.
  EXPECT_EQ(w, 0u);
  // The seek itself reports nothing; a position before the start shows only when the next read
  // fails.
  pack_seek(&h, -1);
  EXPECT_FALSE(pack_read_byte(&h, &b));
  pack_close(&h);
  EXPECT_EQ(h.open, 0);
  EXPECT_EQ(pack_open(&h, ".\\missing.qpf"), -1);
}

}  // namespace
