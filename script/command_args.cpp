#include "script/command_args.h"

CommandArgs command_args;

// Without a running script there is nothing to evaluate: the record keeps
// what the caller put there.
int args_evaluate(uint8_t) { return 0; }
