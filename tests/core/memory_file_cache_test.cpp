/*
 * Exercises the in-memory file cache: what adding a name stores, how entries are ordered and
 * dropped, which copy a lookup gets, and whether another thread reads whole data while entries
 * move. Tests write loose files or a pack, cache names through add, then compare the entries or
 * fetched bytes with what was written. Several rewrite a file after caching it, so the old text
 * proves a cached copy and the new text a disk read.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "core/process_state.h"
#include "tests/core/resource_test_env.h"

namespace {

using MemoryFileCache = ResourceTest;

// Slot 0 holds the oldest entry and the last slot the newest, so comparing the whole list checks
// the order too.
std::vector<std::string> names_in(int32_t group) {
  std::vector<std::string> r;
  for (int32_t s = 0; s < memory_file_cache[group].count; ++s) r.push_back(memory_file_cache[group].entries[s].name);
  return r;
}

std::string cached_text(int32_t group, int32_t slot) {
  const MemoryCacheEntry& e = memory_file_cache[group].entries[slot];
  return std::string(reinterpret_cast<const char*>(e.data.get()), static_cast<size_t>(e.size));
}

// The slot passed is the one after the last entry. At 512 entries the count equals the capacity
// and the last argument turns true, so the oldest entry makes room. res_cache_add keeps the count
// itself, unlike res_cache_remove.
int add(int32_t group, const char* name, int lookup_class = res_class_image) {
  const MemoryCacheGroup& g = memory_file_cache[group];
  return res_cache_add(group, g.count, name, lookup_class, g.count >= cache_group_capacity);
}

TEST_F(MemoryFileCache, CachingAgainMovesToTheNewestPlaceWithoutReading) {
  write_file("BG/A.png", "first");
  write_file("BG/b.png", "b");
  image_extension_order[0] = 1;
  EXPECT_EQ(add(0, "bg/a"), 0);
  EXPECT_EQ(add(0, "bg\\b.png"), 0);
  EXPECT_EQ(names_in(0), (std::vector<std::string>{"bg\\a.png", "bg\\b.png"}));
  // Disk and cache now differ. The next add spells the name another way, but case, slashes and the
  // leading "./" are normalised, so it finds the existing entry.
  write_file("BG/A.png", "changed");
  EXPECT_EQ(add(0, "./BG/A.PNG"), 0);
  EXPECT_EQ(names_in(0), (std::vector<std::string>{"bg\\b.png", "bg\\a.png"}));
  EXPECT_EQ(cached_text(0, 1), "first") << "the file is read only once";
  EXPECT_EQ(fetch("bg\\a.png"), "first") << "lookups are served from the cache";
}

TEST_F(MemoryFileCache, AFullGroupDropsItsOldestEntry) {
  for (int i = 0; i < cache_group_capacity + 1; ++i) write_file(numbered("f", i, ".png"), std::to_string(i));
  for (int i = 0; i < cache_group_capacity; ++i) ASSERT_EQ(add(1, numbered("f", i, ".png").c_str()), 0);
  // The order becomes f1 to f511, then f0, so the next add pushes out f1 and leaves f2 in front.
  EXPECT_EQ(add(1, "f0.png"), 0);  // refreshed: now the newest
  EXPECT_EQ(add(1, numbered("f", cache_group_capacity, ".png").c_str()), 0);
  EXPECT_EQ(memory_file_cache[1].count, cache_group_capacity);
  std::vector<std::string> names = names_in(1);
  EXPECT_EQ(names.front(), "f2.png");
  EXPECT_EQ(names[names.size() - 2], "f0.png");
  EXPECT_EQ(names.back(), "f512.png");
  EXPECT_EQ(std::count(names.begin(), names.end(), "f1.png"), 0) << "f1 was cached longest ago";
  write_file("f1.png", "from disk again");
  int source = 0;
  EXPECT_EQ(fetch("f1.png", &source), "from disk again");
  EXPECT_EQ(source, res_source_disk);
  EXPECT_EQ(fetch("f0.png", &source), "0");
  EXPECT_EQ(source, res_source_cache);
}

TEST_F(MemoryFileCache, AbsentNamesCacheNothing) {
  image_extension_order[0] = 1;
  sound_extension_order[0] = 2;
  // A name that matches no file returns 0 and raises nothing; -1 is for a file that was found but
  // could not be read.
  EXPECT_EQ(add(0, "nothing"), 0);
  EXPECT_EQ(add(3, "nothing", res_class_sound), 0);
  EXPECT_EQ(memory_file_cache[0].count, 0);
  EXPECT_EQ(memory_file_cache[3].count, 0);
  EXPECT_TRUE(raised_numbers().empty());
}

TEST_F(MemoryFileCache, EachGroupKeepsItsOwnCopyAndLowerGroupsServe) {
  write_file("se/x.wav", "wave");
  sound_extension_order[0] = 2;
  EXPECT_EQ(add(1, "se\\x", res_class_sound), 0);
  write_file("se/x.wav", "changed");
  EXPECT_EQ(add(2, "se\\x", res_class_sound), 0);
  EXPECT_EQ(add(2, "se\\x", res_class_sound), 0);
  ASSERT_EQ(names_in(2), std::vector<std::string>{"se\\x.wav"}) << "no second copy in the same group";
  EXPECT_EQ(cached_text(2, 0), "wave") << "copied from group 2's entry, not read from disk";
  // Marking group 2's bytes shows that the groups do not share a buffer: the lookup must still
  // return "wave", from group 1.
  memory_file_cache[2].entries[0].data[0] = 'W';
  ResourceLocation loc;
  EXPECT_EQ(res_locate(&loc, "se\\x.wav", 1), res_source_cache);
  EXPECT_EQ(loc.cache_group, 1);
  EXPECT_EQ(fetch("se\\x.wav"), "wave");
}

TEST_F(MemoryFileCache, KindsComeFromTheLookup) {
  // The member is named .png but stored as QCG; the cached entry must keep the pack's kind rather
  // than take one from the extension.
  write_pack("data.qpf", {member("ev\\a.png", "qcg-bytes", file_kind_qcg)});
  build_index();
  write_file("ev/b.png", "png");
  image_extension_order[0] = 1;
  EXPECT_EQ(add(0, "ev\\a"), 0);
  EXPECT_EQ(add(0, "ev\\b"), 0);
  EXPECT_EQ(memory_file_cache[0].entries[0].kind, file_kind_qcg);
  EXPECT_EQ(memory_file_cache[0].entries[1].kind, file_kind_png);
  ResourceLocation loc;
  std::string out;
  ASSERT_EQ(res_resolve_name(&loc, &out, "ev/a", res_class_image), 0);
  EXPECT_EQ(loc.source, res_source_cache);
  EXPECT_EQ(loc.kind, file_kind_qcg);
}

TEST_F(MemoryFileCache, FailedReadsCacheNothing) {
  write_pack("data.qpf", {member("a.png", std::string(3000, 'a'))});
  build_index();
  PackWriterMember bad = member("a.png", std::string(3000, 'a'));
  bad.hash = 1;
  // The index was built from the good pack, so the name is still found and the failure comes only
  // when the member is read.
  write_pack("data.qpf", {bad});
  EXPECT_EQ(add(0, "a.png"), -1);
  EXPECT_EQ(memory_file_cache[0].count, 0);
  EXPECT_EQ(raised_numbers(), std::vector<int32_t>{104100});
}

TEST_F(MemoryFileCache, RemoveClosesTheGapAndHandsBackTheData) {
  for (const char* n : {"a.png", "b.png", "c.png"}) {
    write_file(n, n);
    add(0, n);
  }
  ResBuffer data = res_cache_remove(0, 0);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data.get()), 5), "a.png");
  EXPECT_EQ(memory_file_cache[0].count, 3) << "the count is the caller's";
  // Removal shifts the later entries down but leaves the count at 3. Until the caller lowers it,
  // the last counted slot is stale; afterwards slot 2 is out of range and yields null.
  memory_file_cache[0].count = 2;
  EXPECT_EQ(names_in(0), (std::vector<std::string>{"b.png", "c.png"}));
  EXPECT_EQ(res_cache_remove(0, 2), nullptr);
  EXPECT_EQ(res_cache_remove(4, 0), nullptr);
}

// A "sound thread" keeps looking names up and copying them out while the
// frame thread fills and evicts the same group: every copy is whole and
// right, from the cache or, once evicted, from the disk.
TEST_F(MemoryFileCache, ConcurrentLookupsSeeWholeEntries) {
  // More files than the 512 slots, so every pass has to evict. The varying tail length makes a
  // mixed-up copy show: file 100 ends in three '#'.
  const int files = 700;
  auto content = [](int i) { return numbered("file-", i) + std::string(static_cast<size_t>(i % 97), '#'); };
  for (int i = 0; i < files; ++i) write_file(numbered("c", i, ".png"), content(i));
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0}, cached_hits{0};
  std::thread reader([&] {
    for (int round = 0; !done.load(); ++round) {
      int i = (round * 7919) % files;
      std::string name = numbered("c", i, ".png");
      std::lock_guard<EngineLock> hold(engine_lock);
      int source = 0;
      if (fetch(name.c_str(), &source) != content(i)) ++wrong;
      if (source == res_source_cache) ++cached_hits;
    }
  });
  // 31 shares no factor with 700, so a pass adds each file once. Passes mix refreshes with reads:
  // pass 1 starts with c1, added in pass 0 at i = 271 and still among its last 512 adds.
  for (int pass = 0; pass < 3; ++pass)
    for (int i = 0; i < files; ++i) add(0, numbered("c", (i * 31 + pass) % files, ".png").c_str());
  done = true;
  reader.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(memory_file_cache[0].count, cache_group_capacity);
  EXPECT_TRUE(raised_numbers().empty());
  // Recorded, not checked, because the number of hits depends on thread timing.
  RecordProperty("cached_hits", cached_hits.load());
}

// Image and sound loading take a file by a script's name through one entry
// point: a thread that does not hold engine_lock itself fetches names
// without extension while the frame thread fills and evicts the same group,
// and every copy is the named file's, whole.
TEST_F(MemoryFileCache, FetchByScriptNameSeesWholeEntries) {
  const int files = 600;
  auto content = [](int i) { return numbered("image-", i) + std::string(static_cast<size_t>(i % 89), '*'); };
  for (int i = 0; i < files; ++i) write_file(numbered("r", i, ".png"), content(i));
  image_extension_order[0] = 2;  // ".bmp" first: never present, so each name tries two candidates
  image_extension_order[1] = 1;
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::thread reader([&] {
    for (int round = 0; !done.load(); ++round) {
      int i = (round * 7919) % files;
      ResourceLocation loc;
      std::string resolved;
      // The lock is not taken here, so the call itself must keep entries from moving while it
      // copies. The upper-case "R" must resolve to the lower-case name with .png.
      int r = res_fetch_resolved(&loc, &resolved, numbered("R", i).c_str(), res_class_image);
      std::string got = r == 0 ? std::string(reinterpret_cast<const char*>(loc.data.get()), loc.size) : "";
      if (r != 0 || got != content(i) || resolved != numbered("r", i, ".png")) ++wrong;
    }
  });
  for (int pass = 0; pass < 3; ++pass)
    for (int i = 0; i < files; ++i) add(0, numbered("r", (i * 37 + pass) % files, ".png").c_str());
  done = true;
  reader.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_TRUE(raised_numbers().empty());
}

}  // namespace
