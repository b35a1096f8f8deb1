// The demo game's compiled program, written with the program writer; the
// demo maker (tools/make_demo.cpp) packs it into a game folder and the tests
// run it.
//
// The program: SYSTEM_START sets the frame rate, declares the counters and
// starts a second task; the main task then counts frames for ever, calling
// a subroutine that works out the count's parity, while the second task
// counts seconds.
#pragma once
#include <cstdint>

#include "tests/support/program_writer.h"

// Variables of the demo.
enum : uint16_t {
  kDemoFrames = 1000,   // frames since the start
  kDemoSeconds = 1001,  // seconds since the start
  kDemoParity = 1002,   // parity of the frame count, set by PARITY
};

GameProgram demo_game_program();
