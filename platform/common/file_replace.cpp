#include "platform/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <vector>

#include "platform/common/backend_hooks.h"

namespace {

// Runs a system call again while a signal interrupts it.
template <typename Call>
auto retry(Call call) {
  for (;;) {
    auto r = call();
    if (r >= 0 || errno != EINTR) return r;
  }
}

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::atomic<uint32_t> temporary_counter{0};

// Write-back of what is written starts in steps of this many bytes, so that
// the disk works while the rest is still being written and the final flush
// has little left to wait for.
constexpr int64_t kWriteBackStep = 8 << 20;

void start_write_back(PlatReplaceFile* f) {
  if (f->written - f->flushed < kWriteBackStep) return;
  ::sync_file_range(f->fd, f->flushed, f->written - f->flushed, SYNC_FILE_RANGE_WRITE);
  f->flushed = f->written;
}

int write_all(int fd, const uint8_t* p, size_t size) {
  while (size > 0) {
    const ssize_t n = retry([&] { return ::write(fd, p, size); });
    if (n < 0) return errno;
    // A write that takes nothing means the disk is full.
    if (n == 0) return ENOSPC;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

int sync_folder(const std::string& folder) {
  const int fd = retry([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return errno;
  int error = retry([&] { return ::fsync(fd); }) == 0 ? 0 : errno;
  ::close(fd);
  // Some file systems cannot flush a folder; the rename is then as durable
  // as they make it.
  if (error == EINVAL) error = 0;
  return error;
}

}  // namespace

PlatReplaceFile::~PlatReplaceFile() { plat_replace_abort(this); }

int plat_replace_begin(PlatReplaceFile* f, const std::string& target) {
  plat_replace_abort(f);
  if (const int fault = plat_backend_file_fault(plat_file_step_create)) return fault;
  // A file the user may not write stays as it is, although its folder would
  // let it be replaced.
  if (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0) return errno;
  // Only a regular file is replaced: a folder, pipe, socket or device that
  // bears the name is left where it is.
  struct stat old {};
  const bool replaces = ::stat(target.c_str(), &old) == 0;
  if (replaces && !S_ISREG(old.st_mode)) return S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
  f->target = target;
  const std::string prefix = folder_of(target) + "/." + name_of(target) + "." + std::to_string(getpid()) + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix + std::to_string(temporary_counter.fetch_add(1)) + ".tmp";
    const int fd = retry([&] { return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    f->fd = fd;
    f->temporary = std::move(name);
    f->written = f->flushed = 0;
    // A replaced file keeps its permission bits.
    if (replaces) ::fchmod(fd, old.st_mode & 07777);
    return 0;
  }
  return EEXIST;
}

int plat_replace_write(PlatReplaceFile* f, const void* data, size_t size) {
  if (f->fd < 0) return EBADF;
  if (const int fault = plat_backend_file_fault(plat_file_step_write)) return fault;
  if (const int error = write_all(f->fd, static_cast<const uint8_t*>(data), size)) return error;
  f->written += static_cast<int64_t>(size);
  start_write_back(f);
  return 0;
}

int plat_replace_copy(PlatReplaceFile* f, int source_fd, int64_t offset, int64_t length) {
  if (f->fd < 0) return EBADF;
  if (const int fault = plat_backend_file_fault(plat_file_step_write)) return fault;
  if (offset < 0 || length < 0) return EINVAL;
  // The kernel copies between the files where it can (sharing the blocks
  // on file systems that allow it); otherwise the bytes go through here.
  off_t in = static_cast<off_t>(offset);
  int64_t left = length;
  while (left > 0) {
    const ssize_t n =
        retry([&] { return ::copy_file_range(source_fd, &in, f->fd, nullptr, static_cast<size_t>(left), 0); });
    if (n > 0) {
      left -= n;
      f->written += n;
      start_write_back(f);
      continue;
    }
    if (n == 0) return EIO;  // the source ended early
    if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL) return errno;
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(left, 1 << 20)));
    while (left > 0) {
      const size_t want = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(buffer.size())));
      const ssize_t r = retry([&] { return ::pread(source_fd, buffer.data(), want, in); });
      if (r < 0) return errno;
      if (r == 0) return EIO;
      if (const int error = write_all(f->fd, buffer.data(), static_cast<size_t>(r))) return error;
      in += r;
      left -= r;
      f->written += r;
      start_write_back(f);
    }
  }
  return 0;
}

int plat_replace_commit(PlatReplaceFile* f) {
  if (f->fd < 0) return EBADF;
  int error = plat_backend_file_fault(plat_file_step_sync);
  if (error == 0 && retry([&] { return ::fsync(f->fd); }) != 0) error = errno;
  // Closing can report a write the kernel could not finish.
  const int closed = ::close(f->fd);
  f->fd = -1;
  if (error == 0 && closed != 0 && errno != EINTR) error = errno;
  if (error == 0) error = plat_backend_file_fault(plat_file_step_rename);
  if (error == 0 && ::rename(f->temporary.c_str(), f->target.c_str()) != 0) error = errno;
  if (error != 0) {
    plat_replace_abort(f);
    return error;
  }
  f->temporary.clear();
  if (const int fault = plat_backend_file_fault(plat_file_step_sync_folder)) return fault;
  return sync_folder(folder_of(f->target));
}

void plat_replace_abort(PlatReplaceFile* f) {
  if (f->fd >= 0) ::close(f->fd);
  f->fd = -1;
  if (!f->temporary.empty()) ::unlink(f->temporary.c_str());
  f->temporary.clear();
}

int plat_make_folders(const std::string& folder) {
  if (folder.empty()) return 0;
  // Each level from the top down; only the missing ones are made.
  size_t at = folder[0] == '/' ? 1 : 0;
  while (at <= folder.size()) {
    size_t slash = folder.find('/', at);
    if (slash == std::string::npos) slash = folder.size();
    const std::string level = folder.substr(0, slash);
    at = slash + 1;
    if (level.empty() || level.back() == '/' || level.ends_with("/.") || level == ".") continue;
    struct stat st {};
    if (::stat(level.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return ENOTDIR;
      continue;
    }
    if (const int fault = plat_backend_file_fault(plat_file_step_make_folder)) return fault;
    if (::mkdir(level.c_str(), 0777) != 0 && errno != EEXIST) return errno;
  }
  return 0;
}
