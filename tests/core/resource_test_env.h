// A temporary game folder with the resource store reset around it: no
// packs, no cache, no hand-over, every source-order flag 0, a fresh
// message run.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/memory_file_cache.h"
#include "core/messages.h"
#include "core/pack_archive.h"
#include "core/resource_lookup.h"
#include "core/resource_readers.h"
#include "platform/host_fs.h"
#include "tests/support/pack_writer.h"

inline void reset_resource_store() {
  pack_reset_index();
  res_cache_clear();
  handover_list.clear();
  handover_count = 0;
  project_packed = single_container = disk_first_unpacked = disk_first_packed = 0;
  for (uint8_t& c : image_extension_order) c = 0;
  for (uint8_t& c : sound_extension_order) c = 0;
  pack_find_container = [](std::string*, int64_t*) { return false; };
  msg_reset_run();
  pack_build_name_table();
}

// Message numbers raised since the last reset, in order.
inline std::vector<int32_t> raised_numbers() {
  std::vector<int32_t> r;
  for (const MsgRecord& m : msg_raised_log()) r.push_back(m.number);
  return r;
}

// One expected numbered message: its number, severity and the argument
// texts that its text must show.
struct ExpectedMsg {
  int32_t number;
  uint8_t severity;
  std::vector<std::string> args;
};

// True when exactly these messages were raised since the last reset.
inline ::testing::AssertionResult raised_exactly(const std::vector<ExpectedMsg>& expected) {
  std::vector<MsgRecord> log = msg_raised_log();
  auto describe = [&]() {
    std::string d;
    for (const MsgRecord& m : log)
      d += std::string(" ") + std::to_string(m.number) + std::string(":") + std::to_string(m.severity);
    return d.empty() ? std::string(" none") : d;
  };
  if (log.size() != expected.size())
    return ::testing::AssertionFailure() << "raised" << describe() << ", expected " << expected.size();
  for (size_t i = 0; i < log.size(); ++i) {
    if (log[i].number != expected[i].number || log[i].severity != expected[i].severity)
      return ::testing::AssertionFailure() << "raised" << describe() << ", expected " << expected[i].number << ":"
                                           << int(expected[i].severity) << " at " << i;
    for (const std::string& a : expected[i].args)
      if (log[i].text.find(a) == std::string::npos)
        return ::testing::AssertionFailure() << "message " << log[i].number << " does not show \"" << a << "\"";
  }
  return ::testing::AssertionSuccess();
}

// prefix + number + suffix.
inline std::string numbered(const char* prefix, long number, const char* suffix = "") {
  std::string s = prefix;
  s += std::to_string(number);
  s += suffix;
  return s;
}

inline std::vector<uint8_t> bytes_of(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Deterministic filler that compresses a little but not to nothing.
inline std::vector<uint8_t> pattern_bytes(size_t n, uint32_t seed = 1) {
  std::vector<uint8_t> v(n);
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    v[i] = static_cast<uint8_t>((x >> 16) % 23 + 'a');
  }
  return v;
}

class ResourceTest : public ::testing::Test {
 protected:
  std::string root;

  void SetUp() override {
    char tmpl[] = "/tmp/quolen-res-XXXXXX";
    root = mkdtemp(tmpl);
    root += '/';
    plat_fs_set_base_folder(root);
    res_game_folder = root;
    reset_resource_store();
  }
  void TearDown() override {
    reset_resource_store();
    plat_fs_set_base_folder("");
    res_game_folder.clear();
    std::string cmd = "rm -rf '" + root + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << root;
  }

  // A loose file (host name, '/' separators).
  void write_file(const std::string& relative, const std::string& content) {
    ASSERT_TRUE(pack_writer_save(root, relative, bytes_of(content)));
  }
  void write_pack(const std::string& relative, const std::vector<PackWriterMember>& members,
                  const PackWriterOptions& options = {}) {
    ASSERT_TRUE(pack_writer_save(root, relative, pack_writer_build(members, options)));
  }
  static PackWriterMember member(const std::string& name, const std::string& content, uint8_t kind = 0,
                                 bool zlib = false) {
    PackWriterMember m;
    m.name = name;
    m.data = bytes_of(content);
    m.kind = kind;
    m.zlib = zlib;
    return m;
  }
  // Builds the pack directory; asserts success.
  void build_index() { ASSERT_EQ(pack_build_index(), 0) << testing::PrintToString(raised_numbers()); }
  // Fetches an exact name; the bytes as text, or "<absent>" / "<error N>".
  std::string fetch(const char* name, int* source = nullptr) {
    ResourceLocation loc;
    int r = res_fetch(&loc, name, 1);
    if (source) *source = r;
    if (r == 0) return "<absent>";
    if (r < 0) return std::string("<error ") + std::to_string(r) + ">";
    return std::string(reinterpret_cast<const char*>(loc.data.get()), static_cast<size_t>(loc.size));
  }
};
