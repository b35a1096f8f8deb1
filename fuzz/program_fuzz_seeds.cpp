// Writes a seed corpus for program_loaders_fuzz: every file of a small game
// written by the program writer, each behind the byte that selects its
// reader.
//   program_fuzz_seeds CORPUS_DIR
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/expr_encoder.h"
#include "tests/support/program_writer.h"

// Writes three groups of seeds in turn: the files of a game built in memory, a few encoded
// expressions, and images shaped by hand around extreme header values. Each seed is one selector
// byte followed by the bytes its reader gets, and one running number names the files across all
// groups, so no group overwrites another. The first stream that reports a failure ends the program
// with 1, leaving the seeds written before it in place.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
    return 2;
  }
  GameProgram game;
  game.messages = {{1000, "text %s"}, {2000, "%d"}};
  game.variable_count = 1100;
  ScriptBuilder& s = game.script(0, "main.txt");
  s.label("SYSTEM_START")
      .declare_int(expr_ref(1000), 3)
      .loop(expr_var(1000))
      .if_(ExprCode().var(1000).integer(2).op('='))
      .call("A", {1, 2.5, "x"})
      .else_if(0)
      .block_break()
      .else_()
      .assign(expr_ref(1001), 1, kAssignAdd)
      .end_if()
      .loop_end()
      .text_end(1, 2)
      .goto_("SYSTEM_START");
  // Label A sits in script 1, so the call in script 0 has to resolve across scripts; it passes an
  // integer, a real and a text.
  game.script(1, "sub.txt").label("A").cmd("frame_rate", {{"fps", 30}}).ret({7, "done"});
  VariableDefSpec text;
  text.number = 1002;
  text.type = 3;
  text.dims = {2};
  text.text = expr_text("abc");
  VariableDefSpec local;
  local.scope = 2;
  local.number = 1003;
  local.type = 2;
  local.real_value = 1.5;
  game.variables = {text, local};

  // Keys must match the names game.files() yields exactly, since a file not found here is skipped
  // without a message. Both script bodies share selector 7, as one reader takes either.
  const std::map<std::string, int> targets = {
      {"qnbin\\qncfg.qbn", 0}, {"qnbin\\qne.qbn", 1},      {"qnbin\\qnc.qbn", 2},
      {"qnbin\\qnt.qbn", 3},   {"qnbin\\qnt_list.qbn", 4}, {"qnbin\\qnv.qbn", 5},
      {"qnbin\\qnl.qbn", 6},   {"qnbin\\qnt00000.qbn", 7}, {"qnbin\\qnt00001.qbn", 7},
  };
  int written = 0;
  for (const auto& [name, bytes] : game.files()) {
    auto it = targets.find(name);
    if (it == targets.end()) continue;
    std::string path = std::string(argv[1]) + "/seed" + std::to_string(written++);
    std::ofstream out(path, std::ios::binary);
    out.put(static_cast<char>(it->second));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A stream's failure state sticks, so this one test covers the open, the selector byte and the
    // write.
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  // Expressions for the evaluator (selector 8).
  const ExprCode expressions[] = {
      ExprCode().element(1000, {expr_integer(2), expr_integer(1)}).integer(3).op('+'),
      ExprCode().text("a\\n\x83\x5C").element(1001, {expr_integer(1)}).op('+').op('s'),
      ExprCode().var(1002).real(1.5).op('*').op('R').op('s').op('i'),
      ExprCode().text("0xff").op('i').ref(1000).op('=').var(49).op('|'),
      ExprCode().integer(-7).integer(2).op('/').integer(3).op('%').i64(INT64_MIN).integer(-1).op('/').op('^'),
  };
  for (const ExprCode& e : expressions) {
    std::string path = std::string(argv[1]) + "/seed" + std::to_string(written++);
    std::ofstream out(path, std::ios::binary);
    out.put(8);
    out.write(reinterpret_cast<const char*>(e.data()), e.size());
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  // Files whose counts claim far more than they hold, and a body without
  // commands: the shapes of allocation bombs and of empty scripts.
  auto u32 = [](std::vector<uint8_t>* v, size_t at, uint32_t value) {
    // Grows the image only when the field would not fit, so no caller can write past the end.
    if (v->size() < at + 4) v->resize(at + 4);
    // Low byte first: 1000000000 is 0x3B9ACA00 and lands at offset 8 as 00 CA 9A 3B.
    for (int k = 0; k < 4; ++k) (*v)[at + k] = static_cast<uint8_t>(value >> (8 * k));
  };
  std::vector<std::pair<int, std::vector<uint8_t>>> shaped;
  std::vector<uint8_t> commands(16 + 400, 0);
  // A billion claimed by an image of 416 bytes.
  u32(&commands, 8, 1000000000);
  shaped.push_back({2, commands});
  std::vector<uint8_t> labels(1036 + 13 * 4, 0);
  // All bits set: the largest unsigned value, and -1 to a reader that takes it as signed.
  u32(&labels, 8, 0xFFFFFFFFu);
  shaped.push_back({6, labels});
  std::vector<uint8_t> scripts(12 + 28 * 4, 0);
  // 70000 does not fit 16 bits; cut to a uint16_t it would become 4464.
  u32(&scripts, 8, 70000);
  shaped.push_back({4, scripts});
  std::vector<uint8_t> body(32 + 64, 0);
  u32(&body, 8, 0x7FFFFFFFu);
  // 0xFFFFFFFC is -4 when signed, and adding 4 to it in 32 bits wraps to 0, so it probes bounds
  // checks that add before they compare.
  u32(&body, 12, 0xFFFFFFFCu);
  u32(&body, 24, 0xFFFFFFFCu);
  shaped.push_back({7, body});
  shaped.push_back({7, script_body_file({}, {0, 0, 0, 0})});
  for (const auto& [selector, bytes] : shaped) {
    std::string path = std::string(argv[1]) + "/seed" + std::to_string(written++);
    std::ofstream out(path, std::ios::binary);
    out.put(static_cast<char>(selector));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
