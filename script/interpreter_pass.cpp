#include "script/interpreter_pass.h"

// No task tree exists yet, so a pass has nothing to run.
uint8_t vm_run_pass() { return 0; }
