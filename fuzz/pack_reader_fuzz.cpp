// Fuzz target: one input is a whole pack file. The pack directory is built
// from it, and every row's member is read through the member reader, and a
// few names are looked up and fetched through the whole resource path. Any
// outcome but a crash, a hang, a leak or an out-of-bounds access is fine:
// bad input must end in a numbered message.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "core/messages.h"
#include "core/pack_archive.h"
#include "core/resource_lookup.h"
#include "core/resource_readers.h"
#include "platform/host_fs.h"

namespace {

std::string folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char tmpl[] = "/dev/shm/quolen-fuzz-XXXXXX";
  const char* made = mkdtemp(tmpl);
  if (!made) {
    char fallback[] = "/tmp/quolen-fuzz-XXXXXX";
    made = mkdtemp(fallback);
  }
  if (!made) std::abort();
  folder = std::string(made) + "/";
  plat_fs_set_base_folder(folder);
  res_game_folder = folder;
  pack_build_name_table();
  std::atexit([] {
    unlink((folder + "data.qpf").c_str());
    rmdir(folder.c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream f(folder + "data.qpf", std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  msg_reset_run();
  project_packed = 0;
  if (pack_build_index() != 0) return 0;
  for (size_t row = 0; row < pack_index.key.size() && row < 64; ++row) {
    PackHandle h;
    if (pack_open(&h, pack_list[pack_index.pack[row]].c_str()) != 0) continue;
    pack_seek(&h, pack_index.offset[row]);
    uint8_t stored_length = 0;
    bool ok = pack_read_byte(&h, &stored_length);
    pack_close(&h);
    if (!ok) continue;
    ResourceLocation loc;
    loc.source = res_source_pack;
    loc.pack_number = pack_index.pack[row];
    loc.pack_row = static_cast<int32_t>(row);
    loc.member_position = pack_index.offset[row] + 2 + pack_unscramble_length(stored_length);
    pack_read_member(&loc, "member");
  }
  for (const char* name : {"a.png", "qnbin\\qnc.qbn", "bg\\a.png"}) {
    ResourceLocation loc;
    res_fetch(&loc, name, 1);
  }
  return 0;
}
