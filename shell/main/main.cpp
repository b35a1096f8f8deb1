#include <csignal>

#include "shell/program_entry.h"

int main(int argc, char** argv) {
  // Programs the engine starts run on by themselves; none is waited for.
  std::signal(SIGCHLD, SIG_IGN);
  return app_win_main(argc, argv);
}
