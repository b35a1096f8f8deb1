// Runs tools/qn_headless on a game folder as its own process, the way a test
// checks a whole game: the fresh process starts the engine exactly as a
// player's run does, and the test reads the JSON document it wrote.
//
//   HeadlessRunResult r = headless_run(folder, {"--frames", "60"});
//   EXPECT_EQ(r.json["frames_run"].i, 60);
#pragma once
#include <string>
#include <vector>

#include "tests/support/json_reader.h"

struct HeadlessRunResult {
  int status = -1;      // the runner's exit status (-1: it did not end normally)
  std::string output;   // the JSON text
  std::string errors;   // what it wrote on standard error
  JsonValue json;       // the document; null when the output is not JSON
  std::string problem;  // why the run or the document failed, empty when fine
};

// Path of the qn_headless program built with the tests.
std::string headless_runner_program();
// Runs qn_headless GAME_DIR ARGS... and reads its document (from standard
// output unless ARGS name --out).
HeadlessRunResult headless_run(const std::string& game_dir, const std::vector<std::string>& args);
// Writes `text` to a file (for --input files), true on success.
bool headless_write_text(const std::string& path, const std::string& text);
