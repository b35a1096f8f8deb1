// Writing a file whole so that no failure can lose what it held before.
//
// The new contents go to a temporary file beside the target; every write is
// checked; the file is flushed to the disk, renamed over the target and the
// folder is flushed too, so that the rename itself survives a crash. Until
// the rename the target is untouched, and a failure at any step before it
// removes the temporary file and leaves the target as it was.
//
// Paths are host paths (UTF-8, '/'-separated). Every call returns 0 or the
// host's error number (errno). A replaced file keeps the permission bits of
// the file it replaces; a new one gets the process's default. Only a regular
// file (or a link to one) is replaced: a folder under the target's name
// gives EISDIR, a pipe, socket or device EINVAL.
//
// Headless: plat_headless_fail_file_step (platform/headless/headless.h)
// makes a chosen step fail with a chosen error number.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The steps a failure can be injected at.
enum PlatFileStep : int {
  plat_file_step_make_folder = 0,  // one level of plat_make_folders
  plat_file_step_create = 1,       // making the temporary file
  plat_file_step_write = 2,        // one write or copy
  plat_file_step_sync = 3,         // flushing the file
  plat_file_step_rename = 4,       // putting it in the target's place
  plat_file_step_sync_folder = 5,  // flushing the folder after the rename
  plat_file_step_count = 6,
};

// A replacement in progress. Destroying one that was not committed
// abandons it (as plat_replace_abort).
struct PlatReplaceFile {
  int fd = -1;
  std::string target;
  std::string temporary;
  int64_t written = 0;  // bytes so far
  int64_t flushed = 0;  // bytes whose write-back has been started
  PlatReplaceFile() = default;
  PlatReplaceFile(const PlatReplaceFile&) = delete;
  PlatReplaceFile& operator=(const PlatReplaceFile&) = delete;
  ~PlatReplaceFile();
};

// Starts replacing (or creating) the file at `target`; its folder must exist.
int plat_replace_begin(PlatReplaceFile* f, const std::string& target);
// Appends `size` bytes.
int plat_replace_write(PlatReplaceFile* f, const void* data, size_t size);
// Appends `length` bytes of the open file `source_fd` from `offset` on; a
// source shorter than that is an error (EIO).
int plat_replace_copy(PlatReplaceFile* f, int source_fd, int64_t offset, int64_t length);
// Flushes the file, renames it over the target and flushes the folder. On
// an error before the rename the temporary file is removed and the target
// is as it was; an error in flushing the folder comes after the rename (the
// new contents are in place, only their durability is in doubt). A folder
// that cannot be flushed at all on its file system (EINVAL) counts as done.
int plat_replace_commit(PlatReplaceFile* f);
// Removes the temporary file; the target is left as it was.
void plat_replace_abort(PlatReplaceFile* f);

// Creates `folder` and every missing folder above it (existing ones are
// fine): 0, or the error of the first level that cannot be made (ENOTDIR
// when a component exists and is no folder).
int plat_make_folders(const std::string& folder);
