// Where the program and the player's folders are on this host.
//
// Paths here are host paths (UTF-8, '/'-separated) in their real case.
#pragma once
#include <string>

// Full path of the running program file (/proc/self/exe), or "" when unknown.
std::string plat_program_file();
// The current folder, ending in '/'.
std::string plat_current_folder();
// Makes the folder current; false when that fails.
bool plat_set_current_folder(const std::string& folder);
// Resolves "." and ".." and links; "" when the path does not exist.
std::string plat_real_path(const std::string& path);
// The application-data folder: $XDG_DATA_HOME, else ~/.local/share. Not created.
std::string plat_data_folder();
// The documents folder: XDG_DOCUMENTS_DIR of ~/.config/user-dirs.dirs, else ~/Documents. Not created.
std::string plat_documents_folder();
// The per-user runtime folder for locks and sockets: $XDG_RUNTIME_DIR when it
// is a folder owned by this user with mode 0700 (and no link), else
// quolen-<uid> in the shared temporary folder ($TMPDIR, else /tmp) made with
// mode 0700, when it is such a folder, else the private cache folder below,
// made with mode 0700. "" when none can be had.
std::string plat_runtime_folder();
// The private folder in the user's cache folder that the runtime folder
// falls back on: $XDG_CACHE_HOME (else ~/.cache) followed by "quolen/".
std::string plat_private_cache_folder();
