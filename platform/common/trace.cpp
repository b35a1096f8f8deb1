/*
 * Appends lines to the file QUOLEN_TRACE names; the variable is read once, and a mutex keeps lines
 * whole.
 */
#include "platform/trace.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

void plat_trace(const std::string& line) {
  static const char* path = std::getenv("QUOLEN_TRACE");
  if (!path || !*path) return;
  static std::mutex m;
  std::lock_guard<std::mutex> g(m);
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}
