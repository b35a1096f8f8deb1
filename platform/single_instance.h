// Keeping one copy of a game running.
//
// Locks are files in the per-user runtime folder held with flock, so a lock
// dies with its process and no other user can take or block it. The holder
// of a game's lock also listens on a Unix socket beside it; a second copy
// connects and asks it to come forward.
//
// The locking is the same in both backends. What "come forward" does is the
// backend's: the desktop restores and raises the window registered with
// plat_instance_set_window; the headless backend counts the requests.
#pragma once
#include <string>

struct PlatLock;  // an open, held lock

enum class PlatLockResult { acquired, held_elsewhere, failed };

// Tries to take the lock of this name without waiting.
PlatLockResult plat_lock_try(const std::string& name, PlatLock** out);
void plat_lock_release(PlatLock* lock);

// Starts listening for raise requests on the socket of a held lock.
bool plat_instance_listen(PlatLock* lock);
// Sends a raise request to the holder of the named lock without ever
// blocking; false when no holder answers (it has no window yet, it just
// ended, or it has taken no requests for a while and its queue is full).
bool plat_instance_request_raise(const std::string& name);
// The window that raise requests bring forward.
void plat_instance_set_window(unsigned window_id);
// Accepts waiting raise requests and acts on them; called from the pump.
// Returns how many were handled.
int plat_instance_poll(PlatLock* lock);
