#include "script/command_args.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/messages.h"
#include "script/engine_config.h"
#include "script/expression_compiled.h"
#include "script/expression_eval.h"
#include "script/program_files.h"
#include "script/script_link.h"
#include "script/script_task.h"
#include "script/value_arith.h"

CommandArgs command_args;
uint8_t check_switches[kCheckSwitchCount];
void (*args_main_window_size)(int32_t* width, int32_t* height) = nullptr;

namespace {

constexpr int32_t kMsgBelowMinimum = 101010;
constexpr int32_t kMsgOutOfRange = 101000;
constexpr int32_t kMsgColourOrNone = 101020;
constexpr int32_t kMsgColour = 101030;
constexpr int32_t kMsgNegative = 101220;
constexpr int32_t kMsgAboveThree = 101210;
// A command or argument id the command list does not describe.
constexpr int32_t kMsgNotInCatalogue = 900050;

struct RangeLimit {
  int64_t minimum;
  int64_t maximum;
};
// Range kinds 1..23 (kinds 1 and 2 have no maximum).
constexpr RangeLimit kRangeLimits[24] = {
    {0, 0},    {0, 0},      {1, 0},    {0, 1},    {0, 2},    {0, 3},    {1, 3},     {0, 4},
    {0, 8},    {1, 8},      {0, 15},   {0, 18},   {0, 256},  {1, 256},  {0, 512},   {0, 1024},
    {1, 1024}, {128, 1024}, {0, 2048}, {1, 2048}, {0, 8192}, {1, 8192}, {16, 8192}, {128, 8192},
};

// Text buffers of the positions, made when a position first takes a text
// argument and kept for the run. They live outside `command_args`, so a
// caller that resets the record loses nothing.
std::unique_ptr<char[]> text_buffers[kMaxCommandArgs + 1];

char* text_buffer(int p) {
  if (!text_buffers[p]) text_buffers[p] = std::make_unique<char[]>(kArgTextSize);
  return text_buffers[p].get();
}

struct CheckSwitchesAtStart {
  CheckSwitchesAtStart() { args_reset_check_switches(); }
} check_switches_at_start;

const char* argument_name(const CommandCatalogueEntry& e, uint8_t id) {
  return id < e.arg_names.size() && e.arg_names[id] ? e.arg_names[id] : "";
}

// Fills positions 1..count from the current command's records: the number of
// positions, or -1 when no script command is being run (the record is then
// left as the caller filled it, without compiled forms).
int load_records() {
  const ScriptTask* t = current_task;
  const int32_t i = current_command_index;
  CommandArgs& a = command_args;
  if (t == nullptr || t->argument_records == nullptr || i < 0 || i >= t->command_count) {
    std::fill(std::begin(a.compiled), std::end(a.compiled), nullptr);
    return -1;
  }
  // Cleared with plain vector stores: this runs for every command.
  static constexpr uint8_t kNoArguments[kMaxCommandArgs] = {};
  std::memcpy(a.presence, kNoArguments, sizeof a.presence);
  const uint8_t count = std::min<uint8_t>(t->argument_counts[i], kMaxCommandArgs);
  a.count = count;
  const ScriptArg* arg = t->argument_lists[i];
  for (int p = 1; p <= count; ++p, ++arg) {
    const uint8_t id = arg->id;
    a.id[p] = id;
    a.value_type[p] = arg->value_type;
    a.op[p] = arg->op;
    a.expr_length[p] = arg->length;
    a.expr_offset[p] = arg->offset;
    // Records that carry a jump target have no expression of their own.
    a.expr[p] = arg->code;
    a.compiled[p] = &arg->expr;
    if (id < kMaxCommandArgs) a.presence[id] = static_cast<uint8_t>(p);
  }
  return count;
}

int evaluate(uint8_t n, bool call_form) {
  const int count = load_records();
  if (count < 0) return 0;
  CommandArgs& a = command_args;
  const CommandCatalogueEntry* entry = n < command_catalogue.size() ? &command_catalogue[n] : nullptr;
  for (int p = 1; p <= count; ++p) {
    const uint8_t id = a.id[p];
    if (entry == nullptr || id >= entry->eval_kinds.size()) {
      // The body names an argument the command list does not have.
      msg_raise_at(kMsgNotInCatalogue, 1);
      return -1;
    }
    uint8_t kind = entry->eval_kinds[id];
    // A call's label, and a record whose length field carries a jump target,
    // hold no code to evaluate, whatever the command list says of them.
    if ((call_form && id == 0) || arg_record_holds_target(n, static_cast<uint32_t>(p - 1))) kind = kEvalRaw;
    const uint8_t vt = a.value_type[p];
    // The compiled form runs no expression past the end of the script's
    // expression section: one that would reach beyond it is empty.
    if (kind == kEvalNumeric) {
      a.value[p] = expr_compiled_int(*a.compiled[p], vt);
    } else if (kind == kEvalText) {
      char* buffer = text_buffer(p);
      // An expression that yields a number writes nothing: the text is then
      // empty, never the previous command's.
      buffer[0] = 0;
      a.text[p] = buffer;
      expr_compiled_string(buffer, *a.compiled[p], vt);
    } else {
      a.raw[p] = a.expr[p];
      continue;
    }
    a.var_number[p] = expr_last_variable;
    a.var_element[p] = expr_last_element;
    a.var_reference[p] = expr_reference_seen;
    // Only numeric arguments are checked: a text argument's value field is
    // left from whatever the position held before.
    if (kind == kEvalNumeric && args_check_range(n, id, entry->range_kinds[id], a.value[p]) != 0) return -1;
  }
  return 0;
}

}  // namespace

