// Runs part of a test in a child process whose address space ends a given
// number of bytes above what it uses when the limit is set, as on a machine
// with little memory: a loader that sizes an allocation from a file meets a
// failing allocation there, not a machine-wide shortage.
//
// The sanitizer runtime reserves far more address space than any limit
// leaves, so under AddressSanitizer these runs are skipped.
#pragma once
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#if defined(__SANITIZE_ADDRESS__)
#define QUOLEN_ADDRESS_LIMITS_WORK 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUOLEN_ADDRESS_LIMITS_WORK 0
#endif
#endif
#ifndef QUOLEN_ADDRESS_LIMITS_WORK
#define QUOLEN_ADDRESS_LIMITS_WORK 1
#endif

// Bytes of address space the process uses now.
inline size_t address_space_in_use() {
  unsigned long pages = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return static_cast<size_t>(pages) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// In a child: `prepare` runs unlimited, then the limit is set `headroom`
// bytes above the address space in use and `run` runs. The child's exit
// status: `run`'s result (0..249), 250 when an exception left `run`, 251
// when one left `prepare`, or 1000 + the signal that ended the child.
inline int run_with_address_headroom(size_t headroom, const std::function<void()>& prepare,
                                     const std::function<int()>& run) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    try {
      prepare();
    } catch (...) {
      _exit(251);
    }
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = address_space_in_use() + headroom;
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(254);
    try {
      int r = run();
      _exit(r >= 0 && r < 250 ? r : 249);
    } catch (...) {
      _exit(250);
    }
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  if (WIFSIGNALED(status)) return 1000 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
