// The interpreter pass: one turn for every task of the tree, the handler
// loop, the waits, the paused step, the debug exit and the wait command.
#include <vector>

#include "core/messages.h"
#include "core/object_tree.h"
#include "core/process_state.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "script/command_args.h"
#include "script/engine_config.h"
#include "script/interpreter_pass.h"
#include "script/script_task.h"

namespace {

// A script that runs past its last command, or is sent outside its
// commands, cannot go on.
constexpr int32_t kMsgOutsideScript = 900000;

// "マウスによる画面四隅への移動を検出しました。\n\n強制的に終了します。よろしいですか？"
const char kCornerQuestion[] =
    "\x83\x7d\x83\x45\x83\x58\x82\xc9\x82\xe6\x82\xe9\x89\xe6\x96\xca\x8e\x6c\x8b\xf7\x82\xd6\x82\xcc\x88\xda\x93\xae"
    "\x82\xf0\x8c\x9f\x8f\x6f\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42\n\n\x8b\xad\x90\xa7\x93\x49\x82\xc9\x8f\x49"
    "\x97\xb9\x82\xb5\x82\xdc\x82\xb7\x81\x42\x82\xe6\x82\xeb\x82\xb5\x82\xa2\x82\xc5\x82\xb7\x82\xa9\x81\x48";
// "[デバッグ機能]"
const char kCornerCaption[] = "\x5b\x83\x66\x83\x6f\x83\x62\x83\x4f\x8b\x40\x94\x5c\x5d";

// The children of every node being visited, last child first, taken when the
// node's visit starts: a task made during the pass waits for the next one,
// and one that ends during the pass is passed over (its node is freed only
// at the end of the pass).
std::vector<ObjectNode*> walk_snapshot;
int walk_depth = 0;

// Every 1024 commands in debug mode: which screen corner the cursor is in.
void check_corners() {
  int32_t x = 0, y = 0, width = 0, height = 0;
  if (vm_hook_cursor_position == nullptr || !vm_hook_cursor_position(&x, &y)) return;
  if (config_desktop_size) config_desktop_size(&width, &height);
  // Without a known desktop size every position would lie in a corner.
  if (width <= 0 || height <= 0) return;
  const bool left = x <= 8, right = x >= width - 9, top = y <= 8, bottom = y >= height - 9;
  if (left && top) {
    debug_corner_flags |= 1;
  } else if (left && bottom) {
    debug_corner_flags |= 2;
  } else if (right && top) {
    debug_corner_flags |= 4;
  } else if (right && bottom) {
    debug_corner_flags |= 8;
  }
  if (debug_corner_flags != 15) return;
  debug_corner_flags = 0;
  if (vm_hook_message_box(kCornerCaption, kCornerQuestion, MB_YESNO | MB_ICONINFORMATION) == IDYES) quit_requested = 1;
}

// The handler loop of one turn. The task's script can change under it (goto,
// call, return, task start), so its arrays are read again for every command.
void run_turn(ScriptTask* t) {
  // The result is kept here and in task_yield after every command, so the
  // loop's test does not read it back.
  int32_t result = 0;
  task_yield = 0;
  while (quit_requested.load(std::memory_order_relaxed) == 0 && result == 0) {
    const int32_t i = t->next_command;
    // One unsigned comparison tests both ends (the count is never negative).
    if (static_cast<uint32_t>(i) >= static_cast<uint32_t>(t->command_count)) {
      // Running off the end of the arrays would call whatever lies behind
      // them; the turn ends with an internal error instead.
      current_command_index = i;
      msg_raise_fmt(kMsgOutsideScript, 1, {i});
      task_yield = -1;
      break;
    }
    t->next_command = i + 1;
    current_command_index = i;
    const bool paused =
        inactive_pause.load(std::memory_order_relaxed) != 0 && run_in_background.load(std::memory_order_relaxed) == 0;
    result = t->handler_arrays[(paused ? 0 : t->command_count) + i]();
    task_yield = result;
    if (debug_mode == 1 && (++debug_command_count & 1023) == 0) check_corners();
  }
}

// One leaf's turn in this pass.
void visit_task(ObjectNode* node, ScriptTask* t) {
  current_task = t;
  current_task_node = node;
  const int64_t stamp = static_cast<int64_t>(pass_counter);
  if (t->pass_stamp == stamp) return;
  t->pass_stamp = stamp;
  if (vm_hook_text_service) vm_hook_text_service(t);
  if (t->waiting_for_text) return;
  if (t->wait_frames > 0) {
    t->wait_frames -= 1;
  } else {
    t->wait_frames = 0;
  }
  // Compared as a signed difference, so a wait survives the clock's wrap.
  if (t->wait_until != 0 && static_cast<int32_t>(plat_time_ms() - t->wait_until) >= 0) t->wait_until = 0;
  if (t->wait_frames != 0 || t->wait_until != 0) return;
  // A task that has not been given a script yet has nothing to run.
  if (t->handler_arrays == nullptr) return;
  run_turn(t);
}

}  // namespace

int vm_run_tasks(ObjectNode* node) {
  if (node == nullptr) return 0;
  ++walk_depth;
  const size_t base = walk_snapshot.size();
  for (ObjectNode* c = node->last_child; c != nullptr; c = c->previous_sibling) walk_snapshot.push_back(c);
  const size_t end = walk_snapshot.size();
  for (size_t k = base; k < end; ++k) {
    ObjectNode* child = walk_snapshot[k];
    auto* t = static_cast<ScriptTask*>(child->payload);
    if (t == nullptr || t->ended || !t->enabled || !t->running) continue;
    if (child->group_flag) {
      vm_run_tasks(child);
    } else {
      visit_task(child, t);
    }
  }
  walk_snapshot.resize(base);
  if (--walk_depth == 0) {
    current_task = nullptr;
    current_task_node = nullptr;
    // Tasks that ended in this pass are no longer reachable from anywhere.
    vm_free_ended_tasks();
  }
  return 0;
}

int vm_step_paused() {
  while (inactive_pause.load() != 0) {
    if (vm_hook_update_pause) vm_hook_update_pause();
    const bool engine_runs = vm_hook_pump_messages == nullptr || vm_hook_pump_messages();
    if (!engine_runs || quit_requested.load() != 0) return 1;
    plat_sleep_ms(10);
  }
  const ScriptTask* t = current_task;
  const int32_t i = current_command_index;
  if (t == nullptr || t->handler_arrays == nullptr || i < 0 || i >= t->command_count) return 1;
  return t->handler_arrays[t->command_count + i]();
}

int cmd_wait() {
  if (args_evaluate(91) != 0) return -1;
  ScriptTask* t = current_task;
  if (t == nullptr) return 0;
  if (int p = args_present(0); p && command_args.value[p] != 0) {
    // A negative count would never run down: it waits no pass at all.
    const int32_t passes = static_cast<int32_t>(command_args.value[p]);
    t->wait_frames = passes > 0 ? passes : 0;
    return -1;
  }
  if (int p = args_present(1); p && command_args.value[p] != 0) {
    uint32_t until = plat_time_ms() + static_cast<uint32_t>(command_args.value[p]);
    // 0 means "no wait": a deadline that falls on it waits one millisecond more.
    t->wait_until = until != 0 ? until : 1;
    return -1;
  }
  return 0;
}
