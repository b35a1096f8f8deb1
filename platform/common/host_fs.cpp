#include "platform/host_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/host_paths.h"
#include "platform/text_encoding.h"

namespace {

// A listing younger than this, measured from the folder's last change, is
// read again on each use: a change within one tick of a coarse file-system
// clock would otherwise leave the folder's time stamps as they were.
constexpr int64_t listing_trust_ns = 2'000'000'000;
// Cached folders beyond this many are all forgotten at once.
constexpr size_t listing_cache_limit = 4096;

std::string fold(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

std::string with_slash(std::string s) {
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

int64_t ns_of(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

struct Entry {
  std::string name;  // host name (UTF-8)
  bool folder = false;
};

struct Listing {
  dev_t dev = 0;
  ino_t ino = 0;
  int64_t mtime = 0, ctime = 0, taken = 0;
  std::vector<Entry> entries;                                        // sorted by name
  std::unordered_map<std::string, std::vector<uint32_t>> by_folded;  // in sorted order
};

std::mutex fs_mutex;  // guards the two below
std::string base_folder_setting;
std::unordered_map<std::string, std::shared_ptr<const Listing>> listing_cache;

bool trusted(const Listing& l, const struct stat& st) {
  if (l.dev != st.st_dev || l.ino != st.st_ino) return false;
  if (l.mtime != ns_of(st.st_mtim) || l.ctime != ns_of(st.st_ctim)) return false;
  return l.taken - l.mtime >= listing_trust_ns && l.taken - l.ctime >= listing_trust_ns;
}

std::shared_ptr<const Listing> scan(const std::string& dir, const struct stat& st) {
  auto l = std::make_shared<Listing>();
  l->dev = st.st_dev;
  l->ino = st.st_ino;
  l->mtime = ns_of(st.st_mtim);
  l->ctime = ns_of(st.st_ctim);
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  l->taken = ns_of(now);
  DIR* d = opendir(dir.c_str());
  if (!d) return nullptr;
  while (dirent* e = readdir(d)) {
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    Entry en;
    en.name = std::string(n);
    // Only folders and regular files are entries: pipes, sockets and devices
    // (and links to them, or to nothing) are left out.
    if (e->d_type == DT_DIR) {
      en.folder = true;
    } else if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      struct stat es {};
      if (fstatat(dirfd(d), e->d_name, &es, 0) != 0 || !(S_ISDIR(es.st_mode) || S_ISREG(es.st_mode))) continue;
      en.folder = S_ISDIR(es.st_mode);
    } else if (e->d_type != DT_REG) {
      continue;
    }
    l->entries.push_back(std::move(en));
  }
  closedir(d);
  std::sort(l->entries.begin(), l->entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  for (uint32_t i = 0; i < l->entries.size(); ++i) l->by_folded[fold(l->entries[i].name)].push_back(i);
  return l;
}

// The listing of a host folder (path ending in '/'), null when it is not one.
std::shared_ptr<const Listing> listing_of(const std::string& dir) {
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  {
    std::lock_guard<std::mutex> g(fs_mutex);
    auto it = listing_cache.find(dir);
    if (it != listing_cache.end() && trusted(*it->second, st)) return it->second;
  }
  auto l = scan(dir, st);
  if (!l) return nullptr;
  std::lock_guard<std::mutex> g(fs_mutex);
  if (listing_cache.size() >= listing_cache_limit) listing_cache.clear();
  listing_cache[dir] = l;
  return l;
}

// The entry of a listing that a component names: exact spelling first, else
// the first with equal folded spelling. -1 when none.
int64_t find_entry(const Listing& l, const std::string& comp) {
  auto it = l.by_folded.find(fold(comp));
  if (it == l.by_folded.end()) return -1;
  for (uint32_t i : it->second)
    if (l.entries[i].name == comp) return i;
  return it->second.front();
}

// A name taken apart into host (UTF-8) components.
struct Parsed {
  bool ok = false;
  std::vector<std::string> parts;
  bool trailing_separator = false;
};

Parsed parse(std::string_view name) {
  Parsed p;
  if (name.find('\0') != std::string_view::npos) return p;
  std::string u = plat_sjis_to_utf8(name);
  // A byte that has no CP932 meaning comes out as U+FFFD.
  if (u.find("\xEF\xBF\xBD") != std::string::npos) return p;
  for (char& c : u)
    if (c == '\\') c = '/';
  p.trailing_separator = !u.empty() && u.back() == '/';
  bool first = true;
  size_t i = 0;
  while (i <= u.size()) {
    size_t j = u.find('/', i);
    if (j == std::string::npos) j = u.size();
    std::string comp = u.substr(i, j - i);
    i = j + 1;
    if (comp.empty()) continue;  // leading or repeated separators
    if (first && comp.find(':') != std::string::npos) return p;
    first = false;
    if (comp == ".") continue;
    if (comp == "..") {
      if (p.parts.empty()) return p;
      p.parts.pop_back();
      continue;
    }
    p.parts.push_back(std::move(comp));
  }
  p.ok = true;
  return p;
}

std::string root_folder(const std::string& root) { return root.empty() ? plat_fs_base_folder() : with_slash(root); }

std::string real_path_of(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> r(realpath(path.c_str(), nullptr), &std::free);
  return r ? std::string(r.get()) : std::string();
}

// True when the existing entry at `path` is, with every symbolic link
// resolved, the root folder `dir` itself or inside it: a link inside a game
// folder must not lead a name out of it.
bool inside(const std::string& path, const std::string& dir) {
  std::string real = real_path_of(path), real_root = real_path_of(dir);
  if (real.empty() || real_root.empty()) return false;
  if (real == real_root) return true;
  real_root = with_slash(real_root);
  return real.compare(0, real_root.size(), real_root) == 0;
}

// Host path of parts [0, count) below the root, each found case-insensitively;
// "" when one is missing or the path, its links resolved, leaves the root.
std::string resolve(const std::vector<std::string>& parts, size_t count, const std::string& root) {
  const std::string top = root_folder(root);
  std::string cur = top;
  if (count == 0) return cur;
  // The exact spelling, when it exists, is what the listings would give too.
  std::string exact = cur;
  for (size_t i = 0; i < count; ++i) {
    if (i) exact += '/';
    exact += parts[i];
  }
  struct stat st {};
  if (stat(exact.c_str(), &st) == 0) return inside(exact, top) ? exact : std::string();
  for (size_t i = 0; i < count; ++i) {
    auto l = listing_of(cur);
    if (!l) return {};
    int64_t k = find_entry(*l, parts[i]);
    if (k < 0) return {};
    cur += l->entries[static_cast<size_t>(k)].name;
    if (i + 1 < count) cur += '/';
  }
  return inside(cur, top) ? cur : std::string();
}

// A folder, a regular file, or nothing: a pipe, socket or device is not a
// file a game can read.
PlatFsKind kind_of_path(const std::string& path) {
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0) return plat_fs_none;
  if (S_ISDIR(st.st_mode)) return plat_fs_folder;
  return S_ISREG(st.st_mode) ? plat_fs_file : plat_fs_none;
}

// Matches a folded name against a folded pattern of '*' and '?' ('?' takes
// one UTF-8 character).
bool wildcard_match(std::string_view pat, std::string_view s) {
  auto char_len = [](std::string_view t, size_t i) {
    size_t n = 1;
    while (i + n < t.size() && (static_cast<unsigned char>(t[i + n]) & 0xC0) == 0x80) ++n;
    return n;
  };
  size_t p = 0, i = 0, star_p = std::string_view::npos, star_i = 0;
  while (i < s.size()) {
    if (p < pat.size() && pat[p] == '*') {
      star_p = p++;
      star_i = i;
    } else if (p < pat.size() && pat[p] == '?') {
      ++p;
      i += char_len(s, i);
    } else if (p < pat.size() && pat[p] == s[i]) {
      ++p;
      ++i;
    } else if (star_p != std::string_view::npos) {
      p = star_p + 1;
      star_i += char_len(s, star_i);
      i = star_i;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  return p == pat.size();
}

// Opens a regular file (created with `flags` holding O_CREAT) without
// waiting, so that a pipe without a partner fails at once and a terminal
// never becomes the process's own, then lets the descriptor block as usual.
// -1 for a folder, pipe, socket or device, or when the open fails.
int open_regular_file(const std::string& path, int flags) {
  int fd;
  do {
    fd = open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st {};
  int status = -1;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (status = fcntl(fd, F_GETFL)) < 0 ||
      fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

void plat_fs_set_base_folder(const std::string& host_folder) {
  std::lock_guard<std::mutex> g(fs_mutex);
  base_folder_setting = host_folder.empty() ? std::string() : with_slash(host_folder);
}

std::string plat_fs_base_folder() {
  {
    std::lock_guard<std::mutex> g(fs_mutex);
    if (!base_folder_setting.empty()) return base_folder_setting;
  }
  return plat_current_folder();
}

std::string plat_fs_find(std::string_view name, const std::string& root) {
  Parsed p = parse(name);
  if (!p.ok) return {};
  std::string path = resolve(p.parts, p.parts.size(), root);
  if (path.empty()) return {};
  PlatFsKind k = kind_of_path(path);
  if (k == plat_fs_none || (p.trailing_separator && k != plat_fs_folder)) return {};
  return path;
}

PlatFsKind plat_fs_kind(std::string_view name, const std::string& root) {
  Parsed p = parse(name);
  if (!p.ok) return plat_fs_none;
  PlatFsKind k = kind_of_path(resolve(p.parts, p.parts.size(), root));
  if (p.trailing_separator && k != plat_fs_folder) return plat_fs_none;
  return k;
}

PlatFsKind plat_fs_first_match_kind(std::string_view name, const std::string& root) {
  Parsed p = parse(name);
  if (!p.ok || p.trailing_separator || p.parts.empty()) return plat_fs_none;
  const std::string& last = p.parts.back();
  if (last.find_first_of("*?") == std::string::npos) return plat_fs_kind(name, root);
  std::string dir = resolve(p.parts, p.parts.size() - 1, root);
  if (dir.empty()) return plat_fs_none;
  dir = with_slash(dir);
  auto l = listing_of(dir);
  if (!l) return plat_fs_none;
  std::string pat = fold(last);
  const std::string top = root_folder(root);
  for (const Entry& e : l->entries)
    if (wildcard_match(pat, fold(e.name))) return inside(dir + e.name, top) ? kind_of_path(dir + e.name) : plat_fs_none;
  return plat_fs_none;
}

std::string plat_fs_path_for_create(std::string_view name, const std::string& root) {
  Parsed p = parse(name);
  if (!p.ok) return {};
  const std::string top = root_folder(root);
  std::string cur = top;
  std::string deepest = top;  // the last component that exists
  bool existing = true;
  for (size_t i = 0; i < p.parts.size(); ++i) {
    std::string comp = p.parts[i];
    if (existing) {
      auto l = listing_of(cur);
      int64_t k = l ? find_entry(*l, comp) : -1;
      if (k >= 0)
        comp = l->entries[static_cast<size_t>(k)].name;
      else
        existing = false;
    }
    cur += comp;
    if (existing) deepest = cur;
    if (i + 1 < p.parts.size() || p.trailing_separator) cur += '/';
  }
  // What exists of the path must lie inside the root with its links
  // resolved, and a link left out of the listings (one to nothing or to
  // what is not a file) must not be written through.
  struct stat st {};
  std::string last = cur;
  if (!last.empty() && last.back() == '/') last.pop_back();
  if (!inside(deepest, top) || (lstat(last.c_str(), &st) == 0 && !inside(last, top))) return {};
  return cur;
}

bool plat_fs_list(std::string_view folder, std::vector<PlatFsEntry>* out, const std::string& root) {
  out->clear();
  Parsed p = parse(folder);
  if (!p.ok) return false;
  std::string dir = resolve(p.parts, p.parts.size(), root);
  if (dir.empty()) return false;
  auto l = listing_of(with_slash(dir));
  if (!l) return false;
  for (const Entry& e : l->entries) {
    std::string sjis = plat_utf8_to_sjis(e.name);
    // Only names that come back unchanged have a Shift-JIS form.
    if (plat_sjis_to_utf8(sjis) != e.name) continue;
    out->push_back({std::move(sjis), e.folder});
  }
  return true;
}

void plat_fs_forget_listings() {
  std::lock_guard<std::mutex> g(fs_mutex);
  listing_cache.clear();
}

int plat_file_open_read(const std::string& host_path) {
  return host_path.empty() ? -1 : open_regular_file(host_path, O_RDONLY);
}

int plat_fs_open_read(std::string_view name, const std::string& root) {
  return plat_file_open_read(plat_fs_find(name, root));
}

int64_t plat_file_length(int fd) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

int64_t plat_file_read_at(int fd, void* buffer, size_t count, int64_t position) {
  if (fd < 0 || position < 0) return -1;
  auto* b = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t n = pread(fd, b + done, count - done, static_cast<off_t>(position) + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

void plat_file_close(int fd) {
  if (fd >= 0) close(fd);
}

int plat_fs_create_write(std::string_view name, const std::string& root) {
  std::string path = plat_fs_path_for_create(name, root);
  if (path.empty() || path.back() == '/') return -1;
  const int fd = open_regular_file(path, O_WRONLY | O_CREAT);
  // An existing file is emptied, as the C library's "wb" does.
  if (fd >= 0 && ftruncate(fd, 0) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void* plat_alloc_file_buffer(size_t size) {
  void* p = std::malloc(size ? size : 1);
  // Huge pages are only worth asking for when the buffer spans several.
  constexpr uintptr_t huge = 2u << 20;
  if (p && size >= 4 * huge) {
    uintptr_t first = (reinterpret_cast<uintptr_t>(p) + huge - 1) & ~(huge - 1);
    uintptr_t last = (reinterpret_cast<uintptr_t>(p) + size) & ~(huge - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
  return p;
}
