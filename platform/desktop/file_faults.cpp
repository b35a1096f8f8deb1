/*
 * Answers 0 to every file fault query, whatever the argument.
 */
#include "platform/common/backend_hooks.h"

int plat_backend_file_fault(int) { return 0; }
