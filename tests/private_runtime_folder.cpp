// Every test program runs with a runtime folder of its own.
//
// The engine's locks (the start-up lock every copy takes for a moment and a
// game's own lock) live in the runtime folder. The suites run as many
// processes at once, each starting games, in-process or as the runner
// program; sharing one folder, two starts in the same instant would find each
// other's locks and one would end without running its game. The folder is
// made before main and removed when the program ends; programs started by a
// test inherit it. Tests that need a folder of their own still set one.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

std::string folder;
pid_t maker = 0;

void remove_tree(const std::string& path) {
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      std::string child = path + "/" + name;
      struct stat st;
      if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        remove_tree(child);
      else
        unlink(child.c_str());
    }
    closedir(d);
  }
  rmdir(path.c_str());
}

void remove_folder() {
  // Only the process that made it removes it, not a forked child.
  if (!folder.empty() && getpid() == maker) remove_tree(folder);
}

const bool made = [] {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/quolen-test-run-XXXXXX";
  if (!mkdtemp(pattern.data())) return false;  // left to the engine's own choice
  folder = pattern;
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  maker = getpid();
  std::atexit(remove_folder);
  return true;
}();

}  // namespace
