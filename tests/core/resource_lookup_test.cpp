/*
 * Checks how a resource name turns into a place to read from: its cleaned spelling, its candidate
 * extensions, then the search through memory cache, handed-over files, packs and loose files. The
 * tests work on global tables that the ResourceTest fixture resets, so they first write files,
 * build the pack index where packs matter, set the orders and flags, and then ask. res_locate
 * answers with a source number, 0 for absent or a negative error, while res_resolve_name answers 0
 * for found, 1 for absent and -1 for an error. The index stays in memory once built, so a pack can
 * be changed or deleted after it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include "core/process_state.h"
#include "core/utilities.h"
#include "tests/core/resource_test_env.h"

namespace {

using ResourceLookup = ResourceTest;

// The one file is written in upper case, so a result of 0 also shows that the disk match ignores
// case. The cleaned name is handed back even when the result is 1. In the last case the bytes 0x5C
// and 0x41 are second halves of Shift_JIS characters; treating them as a backslash and an 'A'
// would split or lower-case the name wrongly.
TEST_F(ResourceLookup, NamesResolveAlike) {
  write_file("BG/A.PNG", "a");
  struct Case {
    const char* name;
    const char* resolved;
    int result;
  } cases[] = {
      {"BG/A.PNG", "bg\\a.png", 0},
      {"bg\\a.png", "bg\\a.png", 0},
      {"./bg/a.png", "bg\\a.png", 0},
      {"bg//a.png", "bg\\a.png", 0},
      {":bg/a.png", "bg\\a.png", 0},
      {":/bg/a.png", "bg\\a.png", 0},
      {"x/../bg/a.png", "bg\\a.png", 0},
      {"../bg/a.png", "bg\\a.png", 0},
      {"bg/a.png/", "bg\\a.png", 0},
      {"my bg/a b.png", "my bg\\a b.png", 1},                    // spaces are allowed
      {"bg/.", "bg\\.", 1},                                      // a final "." stays
      {"\x83\x5C\x83\x41/A.PNG", "\x83\x5C\x83\x41\\a.png", 1},  // ソア: trail bytes untouched
  };
  for (const Case& c : cases) {
    ResourceLocation loc;
    std::string out;
    // The exact class adds no extension, so the cleaned name is the single candidate.
    EXPECT_EQ(res_resolve_name(&loc, &out, c.name, res_class_exact), c.result) << c.name;
    EXPECT_EQ(out, c.resolved) << c.name;
  }
}

// The order arrays hold codes, not file kinds: image code 1 tries .png and 2 tries .bmp, while the
// kinds number .bmp 1 and .png 2. Codes outside the known range and zeros are skipped, so {7, 0,
// 3, 9} tries .jpg alone. After a miss the output holds the last candidate tried, so {1, 2, 0, 0}
// leaves bg\a.bmp. A name that already ends in an image extension is taken as it is, even when the
// order lacks that extension.
TEST_F(ResourceLookup, ExtensionOrderDecidesTheCandidates) {
  write_file("bg/a.jpg", "jpg");
  write_file("bg/a.gif", "gif");
  write_file("se/x.ogg", "ogg");
  write_file("voice/001.ogg", "ogg");
  write_file("voice/001.wav", "wav");
  write_file("p.psd.bmp", "psd-bmp");
  // The name matches with .bmp added. A handed-over file has no kind, so its case expects kind 0.
  handover_list.push_back({"bg\\b.bmp", 1, {'h'}});
  handover_count = 1;
  struct Case {
    const char* name;
    int lookup_class;
    std::vector<uint8_t> order;
    int result;
    const char* resolved;
    uint8_t source, kind;
  } cases[] = {
      {"bg\\a", res_class_image, {1, 2, 3, 4}, 0, "bg\\a.jpg", res_source_disk, file_kind_jpg},
      {"bg\\a", res_class_image, {4, 3, 0, 0}, 0, "bg\\a.gif", res_source_disk, file_kind_gif},
      {"bg\\a", res_class_image, {7, 0, 3, 9}, 0, "bg\\a.jpg", res_source_disk, file_kind_jpg},
      {"bg\\a", res_class_image, {1, 2, 0, 0}, 1, "bg\\a.bmp", 0, 0},
      {"bg\\a", res_class_image, {0, 5, 6, 0}, 1, "(untouched)", 0, 0},
      // A candidate earlier in the order wins from any source.
      {"bg\\b", res_class_image, {2, 1, 3, 4}, 0, "bg\\b.bmp", res_source_handover, 0},
      {"bg\\a.JPG", res_class_image, {1, 2, 0, 0}, 0, "bg\\a.jpg", res_source_disk, file_kind_jpg},
      // ".psd" and ".qcg" do not count as image extensions of a name.
      {"p.psd", res_class_image, {1, 2, 0, 0}, 0, "p.psd.bmp", res_source_disk, file_kind_bmp},
      {"voice\\001", res_class_sound, {2, 0}, 0, "voice\\001.wav", res_source_disk, file_kind_wav},
      {"se\\x", res_class_sound, {2, 0}, 1, "se\\x.wav", 0, 0},
      {"se\\x", res_class_sound, {3, 1}, 0, "se\\x.ogg", res_source_disk, file_kind_ogg},
      {"bg\\a.jpg", res_class_sound, {1, 2}, 1, "bg\\a.jpg.wav", 0, 0},
      {"se/X.OGG", res_class_exact, {}, 0, "se\\x.ogg", res_source_disk, file_kind_ogg},
  };
  for (const Case& c : cases) {
    // Both arrays are rewritten in full and padded with 0, so no code from the case before can add
    // a candidate.
    for (size_t i = 0; i < 4; ++i) image_extension_order[i] = i < c.order.size() ? c.order[i] : 0;
    for (size_t i = 0; i < 2; ++i) sound_extension_order[i] = i < c.order.size() ? c.order[i] : 0;
    ResourceLocation loc;
    // The marker shows whether the call wrote a name at all: with the order {0, 5, 6, 0} there is
    // no candidate and the text must stay.
    std::string out = "(untouched)";
    SCOPED_TRACE(c.name);
    EXPECT_EQ(res_resolve_name(&loc, &out, c.name, c.lookup_class), c.result);
    EXPECT_EQ(out, c.resolved);
    EXPECT_EQ(loc.source, c.source);
    EXPECT_EQ(loc.kind, c.kind);
  }
  ResourceLocation loc;
  std::string out;
  // An unknown class gives -1 although bg\a.jpg is on disk, which keeps a wrong call apart from a
  // missing file, reported as 1.
  EXPECT_EQ(res_resolve_name(&loc, &out, "bg\\a.jpg", 5), -1);
  EXPECT_EQ(res_resolve_name(&loc, &out, "bg\\a.jpg", 2), -1);
}

TEST_F(ResourceLookup, OverlongNamesAreAbsent) {
  std::string name(res_name_limit + 1, 'a');
  ResourceLocation loc;
  std::string out;
  // A name one byte over the limit is an ordinary miss: 1 here and 0 from res_locate, with no
  // negative code and no message.
  EXPECT_EQ(res_resolve_name(&loc, &out, name.c_str(), res_class_exact), 1);
  EXPECT_EQ(res_locate(&loc, name.c_str(), 1), 0);
  // A candidate pushed over the limit by its extension is skipped too.
  std::string base = std::string(200, 'b') + "/" + std::string(res_name_limit - 2 - 201, 'c');
  // The base has res_name_limit - 2 bytes: 200, a slash and the rest. Adding ".png" makes it
  // res_name_limit + 2, so the candidate is dropped even though a file of exactly that name
  // exists.
  write_file(base + ".png", "x");
  image_extension_order[0] = 1;
  EXPECT_EQ(res_resolve_name(&loc, &out, base.c_str(), res_class_image), 1);
  EXPECT_TRUE(raised_numbers().empty());
}

// Which source serves a name held by a pack and by a loose file, for every
// combination of the four flags.
TEST_F(ResourceLookup, SourceOrderMatrix) {
  // Both sources hold qnc.qbn with different bytes, so the text that comes back tells which one
  // was read.
  write_pack("data.qpf", {member("qnbin\\qnc.qbn", "pack"), member("only\\pack.txt", "pack-only")});
  write_file("qnbin/qnc.qbn", "disk");
  write_file("only/disk.txt", "disk-only");
  build_index();
  const std::string container = root + "data.qpf";
  // Bit 0 is the single container, bit 1 the packed project, bits 2 and 3 the two disk-first
  // flags. For bits = 6 the project is packed and only the unpacked flag is set; that flag does
  // not count for a packed project, so packs still come first.
  for (int bits = 0; bits < 16; ++bits) {
    single_container = bits & 1;
    project_packed = (bits >> 1) & 1;
    disk_first_unpacked = (bits >> 2) & 1;
    disk_first_packed = (bits >> 3) & 1;
    // With a single container, every pack read opens the program file.
    static std::string container_path;
    // The lambda below captures nothing and can reach the path only because it is static. It is
    // assigned here, not in its initialiser, since a repeated run of the test has another root.
    container_path = container;
    pack_find_container = [](std::string* p, int64_t* base) {
      *p = container_path;
      *base = 0;
      return true;
    };
    // A single container overrides the other flags. Otherwise project_packed selects which of the
    // two disk-first flags decides.
    bool packs_first =
        single_container || (!project_packed && !disk_first_unpacked) || (project_packed && !disk_first_packed);
    SCOPED_TRACE(std::string("single ") + std::to_string(single_container) + std::string(" packed ") +
                 std::to_string(project_packed) + std::string(" disk-first-unpacked ") +
                 std::to_string(disk_first_unpacked) + " disk-first-packed " + std::to_string(disk_first_packed));
    EXPECT_EQ(res_packs_first(), packs_first);
    int source = 0;
    EXPECT_EQ(fetch("qnbin\\qnc.qbn", &source), packs_first ? "pack" : "disk");
    EXPECT_EQ(source, packs_first ? res_source_pack : res_source_disk);
    // A name only one source holds is found in either order.
    EXPECT_EQ(fetch("only\\pack.txt"), "pack-only");
    EXPECT_EQ(fetch("only\\disk.txt"), "disk-only");
  }
}

// The same name sits in a pack, on disk and in the hand-over list, and later in the cache as well.
// The hand-over must win over packs and disk in either disk order, and the cache must win over the
// hand-over.
TEST_F(ResourceLookup, CacheAndHandOverComeFirst) {
  write_pack("data.qpf", {member("a.png", "pack", file_kind_png)});
  write_file("a.png", "disk");
  build_index();
  // The name is in upper case while the lookups use lower case, so the match in the list ignores
  // case. The size of 8 is the length of "handover".
  handover_list.push_back({"A.PNG", 8, bytes_of("handover")});
  handover_count = 1;
  for (int first = 0; first < 2; ++first) {
    disk_first_unpacked = static_cast<uint8_t>(first);
    ResourceLocation loc;
    EXPECT_EQ(res_locate(&loc, "a.png", 1), res_source_handover);
    EXPECT_EQ(loc.kind, 0) << "a handed-over file carries no kind";
    EXPECT_EQ(loc.handover_index, 0);
    EXPECT_EQ(fetch("a.png"), "handover");
  }
  {
    // The cache entry is put in by hand under engine_lock, and the block ends before the lookups
    // so that they run with the lock released.
    std::lock_guard<EngineLock> hold(engine_lock);
    MemoryCacheEntry& e = memory_file_cache[2].entries[0];
    e.name = "a.png";
    e.size = 5;
    // This kind differs from the pack's and from the .png extension, so the check further down
    // proves that it comes from the cache entry.
    e.kind = file_kind_qcg;
    e.data.reset(static_cast<uint8_t*>(std::malloc(5)));
    std::memcpy(e.data.get(), "cache", 5);
    memory_file_cache[2].count = 1;
  }
  ResourceLocation loc;
  EXPECT_EQ(res_locate(&loc, "A.Png", 1), res_source_cache);
  EXPECT_EQ(loc.cache_group, 2);
  EXPECT_EQ(loc.cache_slot, 0);
  EXPECT_EQ(loc.kind, file_kind_qcg);
  EXPECT_EQ(fetch("a.png"), "cache");
}

TEST_F(ResourceLookup, PackHitsSetTheLocation) {
  write_pack("data.qpf", {member("x.txt", "x"), member("bg\\a.qcg", "qcg", file_kind_qcg)});
  write_pack("pac/more.qpf", {member("se\\b.ogg", "ogg", file_kind_ogg)});
  build_index();
  ResourceLocation loc;
  EXPECT_EQ(res_locate(&loc, "se\\b.ogg", 1), res_source_pack);
  EXPECT_EQ(loc.kind, file_kind_ogg);
  EXPECT_EQ(loc.pack_number, 1);
  // pack_row indexes the parallel arrays of pack_index, so its pack must agree with pack_number.
  // In the position check that follows, 8 is the length of se\b.ogg; another test name needs
  // another number.
  EXPECT_EQ(pack_index.pack[loc.pack_row], 1);
  // The member header follows the entry's kind byte.
  EXPECT_EQ(loc.member_position, pack_index.offset[loc.pack_row] + 1 + 8 + 1);
  EXPECT_EQ(res_locate(&loc, "bg\\a.qcg", 0), res_source_pack);
  EXPECT_EQ(loc.kind, file_kind_qcg) << "a pack entry gives its kind in any case";
  EXPECT_EQ(loc.pack_number, 0);
  // The key is the hash of the name exactly as passed: other spellings miss.
  EXPECT_EQ(res_locate(&loc, "BG\\A.QCG", 0), 0);
  EXPECT_EQ(res_locate(&loc, "bg/a.qcg", 0), 0);
}

TEST_F(ResourceLookup, RowsWithEqualKeysButOtherNamesArePassedOver) {
  PackWriterMember impostor = member("decoy.png", "decoy");
  // The decoy is filed under the hash of real.png, 8 bytes long. A lookup of real.png meets two
  // rows with its key and must compare the stored names. The decoy itself is not found, because no
  // row carries the hash of its own name.
  impostor.key = util_murmur2("real.png", 8);
  write_pack("data.qpf", {impostor, member("real.png", "real")});
  build_index();
  EXPECT_EQ(fetch("real.png"), "real");
  EXPECT_EQ(fetch("decoy.png"), "<absent>");
}

// A row with the right key has to be checked in its pack, so a pack that cannot be opened is an
// error and not a miss. The search must not fall through to the loose a.png, which would quietly
// serve other bytes.
TEST_F(ResourceLookup, UnopenablePackEndsTheSearch) {
  write_pack("data.qpf", {member("a.png", "pack")});
  write_file("a.png", "disk");
  write_file("b.png", "disk-b");
  build_index();
  // The rows are already in memory, so they still point at the deleted pack.
  ASSERT_EQ(unlink((root + "data.qpf").c_str()), 0);
  ResourceLocation loc;
  std::string out;
  EXPECT_EQ(res_locate(&loc, "a.png", 1), -2);
  // The order array is all zeros, but the name has its own image extension and is still a
  // candidate.
  EXPECT_EQ(res_resolve_name(&loc, &out, "a.png", res_class_image), -1);
  EXPECT_FALSE(res_exists("a.png", 0));
  EXPECT_EQ(res_cache_add(0, 0, "a.png", res_class_image, 0), -1);
  // Names without a row of that key never open the pack.
  EXPECT_EQ(fetch("b.png"), "disk-b");
  // With loose files first, the disk answers before the pack is reached.
  disk_first_unpacked = 1;
  EXPECT_EQ(fetch("a.png"), "disk");
  EXPECT_TRUE(raised_numbers().empty()) << "the search raises nothing itself";
  // Back to packs first, so that the load runs into the missing pack again. Unlike the search,
  // res_load_file raises a message.
  disk_first_unpacked = 0;
  EXPECT_EQ(res_load_file(&loc, "a.png"), -1);
  EXPECT_TRUE(raised_exactly({{901040, 1, {"[a.png]"}}}));
}

TEST_F(ResourceLookup, DiskMatchesFilesNotFolders) {
  mkdir((root + "dir.png").c_str(), 0755);
  write_file("Pic/Shot.PNG", "shot");
  ResourceLocation loc;
  // A folder with a fitting name counts as absent, as opening it would yield no file content.
  EXPECT_EQ(res_locate(&loc, "dir.png", 1), 0);
  EXPECT_EQ(res_disk_file_exists("dir.png"), 0);
  EXPECT_EQ(res_disk_file_exists("pic\\shot.png"), 1);
  EXPECT_EQ(res_locate(&loc, "pic\\shot.png", 0), res_source_disk);
  EXPECT_EQ(loc.kind, 0) << "kind only when asked for";
  EXPECT_EQ(res_locate(&loc, "pic\\shot.png", 1), res_source_disk);
  EXPECT_EQ(loc.kind, file_kind_png);
  EXPECT_EQ(fetch("pic\\shot.png"), "shot");
  // Names that would leave the game folder are absent.
  EXPECT_EQ(res_disk_file_exists("..\\outside.png"), 0);
  // The drive prefix is not stripped to reach the existing Pic/Shot.PNG.
  EXPECT_EQ(res_disk_file_exists("c:\\pic\\shot.png"), 0);
}

// Names on disk are UTF-8 while names in the engine are Shift_JIS, so a match needs a conversion
// and not a comparison of bytes.
TEST_F(ResourceLookup, ShiftJisNamesOnDisk) {
  // 画像\背景.png on disk; the trail byte 0x5C of 表 in 表紙.png too.
  write_file("\xE7\x94\xBB\xE5\x83\x8F/\xE8\x83\x8C\xE6\x99\xAF.PNG", "haikei");
  write_file("\xE8\xA1\xA8\xE7\xB4\x99.png", "hyoushi");
  image_extension_order[0] = 1;
  ResourceLocation loc;
  std::string out;
  EXPECT_EQ(res_resolve_name(&loc, &out, "\x89\xE6\x91\x9C/\x94\x77\x8C\x69", res_class_image), 0);
  EXPECT_EQ(out, "\x89\xE6\x91\x9C\\\x94\x77\x8C\x69.png");
  EXPECT_EQ(fetch(out.c_str()), "haikei");
  // The first character ends in 0x5C, the code of a backslash. Taken as a separator it would make
  // a folder "\x95" and the file would not be found.
  EXPECT_EQ(res_resolve_name(&loc, &out, "\x95\x5C\x8E\x86.PNG", res_class_image), 0);
  EXPECT_EQ(out, "\x95\x5C\x8E\x86.png");
  EXPECT_EQ(fetch(out.c_str()), "hyoushi");
}

// Case is ignored, but the whole extension must match: "a.jpeg" gives 0 although "a.Jpg" gives 3,
// and "png" without a dot has no extension.
TEST_F(ResourceLookup, KindFromExtension) {
  struct Case {
    const char* name;
    uint8_t kind;
  } cases[] = {{"a.bmp", 1}, {"a.PNG", 2}, {"a.Jpg", 3},  {"a.gif", 4}, {"a.wav", 5}, {"a.ogg", 6},
               {"a.psd", 7}, {"a.qcg", 8}, {"a.jpeg", 0}, {"a.txt", 0}, {"png", 0},   {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(res_kind_from_extension(c.name), c.kind) << c.name;
}

// With 0 as second argument files from the sources count and folders do not; with 1 only folders
// on disk count, and a wildcard is accepted.
TEST_F(ResourceLookup, ExistenceQueries) {
  write_pack("data.qpf", {member("p.txt", "p")});
  build_index();
  write_file("d.txt", "d");
  mkdir((root + "Folder").c_str(), 0755);
  // handover_count stays 0 here and H.TXT is still found, so the lookup goes by the list itself.
  handover_list.push_back({"h.txt", 1, {'h'}});
  EXPECT_TRUE(res_exists("p.txt", 0));
  EXPECT_TRUE(res_exists("d.txt", 0));
  EXPECT_TRUE(res_exists("H.TXT", 0));
  EXPECT_FALSE(res_exists("folder", 0));
  EXPECT_FALSE(res_exists("none.txt", 0));
  EXPECT_TRUE(res_exists("folder", 1));
  EXPECT_TRUE(res_exists("fold*", 1));
  EXPECT_FALSE(res_exists("d.txt", 1));
  EXPECT_FALSE(res_exists("p.txt", 1)) << "the folder test looks at the disk only";
}

TEST_F(ResourceLookup, LoadFileReportsMissingFiles) {
  ResourceLocation loc;
  EXPECT_EQ(res_load_file(&loc, "qnbin\\qnc.qbn"), -1);
  // Stops the test when the log is empty, since the next lines read its first record.
  ASSERT_EQ(msg_raised_log().size(), 1u);
  EXPECT_EQ(msg_raised_log()[0].number, 104060);
  EXPECT_EQ(msg_raised_log()[0].severity, 1);
  EXPECT_NE(msg_raised_log()[0].text.find("[qnbin\\qnc.qbn]"), std::string::npos);
  EXPECT_EQ(quit_requested.load(), 1);
  // The file appears after the failed load, and the second load must find it: a miss is not
  // remembered.
  write_file("qnbin/qnc.qbn", "commands");
  msg_reset_run();
  EXPECT_EQ(res_load_file(&loc, "qnbin\\qnc.qbn"), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(loc.data.get()), loc.size), "commands");
  EXPECT_TRUE(raised_numbers().empty());
}

// The fetch by a script's name finds what the name resolution finds, in the
// same order of candidates and sources, and reads it.
TEST_F(ResourceLookup, FetchByScriptNameReadsWhatResolutionFinds) {
  // ev\a.png carries the kind of a .qcg, so the expected kind shows that the pack entry decides
  // and not the extension.
  write_pack("data.qpf", {member("ev\\a.png", "pack-a", file_kind_qcg), member("ev\\bad.png", std::string(3000, 'b'))});
  build_index();
  write_file("bg/a.jpg", "jpg");
  write_file("ev/a.bmp", "disk-bmp");
  write_file("se/x.wav", "wave");
  handover_list.push_back({"bg\\h.bmp", 1, {'h'}});
  // The order is .png, .bmp, .jpg. So "ev/a" takes ev\a.png from the pack before ev\a.bmp on disk,
  // "BG/A" reaches .jpg as its third candidate, and "bg/none" ends with the .jpg name.
  image_extension_order[0] = 1;
  image_extension_order[1] = 2;
  image_extension_order[2] = 3;
  sound_extension_order[0] = 2;
  // Must follow the sound order, which turns se\x into se\x.wav. The later fetch then reports the
  // cache as its source, not the disk.
  ASSERT_EQ(res_cache_add(2, 0, "se\\x", res_class_sound, 0), 0);
  struct Case {
    const char* name;
    int lookup_class;
    int result;
    const char* resolved;
    const char* bytes;
    uint8_t source, kind;
  } cases[] = {
      {"BG/A", res_class_image, 0, "bg\\a.jpg", "jpg", res_source_disk, file_kind_jpg},
      {"ev/a", res_class_image, 0, "ev\\a.png", "pack-a", res_source_pack, file_kind_qcg},
      {"ev/a.bmp", res_class_image, 0, "ev\\a.bmp", "disk-bmp", res_source_disk, file_kind_bmp},
      {"bg/h", res_class_image, 0, "bg\\h.bmp", "h", res_source_handover, 0},
      {"se/x", res_class_sound, 0, "se\\x.wav", "wave", res_source_cache, file_kind_wav},
      {"bg/none", res_class_image, 1, "bg\\none.jpg", "", 0, 0},
      {"bg/a", 5, -1, "(untouched)", "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResourceLocation loc;
    std::string out = "(untouched)";
    EXPECT_EQ(res_fetch_resolved(&loc, &out, c.name, c.lookup_class), c.result);
    EXPECT_EQ(out, c.resolved);
    // After a miss data is null, so the length is forced to 0 and the comparison is with an empty
    // text.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(loc.data.get()), loc.data ? loc.size : 0), c.bytes);
    EXPECT_EQ(loc.source, c.source);
    EXPECT_EQ(loc.kind, c.kind);
  }
  EXPECT_TRUE(raised_numbers().empty());

  // A damaged member: the reader's own message, and -3.
  PackWriterMember bad = member("ev\\bad.png", std::string(3000, 'b'));
  // The bytes are intact and only the recorded hash is wrong, so no block can be repaired to match
  // it.
  bad.hash = 1;
  // The index is not built again: names and sizes are unchanged, so the rows from above still lead
  // to the members.
  write_pack("data.qpf", {member("ev\\a.png", "pack-a", file_kind_qcg), bad});
  ResourceLocation loc;
  std::string out;
  EXPECT_EQ(res_fetch_resolved(&loc, &out, "ev/bad", res_class_image), -3);
  EXPECT_EQ(loc.data, nullptr);
  EXPECT_EQ(raised_numbers(), std::vector<int32_t>{104100});
  // A pack that cannot be opened: -1 and no message of the fetch's own.
  msg_reset_run();
  ASSERT_EQ(unlink((root + "data.qpf").c_str()), 0);
  // The failure comes while locating, hence -1; the -3 above comes from reading a member that was
  // located.
  EXPECT_EQ(res_fetch_resolved(&loc, &out, "ev/a", res_class_image), -1);
  EXPECT_TRUE(raised_numbers().empty());
}

// A hostile game folder: pipes under the names the start reads, a link to
// a folder outside, a "pac" that leads outside. The start neither waits nor
// reads anything outside the game folder.
TEST_F(ResourceLookup, PipesAndLinksOutOfTheGameFolderAreNotResources) {
  // The folder lies beside the root, not in it, and the process id keeps test processes running at
  // the same time apart.
  const std::string outside = root + "../outside-" + std::to_string(getpid()) + "/";
  mkdir(outside.c_str(), 0755);
  write_file("data.qpf", "");
  ASSERT_EQ(unlink((root + "data.qpf").c_str()), 0);
  // Opening a pipe for reading normally blocks until a writer appears. There is none, so a plain
  // open in build_index or fetch would hang the test.
  ASSERT_EQ(mkfifo((root + "data.qpf").c_str(), 0600), 0);
  mkdir((root + "qnbin").c_str(), 0755);
  ASSERT_EQ(mkfifo((root + "qnbin/qnc.qbn").c_str(), 0600), 0);
  ASSERT_TRUE(pack_writer_save(outside, "secret.txt", bytes_of("secret")));
  ASSERT_TRUE(pack_writer_save(outside, "other.qpf", pack_writer_build({member("o.png", "outside pack")})));
  // Through this link bg\secret.txt does exist for the system, so "<absent>" below means that the
  // link was refused.
  ASSERT_EQ(symlink(outside.c_str(), (root + "bg").c_str()), 0);
  ASSERT_EQ(symlink(outside.c_str(), (root + "pac").c_str()), 0);
  build_index();
  EXPECT_EQ(pack_count, 0) << "neither the pipe nor the pack outside is registered";
  EXPECT_EQ(fetch("qnbin\\qnc.qbn"), "<absent>");
  EXPECT_EQ(fetch("bg\\secret.txt"), "<absent>");
  EXPECT_EQ(fetch("o.png"), "<absent>");
  EXPECT_TRUE(raised_numbers().empty());
  // TearDown removes root alone, so the outside folder is deleted here.
  std::string cmd = "rm -rf '" + outside + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
