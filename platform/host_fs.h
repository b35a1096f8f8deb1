// The game's files as the engine names them.
//
// The engine names files the Windows way: Shift-JIS (code page 932) bytes,
// '\' (or '/') between components, relative to a folder, letters in any case.
// This layer finds such a name on the host. The name is converted to UTF-8,
// '\' becomes '/', "." components are dropped and ".." goes up one level
// (never above the root), and each component is matched against its folder's
// listing: the exact spelling first, otherwise the first entry (in sorted
// order) that equals it with A to Z folded, the way the engine folds case.
// So "qnbin\qnc.qbn" finds QNBIN/QNC.QBN or Qnbin/qnc.qbn.
//
// Names are confined to their root folder: leading separators are dropped
// (on Windows they would name the drive root, which no game relies on), and a
// name whose first component holds ':' (a drive such as "c:"), that climbs
// above the root with "..", that holds a NUL byte or that does not convert
// from CP932 is refused: it counts as absent. So is a name whose host path,
// with its symbolic links resolved, leaves the root (a link in a game folder
// to a folder or file elsewhere); links that stay inside work.
//
// Only regular files and folders are entries: a pipe, socket or device
// under a name counts as absent and is left out of listings.
//
// Folder listings are cached and re-read once the folder changes (its
// identity or times differ, or it changed too recently to trust its time
// stamps). The engine's own writes may call plat_fs_forget_listings.
//
// Every call takes a root: a host folder (UTF-8 path, '/'-separated), or an
// empty string for the base folder. Safe to call from several threads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The folder that relative names are found in when a call passes no root:
// the game folder, or the work folder in development use. Until it is set,
// the current folder at the time of the call.
void plat_fs_set_base_folder(const std::string& host_folder);
// The base folder, ending in '/'.
std::string plat_fs_base_folder();

enum PlatFsKind : int { plat_fs_none = 0, plat_fs_file = 1, plat_fs_folder = 2 };

// Host path of the existing entry that the name designates; "" when there is
// none or the name is refused. An empty name (or one that reduces to nothing,
// such as ".") designates the root itself.
std::string plat_fs_find(std::string_view name, const std::string& root = {});
// What the name designates: a (regular) file, a folder, or nothing. A name
// that ends in a separator only designates a folder.
PlatFsKind plat_fs_kind(std::string_view name, const std::string& root = {});
// Like plat_fs_kind for a name whose last component may hold the wildcards
// '*' (any run of characters) and '?' (one character): the kind of the first
// entry of the folder, in sorted order, that matches it (case folded as
// above). A name that ends in a separator matches nothing.
PlatFsKind plat_fs_first_match_kind(std::string_view name, const std::string& root = {});
// Host path at which an entry of this name is created: existing components in
// their real spelling, missing ones as converted. "" when refused, also when
// what exists of it leads out of the root or its last component is a link
// that does not lead to an entry inside the root.
std::string plat_fs_path_for_create(std::string_view name, const std::string& root = {});

struct PlatFsEntry {
  std::string name;  // Shift-JIS
  bool folder = false;
};
// The entries of a folder ("." and ".." left out), sorted by their host
// names. Entries whose host names have no Shift-JIS form are left out.
// False when the folder does not exist or cannot be read.
bool plat_fs_list(std::string_view folder, std::vector<PlatFsEntry>* out, const std::string& root = {});

// Drops every cached listing.
void plat_fs_forget_listings();

// Open files, by host path. A descriptor is an int; -1 means none.
// Opens a regular file for reading (never a folder, pipe, socket or device,
// and without waiting for one); -1 on failure.
int plat_file_open_read(const std::string& host_path);
// Opens the file that a name designates, as plat_file_open_read.
int plat_fs_open_read(std::string_view name, const std::string& root = {});
// Length of an open file in bytes, -1 on failure.
int64_t plat_file_length(int fd);
// Reads up to `count` bytes at `position`, retrying interrupted and short
// reads; the number of bytes read (less only at the end of the file), or -1
// on an error.
int64_t plat_file_read_at(int fd, void* buffer, size_t count, int64_t position);
void plat_file_close(int fd);
// Creates the regular file that a name designates (at the place
// plat_fs_path_for_create gives) and opens it for writing, emptied when it
// exists, as the C library's "wb" does; -1 when it cannot be created (a
// missing folder, a refused name, an entry that is not a regular file). The
// descriptor blocks as usual.
int plat_fs_create_write(std::string_view name, const std::string& root = {});

// A buffer for a whole file's bytes, from malloc (release it with free); at
// least one byte. Large buffers are asked to be backed by huge pages where
// the host allows it, which makes filling them several times cheaper than
// faulting in small pages. Null when memory runs out.
void* plat_alloc_file_buffer(size_t size);