void args_reset_check_switches() { std::fill(std::begin(check_switches), std::end(check_switches), uint8_t{1}); }

ArgVarRef args_var_ref(int id) {
  ArgVarRef r;
  const int p = args_present(id);
  if (p == 0) return r;
  const int64_t element = command_args.var_element[p];
  r.number = command_args.var_number[p];
  r.element = element >= 0 && element <= INT32_MAX ? static_cast<int32_t>(element) : -1;
  r.whole = command_args.var_reference[p] != 0;
  return r;
}

const char* args_argument_name(uint8_t command, uint8_t id) {
  return command < command_catalogue.size() ? argument_name(command_catalogue[command], id) : "";
}

int args_load_records() {
  load_records();
  return 0;
}

int args_evaluate(uint8_t command_number) { return evaluate(command_number, false); }
int args_evaluate_call(uint8_t command_number) { return evaluate(command_number, true); }

int args_check_range(uint8_t n, uint8_t id, uint8_t kind, int64_t value) {
  if (kind == 0 || kind > 28) return 0;
  const CommandCatalogueEntry* entry = n < command_catalogue.size() ? &command_catalogue[n] : nullptr;
  const char* command = entry ? entry->name : "";
  const char* argument = entry ? argument_name(*entry, id) : "";
  const uint32_t low = static_cast<uint32_t>(value);
  if (kind == 1 || kind == 2) {
    const int64_t minimum = kRangeLimits[kind].minimum;
    if (value >= minimum) return 0;
    msg_raise_at_fmt(kMsgBelowMinimum, 1, {command, argument, value, minimum});
    return -1;
  }
  if (kind == 24) {
    // Summed in 32 bits, so that -1 (no colour) passes.
    if (static_cast<uint32_t>(low + 1) <= 0x1000000u) return 0;
    msg_raise_at_fmt(kMsgColourOrNone, 1, {command, argument, value});
    return -1;
  }
  if (kind == 25) {
    if (low <= 0xFFFFFFu) return 0;
    msg_raise_at_fmt(kMsgColour, 1, {command, argument, value});
    return -1;
  }
  if (kind == 28) {
    if (value < 0) {
      msg_raise_at_fmt(kMsgNegative, 1, {command, argument, value});
      return -1;
    }
    if (value >= 4) {
      msg_raise_at_fmt(kMsgAboveThree, 1, {command, argument, value, 3});
      return -1;
    }
    return 0;
  }
  int64_t minimum = 0, maximum = 0;
  if (kind == 26 || kind == 27) {
    int32_t width = game_width, height = game_height;
    if (args_main_window_size) args_main_window_size(&width, &height);
    maximum = (kind == 26 ? width : height) - 1;
  } else {
    minimum = kRangeLimits[kind].minimum;
    maximum = kRangeLimits[kind].maximum;
  }
  // Only the low 32 bits of the value are compared.
  if (static_cast<uint32_t>(low - static_cast<uint32_t>(minimum)) <= static_cast<uint32_t>(maximum - minimum)) return 0;
  msg_raise_at_fmt(kMsgOutOfRange, 1, {command, argument, value, minimum, maximum});
  return -1;
}

int64_t args_apply_operator(uint8_t op, int64_t current, int64_t operand) {
  switch (op) {
    case 0: return operand;
    case 1: return expr_add_wrap(current, operand);
    case 2: return expr_sub_wrap(current, operand);
    case 3: return expr_mul_wrap(current, operand);
    case 4: return operand == 0 ? current : expr_div_nonzero(current, operand);
    default: return current;
  }
}

int64_t args_apply_operator_clamped(uint8_t op, int64_t current, int64_t operand, int64_t minimum, int64_t maximum) {
  auto both = [&](int64_t v) { return v < minimum ? minimum : (v > maximum ? maximum : v); };
  switch (op) {
    case 0: return operand;
    case 1: return std::min(expr_add_wrap(current, operand), maximum);
    case 2: return std::max(expr_sub_wrap(current, operand), minimum);
    case 3: return both(expr_mul_wrap(current, operand));
    case 4: return operand == 0 ? current : both(expr_div_nonzero(current, operand));
    default: return current;
  }
}

#define QUOLEN_NOOP_HANDLER(slot) \
  int cmd_noop_##slot() { return args_evaluate(slot) != 0 ? -1 : 0; }
QUOLEN_NOOP_HANDLER(0)
QUOLEN_NOOP_HANDLER(14)
QUOLEN_NOOP_HANDLER(56)
QUOLEN_NOOP_HANDLER(57)
QUOLEN_NOOP_HANDLER(58)
QUOLEN_NOOP_HANDLER(63)
QUOLEN_NOOP_HANDLER(75)
QUOLEN_NOOP_HANDLER(88)
#undef QUOLEN_NOOP_HANDLER

int cmd_ignore() { return 0; }

int cmd_set_check_switches() {
  if (args_evaluate(13) != 0) return -1;
  for (int k = 2; k < kMaxCommandArgs; ++k)
    if (int p = args_present(k)) check_switches[k - 1] = static_cast<uint8_t>(command_args.value[p] & 0xFF);
  return 0;
}
