// The evaluated arguments of the command being run.
//
// One global record, overwritten by every command. Positions run from 1 to
// the command's argument count (at most 100); the presence map gives, by
// argument id 0..99, the position of that argument or 0 when the command has
// none, so a handler reads `args_present(id)` and then that position's value.
#pragma once
#include <cstdint>

constexpr int kMaxCommandArgs = 100;

struct CommandArgs {
  uint8_t count = 0;
  uint8_t presence[kMaxCommandArgs] = {};
  // Per position; index 0 is unused.
  uint8_t id[kMaxCommandArgs + 1] = {};
  uint8_t value_type[kMaxCommandArgs + 1] = {};
  uint8_t op[kMaxCommandArgs + 1] = {};
  uint32_t expr_length[kMaxCommandArgs + 1] = {};
  uint32_t expr_offset[kMaxCommandArgs + 1] = {};
  int64_t value[kMaxCommandArgs + 1] = {};
  int32_t var_number[kMaxCommandArgs + 1] = {};
  int64_t var_element[kMaxCommandArgs + 1] = {};
  uint8_t var_reference[kMaxCommandArgs + 1] = {};
  char* text[kMaxCommandArgs + 1] = {};
  const uint8_t* raw[kMaxCommandArgs + 1] = {};
};

extern CommandArgs command_args;

// Position of the argument with this id, 0 when absent.
inline int args_present(int id) {
  return (id >= 0 && id < kMaxCommandArgs) ? command_args.presence[id] : 0;
}

// Evaluates the current command's arguments into `command_args` and checks
// their ranges: 0, or -1 after a range message.
int args_evaluate(uint8_t command_number);
