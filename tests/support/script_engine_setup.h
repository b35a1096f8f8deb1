// Brings the script runtime of a test program (a benchmark, a fuzz target)
// to the state of a starting engine, ready to load a game written with the
// program writer: headless backend and messages reset, no packs and an empty
// memory cache, the script-body key built, the interpreter's and the
// variables' handlers bound, and a fresh task tree.
#pragma once

// 0, or -1 when the task tree cannot be made.
int script_engine_setup();
