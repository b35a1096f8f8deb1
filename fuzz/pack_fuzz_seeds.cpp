// Writes the seed corpus of pack_reader_fuzz into the folder named by
// its argument: small packs with stored and zlib members, repair records,
// and a few with one damaged block or field.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/pack_writer.h"

namespace {

PackWriterMember make(const char* name, size_t size, bool zlib, uint8_t kind) {
  PackWriterMember m;
  m.name = name;
  m.kind = kind;
  m.zlib = zlib;
  for (size_t i = 0; i < size; ++i) m.data.push_back(static_cast<uint8_t>("quolen pack "[i % 12] + i / 97));
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s corpus-folder\n", argv[0]);
    return 2;
  }
  std::string dir = argv[1];
  std::vector<std::vector<uint8_t>> seeds;
  std::vector<PackWriterMember> base = {make("a.png", 300, false, 2), make("qnbin\\qnc.qbn", 2500, true, 0),
                                        make("bg\\a.png", 1500, false, 2)};
  seeds.push_back(pack_writer_build(base));
  seeds.push_back(pack_writer_build({make("a.png", 40, false, 2)}));
  seeds.push_back(pack_writer_build({}));
  PackWriterLayout layout;
  std::vector<uint8_t> damaged = pack_writer_build(base, {}, &layout);
  pack_writer_damage_block(&damaged, layout, 2, 1, 7);
  seeds.push_back(damaged);
  damaged = pack_writer_build(base, {}, &layout);
  pack_writer_damage_block(&damaged, layout, 1, 0, 30);
  seeds.push_back(damaged);
  std::vector<PackWriterMember> odd = base;
  odd[0].repair = false;
  odd[0].hash = 1;
  odd[1].size = 100;
  odd[2].parity_length = 512;
  seeds.push_back(pack_writer_build(odd));
  for (size_t i = 0; i < seeds.size(); ++i)
    if (!pack_writer_save(dir, "seed" + std::to_string(i) + ".qpf", seeds[i])) return 1;
  return 0;
}
