/*
 * Arms one fault per file step and hands it out when the step asks: skips are used up first, then
 * the error is given once and cleared. Error 5 with skip 2 answers 0, 0, 5, 0.
 */
#include "platform/common/backend_hooks.h"
#include "platform/headless/headless_state.h"

void plat_headless_fail_file_step(int step, int error, int skip) {
  if (step < 0 || step >= plat_file_step_count) return;
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  s.file_fault_error[step] = error;
  s.file_fault_skip[step] = skip;
}

int plat_backend_file_fault(int step) {
  if (step < 0 || step >= plat_file_step_count) return 0;
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  if (s.file_fault_error[step] == 0) return 0;
  if (s.file_fault_skip[step] > 0) {
    --s.file_fault_skip[step];
    return 0;
  }
  const int error = s.file_fault_error[step];
  s.file_fault_error[step] = 0;
  return error;
}
