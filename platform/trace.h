// Trace sink for diagnostic lines ("D3D Present Error.", the environment
// report, ...). The shipped configuration discards them; when the variable
// QUOLEN_TRACE names a file, lines are appended there (tests use this to
// watch a running program).
#pragma once
#include <string>

void plat_trace(const std::string& line);
