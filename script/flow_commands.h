// Control flow commands: if blocks with else-if and else branches, breaking
// out of and re-testing blocks, counted loops with break and continue, goto
// and call by label between scripts, and return with values.
//
// The compiler resolves jump targets inside a script into command positions
// and stores them in the length field of an argument record:
//   if       record 0 the condition, record 1 the else target (0 = none),
//            record 2 the end target (the block's end command);
//   else-if  record 0 the condition, record 1 the else target (0 = none);
//            without arguments it starts a plain else branch;
//   loop     record 0 the count, record 1 the end target (the loop end).
// The state lives in the running task's block, call and loop frames.
//
// Depths: at most 63 blocks, 63 calls and 63 loops are open at once. A goto
// takes the label's depths, relative to the caller's saved depths inside a
// call; a return restores the depths saved at the call.
#pragma once

int cmd_elseif();          // slot 11
int cmd_goto();            // slot 32
int cmd_call();            // slot 33
int cmd_if();              // slot 34
int cmd_else();            // slot 35
int cmd_block_break();     // slot 36
int cmd_block_continue();  // slot 37
int cmd_end_block();       // slot 38
int cmd_label_exists();    // slot 42
int cmd_loop();            // slot 45
int cmd_loop_break();      // slot 46
int cmd_loop_continue();   // slot 47
int cmd_loop_end();        // slot 48
int cmd_return();          // slot 66
