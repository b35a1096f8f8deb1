// The link to the script compiler in development use (the compiled program
// not packed).
#pragma once

// Runs the compiler and takes over the files it hands over: 0 when it
// reported success (the work folder is then its game folder and current);
// 1 when it is missing, cannot be started, ends early or reports failure;
// -1 when the data link cannot be made.
int dbg_run_compiler();
