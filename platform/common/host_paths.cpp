#include "platform/host_paths.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string with_slash(std::string s) {
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

std::string home_folder() {
  const char* h = std::getenv("HOME");
  if (h && *h) return h;
  if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

bool private_folder(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 0077) == 0;
}

}  // namespace

std::string plat_program_file() {
  std::string buf(256, '\0');
  for (;;) {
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
    if (q == std::string::npos) break;
    v.resize(q);
    if (v.rfind("$HOME", 0) == 0) v = home + v.substr(5);
    if (!v.empty() && v[0] == '/') return with_slash(v);
    break;
  }
  return with_slash(home) + "Documents/";
}

std::string plat_runtime_folder() {
  const char* x = std::getenv("XDG_RUNTIME_DIR");
  if (x && x[0] == '/' && private_folder(x)) return with_slash(x);
  std::string fallback = "/tmp/quolen-" + std::to_string(getuid());
  mkdir(fallback.c_str(), 0700);
  if (private_folder(fallback)) return with_slash(fallback);
  return "";
}
