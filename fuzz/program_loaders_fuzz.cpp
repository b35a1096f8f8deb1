// libFuzzer target over the compiled program's readers and the script
// linker. The first input byte picks what the rest is fed to:
//   0 engine configuration   1 message texts     2 command list
//   3 program header         4 script list       5 variable definitions
//   6 labels                 7 a script body (linked as script 0)
//   8 expression code, run through every evaluator entry
// Every reader must refuse a damaged image with a message, never read
// outside it; the sanitizers turn any overread into a finding.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/messages.h"
#include "core/utilities.h"
#include "script/engine_config.h"
#include "script/expression_eval.h"
#include "script/program_files.h"
#include "script/script_link.h"
#include "script/variables.h"

namespace {

// A small program for the linker to resolve labels and set variables in:
// two scripts, a few labels, 1100 variables.
void prepare_program() {
  qbn_reset_program();
  script_count = 2;
  qbn_alloc_script_table();
  var_table_allocate(1100);
  label_table.clear();
  const char* names[] = {"SYSTEM_START", "A", "B", "loop"};
  for (int k = 0; k < 4; ++k) {
    LabelRecord l;
    l.name = names[k];
    l.position = k;
    l.script = static_cast<uint16_t>(k & 1);
    l.hash = util_murmur2(l.name.data(), l.name.size());
    label_table.push_back(l);
  }
  // Every bucket starts at the first label: each lookup scans the table.
  for (uint32_t& s : label_bucket_starts) s = 0;
}

// Variables the expressions can name: an integer array (3, 4), a text
// array (2), a real and a single integer.
void prepare_variables() {
  const int32_t shape[] = {3, 4};
  var_set_dimensions(1000, 2, shape);
  var_alloc_ints(1000, 7);
  const int32_t texts[] = {2};
  var_set_dimensions(1001, 1, texts);
  var_alloc_strings(1001, "ab\x81", 3);
  var_set_dimensions(1002, 0, nullptr);
  var_alloc_reals(1002, 2.5);
  var_set_dimensions(49, 0, nullptr);
  var_alloc_ints(49, 0);
}

// The code sits in a block of exactly its size, so a read past its end is
// a finding.
void run_expression(const std::vector<uint8_t>& image) {
  prepare_variables();
  std::vector<uint8_t> code(image);
  const uint8_t* p = code.empty() ? nullptr : code.data();
  uint32_t length = static_cast<uint32_t>(code.size());
  char text[kExprTextSize];
  for (int k = 0; k <= 5; ++k) {
    expr_int_entries[k](p, length);
    expr_real_entries[k](p, length);
    expr_real_forced_entries[k](p, length);
    expr_string_entries[k](text, p, length);
  }
  expr_declaring = 1;
  expr_eval_int(p, length);
  expr_declaring = 0;
  expr_fold_text(text, p, length);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vm_build_script_key();
  expr_install_opcodes(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  msg_reset_run();
  prepare_program();
  const uint8_t target = data[0] % 9;
  std::vector<uint8_t> image(data + 1, data + size);
  switch (target) {
    case 0:
      config_reset();
      qbn_read_config(image);
      break;
    case 1: qbn_read_messages(image, "qnbin\\qne.qbn"); break;
    case 2: qbn_read_commands(image, "qnbin\\qnc.qbn"); break;
    case 3:
      qbn_read_program(image, "qnbin\\qnt.qbn");
      var_table_allocate(1100);
      break;
    case 4: qbn_read_script_list(image, "qnbin\\qnt_list.qbn"); break;
    case 5:
      if (qbn_read_variable_defs(image, "qnbin\\qnv.qbn") == 0) {
        var_init_from_defs(-1);
        var_init_from_defs(0);
        var_init_from_defs(1);
      }
      break;
    case 6:
      if (qbn_read_labels(image, "qnbin\\qnl.qbn") == 0) {
        vm_find_label("SYSTEM_START", 12);
        if (!label_table.empty()) {
          const LabelRecord& l = label_table[size % label_table.size()];
          vm_find_label(l.name.data(), l.name.size());
        }
      }
      break;
    case 7:
      if (vm_link_script_image(0, image, "qnbin\\qnt00000.qbn") == 1) {
        // Walk what the linker built the way the interpreter reads it.
        const ScriptRecord& s = *script_table[0];
        uint64_t sum = 0;
        for (int32_t i = 0; i < s.command_count; ++i) {
          sum += reinterpret_cast<uintptr_t>(s.handler_arrays[s.command_count + i]) + s.line_numbers[i];
          for (uint32_t j = 0; j < s.argument_counts[i]; ++j) {
            const uint8_t* rec = s.argument_records[i] + j * kArgRecordSize;
            sum += arg_record_id(rec) + arg_record_length(rec);
          }
        }
        if (sum == 1) msg_raise(0, 0);  // keeps the walk from being optimised away
      }
      break;
    case 8: run_expression(image); break;
  }
  return 0;
}
