/*
 * Works out the paths and folders the program uses from environment variables, the password
 * database and /proc. Folder lookups pass their result through with_slash or append a name that
 * ends in '/', so a caller can add a file name directly. An empty string stands for failure. Only
 * plat_runtime_folder creates folders and checks who may enter them; the other lookups return a
 * path that may not exist yet.
 */
#include "platform/host_paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

std::string with_slash(std::string s) {
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

// A HOME that is set but empty counts as unset; the password entry comes next and "/" last.
std::string home_folder() {
  const char* h = std::getenv("HOME");
  if (h && *h) return h;
  if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

// Group and others must have no permission bits at all: 0700 passes, while 0750 fails because 0750
// & 0077 leaves 0050.
bool private_folder(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 0077) == 0;
}

}  // namespace

std::string plat_program_file() {
  std::string buf(256, '\0');
  for (;;) {
    // readlink adds no terminator and cuts a long path silently, so a result that fills the buffer
    // may be incomplete and is read again with 512 bytes, then 1024.
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return "";
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

std::string plat_current_folder() {
  std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
  return cwd ? with_slash(cwd.get()) : std::string();
}

bool plat_set_current_folder(const std::string& folder) { return chdir(folder.c_str()) == 0; }

std::string plat_real_path(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> r(realpath(path.c_str(), nullptr), &std::free);
  return r ? std::string(r.get()) : std::string();
}

std::string plat_data_folder() {
  const char* x = std::getenv("XDG_DATA_HOME");
  if (x && x[0] == '/') return with_slash(x);
  return with_slash(home_folder()) + ".local/share/";
}

std::string plat_documents_folder() {
  // user-dirs.dirs holds lines like XDG_DOCUMENTS_DIR="$HOME/Documents".
  std::string home = home_folder();
  const char* cfg = std::getenv("XDG_CONFIG_HOME");
  std::string dirs = (cfg && cfg[0] == '/') ? with_slash(cfg) : with_slash(home) + ".config/";
  std::ifstream in(dirs + "user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_DOCUMENTS_DIR=\"";
    if (line.rfind(key, 0) != 0) continue;
    std::string v = line.substr(key.size());
    size_t q = v.find('"');
    // An unclosed quote ends the search, and the default below is used.
    if (q == std::string::npos) break;
    v.resize(q);
    // With home "/home/u", "$HOME/Papers" becomes "/home/u/Papers".
    if (v.rfind("$HOME", 0) == 0) v = home + v.substr(5);
    if (!v.empty() && v[0] == '/') return with_slash(v);
    break;
  }
  return with_slash(home) + "Documents/";
}

std::string plat_private_cache_folder() {
  const char* x = std::getenv("XDG_CACHE_HOME");
  std::string cache = (x && x[0] == '/') ? with_slash(x) : with_slash(home_folder()) + ".cache/";
  return cache + "quolen/";
}

std::string plat_runtime_folder() {
  const char* x = std::getenv("XDG_RUNTIME_DIR");
  if (x && x[0] == '/' && private_folder(x)) return with_slash(x);
  const char* tmp = std::getenv("TMPDIR");
  std::string shared = with_slash((tmp && tmp[0] == '/') ? tmp : "/tmp") + "quolen-" + std::to_string(getuid());
  // The result is ignored because the folder often exists already; private_folder decides either
  // way.
  mkdir(shared.c_str(), 0700);
  if (private_folder(shared)) return with_slash(shared);
  // The shared folder's name can be taken first by anyone: the user's own
  // cache folder cannot. Missing folders on the way are made private too.
  std::string cache = plat_private_cache_folder();
  // Starting at 1 skips the root, and the final '/' brings in the last folder too. Folders that
  // exist are left as they are.
  for (size_t slash = cache.find('/', 1); slash != std::string::npos; slash = cache.find('/', slash + 1))
    mkdir(cache.substr(0, slash).c_str(), 0700);
  // The final '/' is cut off because lstat would follow a link named with one.
  if (private_folder(cache.substr(0, cache.size() - 1))) return cache;
  return "";
}
