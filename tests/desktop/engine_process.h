// Starting the real program on the desktop backend (under a display) and
// watching it through its trace file.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

inline std::string read_file(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

struct Engine {
  pid_t pid = -1;
  std::string trace;
};

// Runs `quolen` in `folder` as a player does (`cd folder && quolen`),
// without the environment variables named in `unset`, its standard error
// going to `error_output` when one is given.
inline Engine start_engine(const std::string& folder, const std::string& runtime, const std::string& trace,
                           const std::vector<std::string>& unset = {}, const std::string& error_output = {}) {
  Engine e;
  e.trace = trace;
  e.pid = fork();
  if (e.pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(100);
    for (const std::string& name : unset) unsetenv(name.c_str());
    if (!error_output.empty() && !std::freopen(error_output.c_str(), "w", stderr)) _exit(102);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("QUOLEN_TRACE", trace.c_str(), 1);
    // Under the sanitizers, the display libraries leave allocations in
    // modules they unload, which the leak check cannot attribute; the
    // engine's own code is leak-checked by the headless suites.
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    setenv("ASAN_OPTIONS", (asan + (asan.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
    execl(QUOLEN_BINARY, QUOLEN_BINARY, static_cast<char*>(nullptr));
    _exit(101);
  }
  return e;
}

inline bool wait_for_text(const Engine& e, const std::string& text, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (read_file(e.trace).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Exit status, or -1 when the process did not end within the limit (it is
// then killed).
inline int wait_exit(pid_t pid, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

inline bool still_running(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

// A scratch folder with a private runtime folder, for tests that need a
// display (skipped without one).
class Desktop : public ::testing::Test {
 protected:
  std::string root;
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    char tmpl[] = "/tmp/quolen-desktop-XXXXXX";
    root = mkdtemp(tmpl);
    mkdir((root + "/run").c_str(), 0700);
  }
  void TearDown() override {
    if (root.empty()) return;
    std::string cmd = "rm -rf '" + root + "'";
    if (std::system(cmd.c_str()) != 0) {
    }
  }
  std::string make_folder(const std::string& name) {
    std::string dir = root + "/" + name;
    mkdir(dir.c_str(), 0755);
    return dir;
  }
};
