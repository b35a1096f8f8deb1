/*
 * Runs the reset, key-building and binding calls in a fixed order and builds the task tree last,
 * so the returned value tells only whether that final step succeeded.
 */
#include "tests/support/script_engine_setup.h"

#include "core/memory_file_cache.h"
#include "core/messages.h"
#include "core/pack_archive.h"
#include "platform/headless/headless.h"
#include "script/expression_eval.h"
#include "script/interpreter_pass.h"
#include "script/script_link.h"
#include "script/script_task.h"
#include "script/variables.h"

int script_engine_setup() {
  plat_headless_reset();
  msg_reset_run();
  pack_reset_index();
  res_cache_clear();
  pack_build_name_table();
  vm_build_script_key();
  expr_install_opcodes(true);
  vm_bind_handlers();
  var_bind_handlers();
  return vm_create_task_tree();
}
