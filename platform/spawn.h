// Starting another program without a shell.
//
// The program is run from its path with the given argument vector (argv[0]
// is the program path itself), the inherited environment and the current
// folder; nothing is parsed by a shell, so no argument can change what runs.
//
// Desktop: posix_spawn. Headless: the call is recorded and nothing starts.
#pragma once
#include <string>
#include <vector>

// True when the program was started.
bool plat_spawn(const std::string& program, const std::vector<std::string>& args);
