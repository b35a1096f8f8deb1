#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/common/backend_hooks.h"
#include "platform/host_paths.h"
#include "platform/trace.h"

struct PlatLock {
  int fd = -1;
  int listen_fd = -1;
  std::string socket_path;
};

namespace {

std::atomic<unsigned> raise_window{0};

// Lock names become file names: anything but [A-Za-z0-9._-] is replaced.
std::string file_stem(const std::string& name) {
  std::string s;
  for (unsigned char c : name) s += (std::isalnum(c) || c == '.' || c == '_' || c == '-') ? char(c) : '_';
  return s;
}

bool socket_address(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  if (path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

std::string base_for(const std::string& name) {
  std::string dir = plat_runtime_folder();
  if (dir.empty()) return "";
  return dir + "quolen-" + file_stem(name);
}

}  // namespace

PlatLockResult plat_lock_try(const std::string& name, PlatLock** out) {
  *out = nullptr;
  std::string base = base_for(name);
  if (base.empty()) return PlatLockResult::failed;
  int fd = open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return PlatLockResult::failed;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    close(fd);
    return e == EWOULDBLOCK ? PlatLockResult::held_elsewhere : PlatLockResult::failed;
  }
  auto* lock = new PlatLock;
  lock->fd = fd;
  lock->socket_path = base + ".sock";
  *out = lock;
  return PlatLockResult::acquired;
}

void plat_lock_release(PlatLock* lock) {
  if (!lock) return;
  if (lock->listen_fd >= 0) {
    close(lock->listen_fd);
    unlink(lock->socket_path.c_str());
  }
  flock(lock->fd, LOCK_UN);
  close(lock->fd);
  delete lock;
}

bool plat_instance_listen(PlatLock* lock) {
  if (!lock || lock->listen_fd >= 0) return lock != nullptr;
  sockaddr_un addr;
  if (!socket_address(lock->socket_path, &addr)) return false;
  int s = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  // The lock is ours, so a socket file left by an earlier holder is stale.
  unlink(lock->socket_path.c_str());
  if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(s, 8) != 0) {
    close(s);
    return false;
  }
  lock->listen_fd = s;
  return true;
}

bool plat_instance_request_raise(const std::string& name) {
  std::string base = base_for(name);
  sockaddr_un addr;
  if (base.empty() || !socket_address(base + ".sock", &addr)) return false;
  // Never waits: a holder that takes no requests (inside a modal window of
  // its own) fills its queue, and then the request waits a moment for room
  // and is given up, so that no start ever hangs on it.
  constexpr int attempts = 5;
  constexpr int pause_ms = 10;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0) return false;
    if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      static const char req[] = "raise\n";
      bool sent = send(s, req, sizeof req - 1, MSG_NOSIGNAL | MSG_DONTWAIT) == static_cast<ssize_t>(sizeof req - 1);
      close(s);
      return sent;
    }
    int e = errno;
    close(s);
    if (e != EAGAIN) return false;  // nobody listens
    poll(nullptr, 0, pause_ms);
  }
  return false;
}

void plat_instance_set_window(unsigned window_id) { raise_window = window_id; }

int plat_instance_poll(PlatLock* lock) {
  if (!lock || lock->listen_fd < 0) return 0;
  int handled = 0;
  for (;;) {
    int c = accept4(lock->listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) break;
    // The request is one short line; a peer that sends nothing within a
    // moment is dropped so the pump never stalls on it.
    pollfd p{c, POLLIN, 0};
    char buf[16] = {};
    if (poll(&p, 1, 50) == 1) {
      ssize_t n = recv(c, buf, sizeof buf - 1, MSG_DONTWAIT);
      if (n >= 5 && std::memcmp(buf, "raise", 5) == 0) {
        plat_trace("raise request");
        plat_backend_raise_window(raise_window);
        ++handled;
      }
    }
    close(c);
  }
  return handled;
}
