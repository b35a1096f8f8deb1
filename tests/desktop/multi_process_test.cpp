// Starts the real program on the desktop backend (under a display) and
// watches it through its trace file.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

std::string read_file(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

struct Engine {
  pid_t pid = -1;
  std::string trace;
};

Engine start_engine(const std::string& folder, const std::string& runtime, const std::string& trace) {
  Engine e;
  e.trace = trace;
  e.pid = fork();
  if (e.pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(100);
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

bool wait_for_text(const Engine& e, const std::string& text, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (read_file(e.trace).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// Exit status, or -1 when the process did not end within the limit.
int wait_exit(pid_t pid, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(20ms);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

class Desktop : public ::testing::Test {
 protected:
  std::string root;
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    char tmpl[] = "/tmp/quolen-desktop-XXXXXX";
    root = mkdtemp(tmpl);
    mkdir((root + "/run").c_str(), 0700);
    mkdir((root + "/GameA").c_str(), 0755);
    mkdir((root + "/GameB").c_str(), 0755);
  }
  void TearDown() override {
    if (root.empty()) return;
    std::string cmd = "rm -rf '" + root + "'";
    if (std::system(cmd.c_str()) != 0) {
    }
  }
};

TEST_F(Desktop, OneCopyPerGameFolderAndASecondStartBringsTheFirstForward) {
  Engine a = start_engine(root + "/GameA", root + "/run", root + "/a.trace");
  ASSERT_TRUE(wait_for_text(a, "main window created", 20s)) << read_file(a.trace);
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(waitpid(a.pid, nullptr, WNOHANG), 0) << "the first copy keeps running its frames";

  Engine again = start_engine(root + "/GameA", root + "/run", root + "/again.trace");
  EXPECT_EQ(wait_exit(again.pid, 20s), 0);
  EXPECT_EQ(read_file(again.trace).find("main window created"), std::string::npos);
  EXPECT_TRUE(wait_for_text(a, "raise request", 10s));

  Engine b = start_engine(root + "/GameB", root + "/run", root + "/b.trace");
  EXPECT_TRUE(wait_for_text(b, "main window created", 20s)) << "another folder is another game";
  EXPECT_EQ(waitpid(a.pid, nullptr, WNOHANG), 0);

  // Asking the programs to end closes their windows and ends them cleanly.
  kill(a.pid, SIGTERM);
  kill(b.pid, SIGTERM);
  EXPECT_EQ(wait_exit(a.pid, 20s), 0);
  EXPECT_EQ(wait_exit(b.pid, 20s), 0);
}

}  // namespace
